#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "pack/json_writer.hpp"
#include "pack/loader.hpp"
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

TEST(LoadPackCommand, DeclinesEveryOtherName) {
  for (std::string name : {"Load_pack_from_path", "load_pack_from_path ", "load_pack_from_pat", "load_pack", ""})
    EXPECT_FALSE(app::dispatch(name, args_with(std::string("/nowhere"))).has_value()) << '"' << name << '"';
}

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
    auto reply = app::dispatch("load_pack_from_path", args);
    ASSERT_TRUE(reply.has_value()) << name;
    ASSERT_FALSE(reply->has_value()) << name;
    EXPECT_EQ(reply->error(), INVALID_PATH) << name;
  }
}

TEST(LoadPackCommand, LoaderMessageReachesThePageUnchanged) {
  const std::string directory = std::filesystem::temp_directory_path().string();
  for (std::string path : {std::string(""), std::string("   "), directory, directory + "/no-such-pack.pelupack.zip"}) {
    auto reply = app::dispatch("load_pack_from_path", args_with(path));
    ASSERT_TRUE(reply && !reply->has_value()) << '"' << path << '"';
    EXPECT_EQ(reply->error(), NO_PACK) << '"' << path << '"';
  }
}

// A minimal valid pack: the manifest and an idle sheet of a PNG header for 1024 × 1024.
std::string write_pack(const std::filesystem::path& path) {
  std::string png_bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x04\0\0\0\x04\0", 24);
  png_bytes += std::string(40, '\x5a');
  const std::string png = png_bytes;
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
  const auto path = write_pack(std::filesystem::temp_directory_path() / "pelu-host-tiny.pelupack.zip");
  Value args = args_with(path);
  std::get<Object>(args.data).emplace_back("extra", 1.0);  // further keys change nothing

  auto reply = app::dispatch("load_pack_from_path", args);
  auto expected = pack::load_pack_from_path(path);
  std::filesystem::remove(path);

  ASSERT_TRUE(expected.has_value()) << expected.error();
  ASSERT_TRUE(reply && reply->has_value()) << (reply ? reply->error() : "declined");
  EXPECT_EQ(nlohmann::json::parse(pack::loaded_pack_json(std::move(*expected))),
            nlohmann::json::parse(test::to_json(**reply).dump()));
}

}  // namespace
}  // namespace pelu
