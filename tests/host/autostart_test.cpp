#include "shell/autostart.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace pelu {
namespace {

namespace fs = std::filesystem;

shell::EnvironmentLookup environment(std::map<std::string, std::string> values) {
  return [values](std::string_view name) -> std::optional<std::string> {
    auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(AutostartFile, FollowsTheBaseDirectoryRules) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    const char* expected;
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME",
       {{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}},
       "/cfg/autostart/com.pelu.PetPlayer.desktop"},
      {"unset: HOME/.config", {{"HOME", "/home/u"}}, "/home/u/.config/autostart/com.pelu.PetPlayer.desktop"},
      {"empty", {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/autostart/com.pelu.PetPlayer.desktop"},
      {"relative",
       {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}},
       "/home/u/.config/autostart/com.pelu.PetPlayer.desktop"},
  };
  for (const auto& [name, values, expected] : cases)
    EXPECT_EQ(shell::autostart_file("com.pelu.PetPlayer", environment(values)), fs::path(expected)) << name;
}

TEST(AutostartEntry, ExecQuotesThePathByTheDesktopEntryRules) {
  struct Case {
    const char* path;
    const char* exec;
  };
  // As the file holds them: quoting escapes first, then every backslash doubled by the string rule.
  const Case cases[] = {
      {"/usr/bin/pelu-pet-player", R"("/usr/bin/pelu-pet-player")"},
      {"/opt/My Pets/pelu", R"("/opt/My Pets/pelu")"},
      {"/opt/100%/pelu", R"("/opt/100%%/pelu")"},
      {"/opt/a\"b/pelu", R"("/opt/a\\"b/pelu")"},
      {"/opt/$HOME/`x`/pelu", R"("/opt/\\$HOME/\\`x\\`/pelu")"},
      {"/opt/back\\slash/pelu", R"("/opt/back\\\\slash/pelu")"},
      {"/opt/寵物/pelu", R"("/opt/寵物/pelu")"},
  };
  for (const auto& [path, exec] : cases) EXPECT_EQ(shell::exec_argument(path), exec) << path;
}

TEST(AutostartEntry, NamesTheProgramAndIsEnabled) {
  auto entry = shell::autostart_entry("Pelu Pet Player", "com.pelu.PetPlayer", "/opt/pelu/pelu-pet-player");
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(*entry,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Pelu Pet Player\n"
            "Exec=\"/opt/pelu/pelu-pet-player\"\n"
            "Icon=com.pelu.PetPlayer\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
}

TEST(AutostartEntry, RefusesPathsAnEntryCannotCarry) {
  for (std::string path : {std::string(""), std::string("/opt/a\nExec=evil"), std::string("/opt/a\rb"),
                           std::string("/opt/a\tb"), std::string("/opt/a\x7f")}) {
    auto entry = shell::autostart_entry("Pelu Pet Player", "com.pelu.PetPlayer", path);
    ASSERT_FALSE(entry) << path;
    EXPECT_EQ(entry.error(), "無法設定登入時自動啟動：程式路徑含有啟動項目無法記錄的字元");
  }
}

class AutostartFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelu-autostart-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    file_ = root_ / "config" / "autostart" / "com.pelu.PetPlayer.desktop";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path root_;
  fs::path file_;
};

TEST_F(AutostartFiles, WrittenReadBackAndRemoved) {
  EXPECT_FALSE(shell::autostart_enabled(file_));
  const std::string entry = *shell::autostart_entry("Pelu Pet Player", "com.pelu.PetPlayer", "/opt/pelu");
  ASSERT_TRUE(shell::write_autostart(file_, entry));
  EXPECT_TRUE(shell::autostart_enabled(file_));
  EXPECT_EQ(read(file_), entry);
  // Written twice: still one whole entry, and nothing left beside it.
  ASSERT_TRUE(shell::write_autostart(file_, entry));
  EXPECT_EQ(read(file_), entry);
  EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()), 1);

  ASSERT_TRUE(shell::remove_autostart(file_));
  EXPECT_FALSE(shell::autostart_enabled(file_));
  EXPECT_TRUE(shell::remove_autostart(file_)) << "removing an absent entry succeeds";
}

TEST_F(AutostartFiles, AFileTheUserLeftThereCountsAsOn) {
  fs::create_directories(file_.parent_path());
  std::ofstream(file_) << "[Desktop Entry]\nHidden=true\n";
  EXPECT_TRUE(shell::autostart_enabled(file_));
}

TEST_F(AutostartFiles, AFolderThatCannotBeMadeGivesTheFailureText) {
  // A file where the folder should be: refused for root too, unlike a folder without write permission.
  fs::create_directories(root_ / "config");
  std::ofstream(root_ / "config" / "autostart") << "not a folder";
  auto written = shell::write_autostart(file_, "[Desktop Entry]\n");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("無法設定登入時自動啟動：")) << written.error();
  EXPECT_FALSE(shell::autostart_enabled(file_));
}

TEST_F(AutostartFiles, NeverWritesThroughALink) {
  // A link at the temporary name the writer once used, or the entry itself a link: the file they lead
  // to keeps its bytes, and the entry becomes a file of its own.
  const std::string entry = "[Desktop Entry]\nType=Application\n";
  for (bool temporary_name : {true, false}) {
    fs::remove_all(root_);
    fs::create_directories(file_.parent_path());
    const fs::path victim = root_ / "victim";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, temporary_name ? fs::path(file_).concat(".tmp-" + std::to_string(getpid())) : file_);
    ASSERT_TRUE(shell::write_autostart(file_, entry)) << temporary_name;
    EXPECT_EQ(read(victim), "keep") << temporary_name;
    EXPECT_EQ(fs::symlink_status(file_).type(), fs::file_type::regular) << temporary_name;
    EXPECT_EQ(read(file_), entry) << temporary_name;
  }
}

TEST(RunningExecutable, IsThisTestsOwnFile) {
  auto path = shell::running_executable();
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(fs::path(*path).is_absolute());
  EXPECT_EQ(fs::path(*path).filename(), "pelu-host-tests");
  EXPECT_EQ(fs::canonical(*path), fs::path(*path));
}

}  // namespace
}  // namespace pelu
