#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatcher.hpp"
#include "pack/json_writer.hpp"
#include "pack/loader.hpp"
#include "pack/png_chunks.hpp"
#include "value_json.hpp"

namespace pelu {
namespace {

using shell::Object;
using shell::Value;

constexpr const char* INVALID_PATH = "命令 load_pack_from_path 的參數 path 無效：需要字串";
constexpr const char* NO_PACK = "找不到 PeluPack 檔案，請重新匯入。";

Value args_with(Value path) {
  Object args;
  args.emplace_back("path", std::move(path));
  return args;
}

// Answers as the page receives them: in the order they came, with the thread they came from.
class Answers {
 public:
  struct Answer {
    std::string label;
    shell::Reply reply;
    std::thread::id thread;
  };

  shell::Responder responder(std::string label) { return shell::Responder(std::make_shared<Target>(*this, label)); }

  std::vector<Answer> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return answers_.size() >= count; }));
    return answers_;
  }

 private:
  struct Target final : shell::Responder::Target {
    Target(Answers& answers, std::string label) : answers(answers), label(std::move(label)) {}
    void deliver(shell::Reply reply) override {
      const std::scoped_lock lock(answers.mutex_);
      answers.answers_.push_back({label, std::move(reply), std::this_thread::get_id()});
      answers.arrived_.notify_all();
    }
    Answers& answers;
    std::string label;
  };

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Answer> answers_;
};

TEST(LoadPackCommand, PathMustBeAString) {
  struct Case {
    const char* name;
    Value args;
  };
  std::vector<Case> cases;
  cases.push_back({"missing", Object{}});
  cases.push_back({"number", args_with(3.0)});
  cases.push_back({"null", args_with(nullptr)});
  cases.push_back({"bool", args_with(true)});
  cases.push_back({"object", args_with(Object{})});
  cases.push_back({"array", args_with(shell::Array{})});
  cases.push_back({"args not an object", Value(std::string("/tmp/x.zip"))});
  for (const auto& [name, args] : cases) {
    auto reply = app::load_pack_reply(args);
    ASSERT_FALSE(reply.has_value()) << name;
    EXPECT_EQ(reply.error(), INVALID_PATH) << name;
  }
}

TEST(LoadPackCommand, LoaderMessageReachesThePageUnchanged) {
  const std::string directory = std::filesystem::temp_directory_path().string();
  for (std::string path : {std::string(""), std::string("   "), directory, directory + "/no-such-pack.pelupack.zip"}) {
    auto reply = app::load_pack_reply(args_with(path));
    ASSERT_FALSE(reply.has_value()) << '"' << path << '"';
    EXPECT_EQ(reply.error(), NO_PACK) << '"' << path << '"';
  }
}

// A file of this process's own, as ctest runs the tests in parallel processes.
std::filesystem::path temp_file(const std::string& name) {
  return std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name);
}

// A PNG header for 1024 × 1024, all the loader looks at, and more bytes that are no picture.
std::string png_header_only() {
  return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x04\0\0\0\x04\0", 24) + std::string(40, '\x5a');
}

// A transparent 1024 × 1024 sheet that decodes.
std::string blank_sheet() {
  const std::string rows(1024 * (1 + 1024 * 4), '\0');
  uLongf size = compressBound(uLong(rows.size()));
  std::string pixels(size, '\0');
  compress(reinterpret_cast<Bytef*>(pixels.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
           uLong(rows.size()));
  pixels.resize(size);
  return png_header_only().substr(0, 8) +
         pack::png_chunk("IHDR", std::string("\0\0\x04\0\0\0\x04\0\x08\x06\0\0\0", 13)) +
         pack::png_chunk("IDAT", pixels) + pack::png_chunk("IEND", "");
}

// A minimal valid pack: the manifest and the idle sheet.
std::string write_pack(const std::filesystem::path& path, const std::string& png = png_header_only()) {
  const std::string manifest = R"({"schema_version":"1.0","package_name":"tiny","display_name":" Tiny "})";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (auto [name, bytes] : {std::pair{"manifest.json", &manifest}, std::pair{"sprites/idle.png", &png}}) {
    zip_source_t* source = zip_source_buffer(archive, bytes->data(), bytes->size(), 0);
    zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
  }
  zip_close(archive);
  return path.string();
}

TEST(LoadPackCommand, RepliesWithThePackAsTheLoaderReadsIt) {
  const auto path = write_pack(temp_file("pelu-host-tiny.pelupack.zip"));
  Value args = args_with(path);
  std::get<Object>(args.data).emplace_back("extra", 1.0);  // further keys change nothing

  auto reply = app::load_pack_reply(args);
  auto expected = pack::load_pack_from_path(path);
  std::filesystem::remove(path);

  ASSERT_TRUE(expected.has_value()) << expected.error();
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(nlohmann::json::parse(pack::loaded_pack_json(std::move(*expected))),
            nlohmann::json::parse(test::to_json(*reply).dump()));
}

// `pack.open` checks and loads as `load_pack_from_path` does; its sheets are URLs whose paths the
// commands' store serves with the archive's own PNG bytes; the state sheets' URLs are told on before
// the reply, and only for a pack that loaded.
TEST(OpenPackCommand, RepliesWithTheRecordWhoseSheetsAreServedUrls) {
  app::SheetStore sheets;
  std::vector<std::pair<std::string, std::vector<std::string>>> published;
  const app::SheetsPublished publish = [&](std::string_view pet, std::vector<std::string> urls) {
    published.emplace_back(std::string(pet), std::move(urls));
  };
  auto refused = app::open_pack_reply("pet", Object{}, sheets, publish);
  EXPECT_EQ(refused ? "" : refused.error(), "命令 pack.open 的參數 path 無效：需要字串");
  auto missing = app::open_pack_reply("pet", args_with(std::string("/nowhere.zip")), sheets, publish);
  EXPECT_EQ(missing ? "" : missing.error(), NO_PACK);
  EXPECT_TRUE(published.empty());

  const auto path = write_pack(temp_file("pelu-host-open.pelupack.zip"), blank_sheet());
  auto reply = app::open_pack_reply("pet", args_with(path), sheets, publish);
  EXPECT_EQ(published,
            (std::vector<std::pair<std::string, std::vector<std::string>>>{{"pet", {"pelu://app/sheets/1/0.png"}}}));
  auto base64 = pack::load_pack_from_path(path);
  auto png = pack::load_pack_from_path(path, pack::SheetForm::png);
  std::filesystem::remove(path);
  ASSERT_TRUE(reply.has_value()) << reply.error();
  ASSERT_TRUE(base64.has_value() && png.has_value());

  auto json = test::to_json(*reply);
  EXPECT_EQ(json["idle"], "pelu://app/sheets/1/0.png");
  const auto served = sheets.find("/sheets/1/0.png");
  ASSERT_NE(served, nullptr);
  EXPECT_EQ(*served, png->idle);
  // Beside its sheets, the record is the one the base command answers.
  auto expected = nlohmann::json::parse(pack::loaded_pack_json(std::move(*base64)));
  expected["idle"] = json["idle"];
  EXPECT_EQ(nlohmann::json::parse(json.dump()), expected);
}

// The loader passes a sheet on its header; pack.open also needs the page to be able to show it.
TEST(OpenPackCommand, FailsForASheetThatDoesNotDecodeAndPublishesNothing) {
  app::SheetStore sheets;
  const auto good = write_pack(temp_file("pelu-host-good.pelupack.zip"), blank_sheet());
  const auto cut = write_pack(temp_file("pelu-host-cut.pelupack.zip"), blank_sheet().substr(0, 200));
  const auto header = write_pack(temp_file("pelu-host-header.pelupack.zip"));
  ASSERT_TRUE(app::open_pack_reply("pet", args_with(good), sheets).has_value());
  for (const auto& path : {cut, header}) {
    auto reply = app::open_pack_reply("pet", args_with(path), sheets);
    EXPECT_EQ(reply ? "" : reply.error(), "角色包的圖片無法顯示：sprites/idle.png") << path;
    // The base command keeps the loader's rule.
    EXPECT_TRUE(app::load_pack_reply(args_with(path)).has_value()) << path;
  }
  EXPECT_NE(sheets.find("/sheets/1/0.png"), nullptr);
  EXPECT_EQ(sheets.find("/sheets/2/0.png"), nullptr);
  for (const auto& path : {good, cut, header}) std::filesystem::remove(path);
}

// Loads answer from the loading thread, never the caller's, and in the order they were asked for,
// refusals of their argument included.
TEST(HostCommands, LoadsAnswerLaterInTheOrderAsked) {
  const auto path = write_pack(temp_file("pelu-host-order.pelupack.zip"), blank_sheet());
  Answers answers;
  {
    app::HostCommands commands;
    const char* labels[] = {"pack", "missing", "no path", "pack again", "opened"};
    const Value args[] = {args_with(path), args_with(std::string("/nowhere.zip")), Object{}, args_with(path),
                          args_with(path)};
    using enum bridge::HostCommand;
    const bridge::HostCommand commands_asked[] = {pack_open, pack_open, load_pack_from_path, load_pack_from_path,
                                                  pack_open};
    for (int i = 0; i < 5; ++i) commands.dispatch("pet", commands_asked[i], args[i], answers.responder(labels[i]));
    commands.dispatch("pet", recovery_notice, Object{}, answers.responder("notice"));
    const auto received = answers.wait_for(6);
    ASSERT_EQ(received.size(), 6u);
    // The notice needs no load, so it is answered at once, on the caller's thread.
    EXPECT_EQ(received[0].label, "notice");
    EXPECT_EQ(received[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(received[0].reply && std::holds_alternative<std::nullptr_t>(received[0].reply->data));
    std::vector<std::string> order;
    for (std::size_t i = 1; i < received.size(); ++i) {
      order.push_back(received[i].label);
      EXPECT_NE(received[i].thread, std::this_thread::get_id()) << received[i].label;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"pack", "missing", "no path", "pack again", "opened"}));
    // The sheets of each opened pack are the commands' own to serve; the base command's stay text.
    auto idle_of = [&](std::size_t i) {
      return std::get<std::string>(shell::member(*received[i].reply, "idle")->data);
    };
    EXPECT_EQ(idle_of(1), "pelu://app/sheets/1/0.png");
    // The same pack opened again keeps serving its sheets under the URLs it had.
    EXPECT_EQ(idle_of(5), "pelu://app/sheets/1/0.png");
    EXPECT_TRUE(idle_of(4).starts_with("iVBORw0KGgo"));
    EXPECT_NE(commands.sheets().find("/sheets/1/0.png"), nullptr);
    EXPECT_EQ(received[2].reply ? "" : received[2].reply.error(), NO_PACK);
    EXPECT_EQ(received[3].reply ? "" : received[3].reply.error(), INVALID_PATH);
  }
  std::filesystem::remove(path);
}

// The host names every newer operation it serves, sprite.* among them; the benchmark's build that leaves
// the character to the page names all but those, so that its page draws the sprite itself.
TEST(Capabilities, NameTheNewerOperationsAndEventsWithOrWithoutTheSprite) {
  auto operations = [](bool host_draws_sprite) {
    return test::to_json(app::capabilities(host_draws_sprite))["operations"].get<std::vector<std::string>>();
  };
  const auto all = operations(true);
  EXPECT_EQ(all.size(), bridge::NEWER_OPERATIONS.size());
  for (std::string name : {"sprite.show", "sprite.hide", "sprite.stage", "pack.open"})
    EXPECT_NE(std::ranges::find(all, name), all.end()) << name;
  auto without = all;
  std::erase_if(without, [](const std::string& name) { return name.starts_with("sprite."); });
  EXPECT_EQ(operations(false), without);
  EXPECT_EQ(test::to_json(app::capabilities(false))["events"], test::to_json(app::capabilities(true))["events"]);
}

}  // namespace
}  // namespace pelu
