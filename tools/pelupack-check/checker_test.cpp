// The pack checker's command-line contract, which other checks depend on.
#include <gtest/gtest.h>

#include "pack/json_writer.hpp"
#include "pack/loader.hpp"
#include "pack_fixture.hpp"
#include "test_sheet.hpp"

namespace pelu::pack {
namespace {

namespace fx = pelu::pack::testing;

// Each test reaches the program through this call, so status, stdout and stderr are judged as a
// caller of the tool sees them. The arguments come by value because the table rows are const: each
// run gets its own copy, which can then be moved on.
fx::ToolRun run_checker(const fx::TempDir& dir, std::vector<std::string> args) {
  return fx::run_tool(dir, PELUPACK_CHECK, std::move(args));
}

TEST(PackChecker, FollowsItsContract) {
  const fx::TempDir dir;
  // A default PackFiles makes the valid pack. Clearing its entries leaves a pack without
  // sprites/idle.png, which the loader refuses by that name.
  fx::PackFiles no_idle;
  no_idle.entries.clear();
  const std::string valid = dir.write("pelu.pelupack.zip", fx::pack_archive({})).string();
  const std::string broken = dir.write("broken.pelupack.zip", fx::pack_archive(no_idle)).string();
  // Only a path: nothing is written there, so loading it must fail with the not-found message.
  const std::string missing = (dir.path / "missing.pelupack.zip").string();
  // The JSON expected of the tool is made here by the same loader and writer, so the test pins
  // that the tool prints their text unchanged. The ASSERT has to come first, since the result is
  // dereferenced below.
  auto loaded = load_pack_from_path(valid);
  ASSERT_TRUE(loaded) << loaded.error();
  const std::string valid_json = loaded_pack_json(std::move(*loaded));
  const std::string broken_message = "角色包缺少必要檔案：sprites/idle.png";

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;  // "usage" stands for any text that starts with "usage:", here and in `err`
    std::string err;
  };
  // Status 0 means every pack loaded or the text asked for was printed, 1 that a pack failed, 2
  // that the command line made no sense. Plain verdicts go to stdout even when bad, whereas --json
  // keeps stdout empty on failure and puts the message on stderr. The valid pack between two bad
  // ones shows that a failure neither stops the run nor changes the order, and after "--" even
  // "--version" is a path.
  const Case cases[] = {
      {"one valid pack", {valid}, 0, valid + ": OK\n", ""},
      {"valid and invalid packs, in order",
       {broken, valid, missing},
       1,
       broken + ": " + broken_message + "\n" + valid + ": OK\n" + missing + ": 找不到 PeluPack 檔案，請重新匯入。\n",
       ""},
      {"json of a valid pack", {"--json", valid}, 0, valid_json, ""},
      {"json of an invalid pack", {"--json", broken}, 1, "", broken_message + "\n"},
      {"no arguments", {}, 2, "", "usage"},
      {"unknown option", {"--verbose", valid}, 2, "", "usage"},
      {"json without a pack", {"--json"}, 2, "", "usage"},
      {"json of two packs", {"--json", valid, valid}, 2, "", "usage"},
      {"help", {"--help"}, 0, "usage", ""},
      {"help wins over the packs", {valid, "--help"}, 0, "usage", ""},
      {"version", {"--version"}, 0, "pelupack-check (Pelu Pet Player) " PELU_VERSION "\n", ""},
      {"a pack named like an option, after --",
       {"--", "--version"},
       1,
       "--version: 找不到 PeluPack 檔案，請重新匯入。\n",
       ""},
  };
  for (const auto& c : cases) {
    const fx::ToolRun run = run_checker(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.name;
    // Both streams are checked for each row, so stray text on the one expected to be empty fails
    // too.
    for (const auto& [got, want] : {std::pair(run.out, c.out), std::pair(run.err, c.err)}) {
      if (want == "usage") {
        // Only the first line of the usage text is pinned; the lines after it may change without
        // breaking this test.
        EXPECT_TRUE(got.starts_with("usage: pelupack-check PACK...\n")) << c.name << ": " << got;
      } else {
        EXPECT_EQ(got, want) << c.name;
      }
    }
  }
}

// The same square stands in every cell but the third. Because one frame is empty, the step test in
// `jumps` gives up, so the sheet yields the empty frame finding alone and no jitter.
std::string frame3_empty_sheet() {
  check::testing::TestSheet sheet;
  for (int frame = 1; frame <= 16; ++frame)
    if (frame != 3) sheet.square(frame, 96, 96);
  return check::testing::encode(sheet);
}

// Four packs cover the outcomes: nothing to say, warnings only, a sheet that fails although the
// loader said OK, and a pack the loader refuses. The texts and the JSON are compared whole, so
// wording and order are part of the contract.
TEST(PackChecker, DeepModeReportsEachSheetAfterTheVerdict) {
  const fx::TempDir dir;
  const std::string clean_sheet = check::testing::encode(check::testing::steady_sheet());
  fx::PackFiles clean;
  clean.entries = {{"sprites/idle.png", clean_sheet}};
  fx::PackFiles warnings;  // the player shows it, with an empty frame and durations of its own choosing
  warnings.entries = {{"sprites/idle.png", frame3_empty_sheet()}};
  // One value below the range, one inside it and one just above: 100 and 60001 must each give a
  // finding, 5000 none. No dragging entry is given, and a missing state is passed over in silence.
  warnings.manifest["loop_durations_ms"] = {{"idle", 100}, {"sleeping", 5000}, {"walking", 60001}};
  fx::PackFiles broken;  // the loader's own fixture: a bare PNG header, which holds no picture
  broken.manifest["custom_actions"] = {fx::action_json("wave")};
  broken.entries = {
      {"sprites/idle.png", clean_sheet}, {"sprites/walking.png", frame3_empty_sheet()}, fx::action_sheet("wave")};
  fx::PackFiles refused;
  refused.entries.clear();
  const std::string clean_path = dir.write("clean.pelupack.zip", fx::pack_archive(clean)).string();
  const std::string warnings_path = dir.write("warnings.pelupack.zip", fx::pack_archive(warnings)).string();
  const std::string broken_path = dir.write("broken.pelupack.zip", fx::pack_archive(broken)).string();
  const std::string refused_path = dir.write("refused.pelupack.zip", fx::pack_archive(refused)).string();

  // The defaults named here, 3000 and 1200 ms, are those of pack::StateDurations; changing them
  // there changes these texts.
  const std::string idle_duration =
      "loop_durations_ms 的 idle 是 100，不在 250 到 60000 之間，播放器改用預設的 3000 ms";
  const std::string walking_duration =
      "loop_durations_ms 的 walking 是 60001，不在 250 到 60000 之間，播放器改用預設的 1200 ms";
  const std::string empty_frame = "sprites/idle.png: 第 3 格完全透明";
  const std::string walking_empty = "sprites/walking.png: 第 3 格完全透明";
  const std::string wave_broken = "sprites/actions/wave.png: 圖片無法解碼：end of stream";
  const std::string refused_message = "角色包缺少必要檔案：sprites/idle.png";
  // Key order matters, as the report is built from ordered JSON, and so does the absence of
  // `jumps` and `bytes` where a finding has none. The paths are pasted in unescaped, so this holds
  // only while the temporary directory's path has no character that JSON escapes.
  const std::string json =
      R"([{"path":")" + warnings_path +
      R"(","verdict":"OK","findings":[{"sheet":"manifest.json","kind":"duration","error":false,"message":")" +
      idle_duration + R"("},{"sheet":"manifest.json","kind":"duration","error":false,"message":")" + walking_duration +
      R"("},{"sheet":"sprites/idle.png","kind":"empty_frame",)" +
      R"("error":false,"message":"第 3 格完全透明","frames":[3]}]},{"path":")" + broken_path +
      R"(","verdict":"OK","findings":[{"sheet":"sprites/walking.png","kind":"empty_frame","error":false,)" +
      R"("message":"第 3 格完全透明","frames":[3]},{"sheet":"sprites/actions/wave.png","kind":"undecodable",)" +
      R"("error":true,"message":"圖片無法解碼：end of stream"}]},{"path":")" + refused_path + R"(","verdict":")" +
      refused_message + R"(","findings":[]}])" + "\n";

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    // There is no `err` field: every row expects an empty stderr.
    std::string out;
  };
  // Findings follow the verdict line of their own pack, those of the manifest before those of the
  // sheets. The broken pack exits with 1 under an "OK" verdict, because one finding is an error.
  // Its row also puts --deep after the path, so the option's place is free.
  const Case cases[] = {
      {"a clean pack", {"--deep", clean_path}, 0, clean_path + ": OK\n"},
      {"warnings alone pass",
       {"--deep", warnings_path},
       0,
       warnings_path + ": OK\n" + warnings_path + ": manifest.json: " + idle_duration + "\n" + warnings_path +
           ": manifest.json: " + walking_duration + "\n" + warnings_path + ": " + empty_frame + "\n"},
      {"a sheet that does not decode fails, every sheet in the player's order",
       {broken_path, "--deep"},
       1,
       broken_path + ": OK\n" + broken_path + ": " + walking_empty + "\n" + broken_path + ": " + wave_broken + "\n"},
      {"a pack the loader refuses has its verdict alone",
       {"--deep", refused_path, clean_path},
       1,
       refused_path + ": " + refused_message + "\n" + clean_path + ": OK\n"},
      {"json", {"--deep", "--json", warnings_path, broken_path, refused_path}, 1, json},
  };
  for (const auto& c : cases) {
    const fx::ToolRun run = run_checker(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.out, c.out) << c.name;
    // Unlike plain --json, deep mode reports a refused pack on stdout, as a verdict inside the
    // array, so stderr stays empty even when the status is 1.
    EXPECT_EQ(run.err, "") << c.name;
  }
}

// The idle sheet is a real encoded picture, because a preview needs its pixels; a bare PNG header
// passes the loader but cannot be drawn.
TEST(PackChecker, PreviewWritesTheFormItsNameAsksFor) {
  const fx::TempDir dir;
  fx::PackFiles pack;
  pack.entries = {{"sprites/idle.png", check::testing::encode(check::testing::steady_sheet())}};
  const std::string path = dir.write("pelu.pelupack.zip", fx::pack_archive(pack)).string();
  fx::PackFiles no_idle;
  no_idle.entries.clear();
  const std::string refused = dir.write("refused.pelupack.zip", fx::pack_archive(no_idle)).string();
  // Names a file in the temporary directory without creating it.
  const auto out = [&](const char* name) { return (dir.path / name).string(); };

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;           // "usage" as above
    // Both default to empty, so rows that expect no file leave them off and the loop then looks
    // for none.
    std::string written = "";  // the file expected, and the bytes it starts with
    std::string magic = "";
  };
  // The ending of the name picks the form: .png must start with the PNG signature, .webp with the
  // RIFF tag of its container. Failures after the arguments are accepted give status 1 and name
  // the pack. A preview takes exactly one pack and excludes --deep; breaking either rule gives
  // status 2 and the usage text.
  const Case cases[] = {
      {"a contact sheet", {"--preview", out("sheet.png"), path}, 0, "", out("sheet.png"), "\x89PNG\r\n\x1a\n"},
      {"an animation", {"--preview", out("anim.webp"), path}, 0, "", out("anim.webp"), "RIFF"},
      {"a form it cannot write",
       {"--preview", out("anim.gif"), path},
       1,
       path + ": 預覽檔名須以 .png 或 .webp 結尾：" + out("anim.gif") + "\n"},
      {"a pack the loader refuses",
       {"--preview", out("no.png"), refused},
       1,
       refused + ": 角色包缺少必要檔案：sprites/idle.png\n"},
      {"a directory that is not there",
       {"--preview", out("none/sheet.png"), path},
       1,
       path + ": 無法寫入預覽圖：" + out("none/sheet.png") + "：error while writing to output stream\n"},
      {"no pack", {"--preview", out("sheet.png")}, 2, "usage"},
      {"two packs", {"--preview", out("sheet.png"), path, path}, 2, "usage"},
      {"with --deep", {"--deep", "--preview", out("sheet.png"), path}, 2, "usage"},
  };
  for (const auto& c : cases) {
    // The file found after the run must come from this run, not from an earlier row. Removing a
    // file that does not exist is no error here.
    if (!c.written.empty()) std::filesystem::remove(c.written);
    const fx::ToolRun run = run_checker(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.name;
    // Preview mode prints nothing on stdout, even when it succeeds.
    EXPECT_EQ(run.out, "") << c.name;
    if (c.err == "usage") {
      EXPECT_TRUE(run.err.starts_with("usage: pelupack-check PACK...\n")) << c.name << ": " << run.err;
    } else {
      EXPECT_EQ(run.err, c.err) << c.name;
    }
    if (!c.written.empty()) {
      // Only the leading bytes are compared, so the picture itself may change with the encoder.
      EXPECT_TRUE(fx::read_file(c.written).starts_with(c.magic)) << c.name;
    }
  }
}

}  // namespace
}  // namespace pelu::pack
