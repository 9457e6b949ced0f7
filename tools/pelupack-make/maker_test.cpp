// The maker end to end through its command line: every kind of input becomes a pack that the
// player's loader and pelupack-check --deep accept without a finding.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "deep_check.hpp"
#include "pack/loader.hpp"
#include "pack_fixture.hpp"
#include "test_images.hpp"

namespace pelu::make {
namespace {

namespace fs = std::filesystem;
namespace fx = pack::testing;
using namespace testing;

using fx::read_file;
using fx::TempDir;
using fx::ToolRun;

// The maker runs as a program of its own, so the tests see only its status, its output and the
// files it leaves.
ToolRun run_maker(const TempDir& dir, std::vector<std::string> args) {
  return fx::run_tool(dir, PELUPACK_MAKE, std::move(args));
}

std::vector<Image> breaths(std::uint32_t edge, std::uint32_t size, std::size_t count) {
  std::vector<Image> frames;
  for (std::size_t i = 0; i < count; ++i) frames.push_back(breathing(edge, size, i, count));
  return frames;
}

// delay_cs is in hundredths of a second: 8 frames of 10 make the 800 ms cycle expected below.
std::string breathing_gif(std::size_t count, int delay_cs) {
  std::vector<GifFrame> frames;
  for (auto& image : breaths(120, 90, count)) frames.push_back({std::move(image), 0, 0, delay_cs, 2});
  return gif_of(120, 120, frames);
}

// Each frame lasts 1/5 s, so five of them give 1000 ms.
std::string breathing_apng(std::size_t count) {
  std::vector<ApngFrame> frames;
  for (auto& image : breaths(120, 90, count)) frames.push_back({std::move(image), 0, 0, 1, 5, 1, 0});
  return apng_of(120, 120, frames);
}

// What the loader makes of the pack: each sheet's name with its cycle, in the record's order.
std::vector<std::string> sheets_of(const pack::LoadedPack& pack) {
  // Idle is taken for granted; the others are listed only when the pack holds them, so a sheet
  // that was left out shows as a missing line and not as a duration.
  std::vector<std::string> sheets = {"idle " + std::to_string(pack.durations_ms.idle)};
  if (pack.sleeping) sheets.push_back("sleeping " + std::to_string(pack.durations_ms.sleeping));
  if (pack.walking) sheets.push_back("walking " + std::to_string(pack.durations_ms.walking));
  if (pack.dragging) sheets.push_back("dragging " + std::to_string(pack.durations_ms.dragging));
  for (const auto& action : pack.custom_actions) {
    sheets.push_back(action.id + " " + action.display_name + " " + action.playback + " " +
                     std::to_string(action.duration_ms));
  }
  return sheets;
}

// Each case goes from input to loaded pack, whose sheets are compared as text, which pins names,
// order, playback and durations together. The single animated files show that a cycle is the sum
// of its delays: 6 WebP frames of 150 ms make 900.
TEST(PelupackMake, EveryKindOfInputMakesAPackThePlayerShowsAsItIs) {
  struct Case {
    const char* name;
    // Called in the loop with the case's own folder: it writes the input there and returns the
    // path to give the maker.
    std::function<fs::path(const TempDir&)> input;
    std::string display_name;
    std::string package_name;
    std::vector<std::string> sheets;
  };
  const Case cases[] = {
      {"an animated GIF",
       [](const TempDir& d) { return d.write("Snow Cat.gif", breathing_gif(8, 10)); },
       "Snow Cat",
       "snow-cat",
       {"idle 800"}},
      {"an animated WebP",
       [](const TempDir& d) { return d.write("blob.webp", webp_of(breaths(120, 90, 6), 150)); },
       "blob",
       "blob",
       {"idle 900"}},
      {"an APNG",
       [](const TempDir& d) { return d.write("bean.png", breathing_apng(5)); },
       "bean",
       "bean",
       {"idle 1000"}},
      {"a folder of states and actions with pack.json",
       [](const TempDir& d) {
         // Still PNGs carry no delays, so this sheet's 2000 ms can come only from pack.json.
         for (int i = 0; i < 4; ++i)
           d.write("pet/idle/frame_" + std::to_string(i + 1) + ".png", png_of(breathing(160, 100, i, 4)));
         std::vector<GifFrame> walk;
         // The figure swings up to 4 px to either side over eight frames of 15 hundredths of a
         // second, 1200 ms in all.
         for (int i = 0; i < 8; ++i) walk.push_back({figure(160, 160, 50, 4 * std::sin(i * M_PI / 4)), 0, 0, 15, 2});
         d.write("pet/walking.gif", gif_of(160, 160, walk));
         // Numbered from 0, where idle starts at 1; both must work.
         for (int i = 0; i < 4; ++i)
           d.write("pet/actions/wave/" + std::to_string(i) + ".png", png_of(breathing(160, 100, i, 4)));
         d.write("pet/actions/hop.webp", webp_of(breaths(160, 100, 4), 200));
         // wave is given only a duration, so its name falls back to its id and its playback to
         // loop. hop is given none, so its 4 frames of 200 ms count, 800 in all.
         d.write("pet/pack.json", R"({"display_name": "測試小寵物", "package_name": "folder-test",
             "durations_ms": {"idle": 2000},
             "actions": {"hop": {"display_name": "跳", "playback": "one-shot"}, "wave": {"duration_ms": 900}}})");
         return d.path / "pet";
       },
       "測試小寵物",
       "folder-test",
       {"idle 2000", "walking 1200", "hop 跳 one-shot 800", "wave wave loop 900"}},
      {"a numbered-pose image set",
       [](const TempDir& d) {
         // The offset runs 0, 1, -1 and round again, so neighbouring poses differ. The images sit
         // in img/, yet the pack takes its name from the folder above.
         for (int pose = 1; pose <= 46; ++pose)
           d.write("Mascot/img/shime" + std::to_string(pose) + ".png", png_of(figure(128, 128, 96, pose % 3 - 1.0, 0)));
         return d.path / "Mascot";
       },
       "Mascot",
       "mascot",
       {"idle 3000", "sleeping 5000", "walking 1200", "dragging 1200", "sit 坐下 loop 3000",
        "fall 跌下來 one-shot 1000", "jump 跳起來 one-shot 1000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const fs::path out = dir.path / "made.pelupack.zip";
    // c.input writes its files while the arguments are being built, before the program starts.
    const ToolRun run = run_maker(dir, {c.input(dir).string(), "-o", out.string()});
    EXPECT_EQ(run.status, 0);
    // Warnings go to stderr too, so this also proves that none was given.
    EXPECT_EQ(run.err, "");
    auto pack = pack::load_pack_from_path(out.string());
    ASSERT_TRUE(pack.has_value()) << pack.error();
    EXPECT_EQ(pack->display_name, c.display_name);
    EXPECT_EQ(pack->package_name, c.package_name);
    EXPECT_EQ(sheets_of(*pack), c.sheets);
    // Loading is the weaker test; the deep check must answer with this one line, which leaves no
    // room for a finding.
    const auto report = check::deep_check(out.string());
    EXPECT_EQ(check::report_lines(report), out.string() + ": OK\n");
  }
}

// One output file stands through all the failing runs and must keep its text. The last run
// succeeds on that same file, which shows that it could be replaced all along.
TEST(PelupackMake, SaysWhatIsWrongAndLeavesTheOutputAlone) {
  const TempDir dir;
  const fs::path out = dir.write("kept.pelupack.zip", "what was there");
  const auto gif = dir.write("quick.gif", breathing_gif(2, 10)).string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Spelled out again and not shared with main.cpp, so a change to the usage text has to be made
  // here too.
  const std::string usage =
      "usage: pelupack-make [--pixel-art | --smooth] [--preview PREVIEW] INPUT -o OUT.pelupack.zip\n"
      "Try 'pelupack-make --help' for more information.\n";
  const auto folder = dir.path / "folder";
  dir.write("folder/idle/1.png", png_of(breathing(64, 40, 0, 1)));
  // The id wave passes in the test above, so it is the capital letter that is refused here.
  dir.write("folder/actions/Wave.gif", breathing_gif(4, 10));
  dir.write("empty/pack.json", "{}");
  dir.write("json/idle.gif", breathing_gif(4, 10));
  dir.write("json/pack.json", R"({"durations_ms": {"idle": 100}})");
  dir.write("json2/idle.gif", breathing_gif(4, 10));
  dir.write("json2/pack.json", R"({"name": "x"})");
  dir.write("two/idle.gif", breathing_gif(4, 10));
  dir.write("two/idle/1.png", png_of(breathing(64, 40, 0, 1)));
  // A valid PNG without one visible pixel, so it gets as far as make_pack before it is turned
  // down.
  dir.write("clear.png", png_of(Image(16, 16)));
  // The four characters after GIF89a are read as the canvas size, low byte first: space and b make
  // 0x6220 = 25120, u and t make 0x7475 = 29813, the numbers in the expected message.
  dir.write("text.gif", "GIF89a but nothing else");
  const Case cases[] = {
      {"no output named", {gif}, 2, usage},
      {"two inputs", {gif, gif, "-o", out.string()}, 2, usage},
      {"an unknown option", {"--fast", gif, "-o", out.string()}, 2, usage},
      {"a missing input",
       {(dir.path / "none.gif").string(), "-o", out.string()},
       1,
       "pelupack-make: 找不到 " + (dir.path / "none.gif").string() + "\n"},
      {"not an image",
       {(dir.path / "kept.pelupack.zip").string(), "-o", out.string()},
       1,
       "pelupack-make: " + out.string() + "：不是 GIF、WebP 或 PNG 圖片\n"},
      {"a GIF whose header is text",
       {(dir.path / "text.gif").string(), "-o", out.string()},
       1,
       "pelupack-make: " + (dir.path / "text.gif").string() + "：畫布 25120 × 29813 超過上限 4096 × 4096\n"},
      {"a picture with nothing in it",
       {(dir.path / "clear.png").string(), "-o", out.string()},
       1,
       "pelupack-make: " + (dir.path / "clear.png").string() + "：每一格都完全透明\n"},
      {"a folder without idle",
       {(dir.path / "empty").string(), "-o", out.string()},
       1,
       "pelupack-make: " + (dir.path / "empty").string() +
           " 裡沒有 idle：須有 idle 資料夾（編號的 PNG 畫格）或 idle.gif、idle.webp、idle.png，或 shime1.png\n"},
      {"idle twice",
       {(dir.path / "two").string(), "-o", out.string()},
       1,
       "pelupack-make: " + (dir.path / "two").string() + "：idle 有不只一份（idle、idle.gif），只能留一份\n"},
      {"an action id the player refuses",
       {folder.string(), "-o", out.string()},
       1,
       "pelupack-make: 自訂動作識別碼格式不正確：Wave\n"},
      {"a duration out of range in pack.json",
       {(dir.path / "json").string(), "-o", out.string()},
       1,
       "pelupack-make: pack.json 的 durations_ms.idle 須為 250 到 60000 之間的整數（毫秒）\n"},
      {"a field pack.json does not have",
       {(dir.path / "json2").string(), "-o", out.string()},
       1,
       "pelupack-make: pack.json 有不認得的欄位：name\n"},
  };
  for (const auto& c : cases) {
    const ToolRun run = run_maker(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    // Checked after each run, so the failure names the case that first touched the file.
    EXPECT_EQ(read_file(out), "what was there") << c.name;
  }
  // A cycle shorter than the player allows is held to its bound, with a word.
  const ToolRun quick = run_maker(dir, {gif, "-o", out.string()});
  EXPECT_EQ(quick.status, 0);
  EXPECT_EQ(quick.err, "pelupack-make: 警告：" + gif + "：動畫一輪 200 ms，不在 250 到 60000 ms 之間，改用 250 ms\n");
  // Read back from the pack: the bound is in the manifest, not just in the warning.
  EXPECT_EQ(pack::load_pack_from_path(out.string())->durations_ms.idle, 250u);
}

TEST(PelupackMake, WritesThePreviewInTheSameRunAndTellsItsVersion) {
  const TempDir dir;
  const auto gif = dir.write("cat.gif", breathing_gif(8, 10)).string();
  const auto out = (dir.path / "cat.pelupack.zip").string();
  const auto preview = (dir.path / "cat.webp").string();
  const ToolRun run = run_maker(dir, {"--preview", preview, gif, "-o", out});
  EXPECT_EQ(run.status, 0) << run.err;
  // A WebP file begins as a RIFF container, so this shows that the .webp name chose the format.
  EXPECT_TRUE(read_file(preview).starts_with("RIFF"));
  const ToolRun version = run_maker(dir, {"--version"});
  EXPECT_EQ(version.out, "pelupack-make (Pelu Pet Player) " PELU_VERSION "\n");
  const ToolRun help = run_maker(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: pelupack-make")) << help.out;
}

}  // namespace
}  // namespace pelu::make
