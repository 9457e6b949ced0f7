/*
 * Tests the login autostart entry from end to end: where its file lies, how the program path is
 * quoted into it, and how it is written, recognised and removed. The first tests compare plain
 * strings. The fixture's tests work on real files in a temporary folder of their own, and one of
 * them hands the entry to GLib to see which program really starts. Two of the tests change
 * environment variables of the whole process through a scope guard, so they must not share the
 * process with threads that read the environment.
 */
#include "shell/autostart.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace pelu {
namespace {

namespace fs = std::filesystem;

// The lambda keeps its own copy of the map, so the lookup stays valid after the argument is gone.
// An absent name gives nullopt, while a variable set to nothing gives an empty string; the path
// rules are tested with both.
shell::EnvironmentLookup environment(std::map<std::string, std::string> values) {
  return [values](std::string_view name) -> std::optional<std::string> {
    auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

// Sets a variable for the rest of the scope, then puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, since the pointer from getenv may not survive
    // the change.
    if (const char* old = std::getenv(name)) saved_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    // A variable that was unset is removed again and not left as an empty string, which other code
    // could tell apart.
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }
  // A copy would restore the variable a second time, at the end of its own scope.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Just the pointer is kept, so the name must outlive the guard; the string literals used here
  // do.
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(AutostartFile, FollowsTheBaseDirectoryRules) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    const char* expected;
  };
  // XDG_CONFIG_HOME counts when it is an absolute path. Empty or relative, it is treated as unset
  // and HOME/.config takes its place.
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
  // One backslash in a path becomes two by quoting and four by the string rule. A percent sign is
  // doubled so that it is not read as a field code, and spaces and non-ASCII letters stay as they
  // are inside the quotes.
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
  // An entry is UTF-8 text of one line per key: there is no escape for a line break or other bytes.
  for (std::string path : {std::string(""), std::string("/opt/a\nExec=evil"), std::string("/opt/a\rb"),
                           std::string("/opt/a\tb"), std::string("/opt/a\x7f"), std::string("/opt/\xff/pelu"),
                           std::string("/opt/\xe5\xaf/pelu"), std::string("/opt/\xc0\xaf")}) {
    // The last three paths are broken UTF-8 in different ways: a byte that UTF-8 never uses, a
    // three-byte character cut after two bytes, and an overlong form of the slash.
    auto entry = shell::autostart_entry("Pelu Pet Player", "com.pelu.PetPlayer", path);
    ASSERT_FALSE(entry) << path;
    EXPECT_EQ(entry.error(), "無法設定登入時自動啟動：程式路徑含有啟動項目無法記錄的字元");
  }
}

// Gives each test a fresh folder holding a runnable program but no entry yet. The entry's parent
// folders are left out too, so a first write also has to create them.
class AutostartFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/pelu-autostart-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    file_ = root_ / "config" / "autostart" / "com.pelu.PetPlayer.desktop";
    record_ = root_ / "launched";
    program_ = root_ / "bin" / "pelu-pet-player";
    make_program(program_);
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed cleanup cannot turn into a test
    // failure.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A program that records the path it was started by, so a test sees what a session would run.
  void make_program(const fs::path& path) const {
    fs::create_directories(path.parent_path());
    // The script writes to a `.part` file and then renames it. Once the record exists it is
    // therefore complete, and the waiting test cannot read half a path.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s' \"$0\" > '" << record_.string() << ".part' && mv '"
                        << record_.string() << ".part' '" << record_.string() << "'\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  std::string entry_for(const fs::path& program) const {
    auto entry = shell::autostart_entry("Pelu Pet Player", "com.pelu.PetPlayer", program.string());
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is noted here
    // and an empty text is returned.
    EXPECT_TRUE(entry) << program << ": " << entry.error();
    return entry.value_or("");
  }
  // What a session does with the entry at login: GLib's desktop-entry reader, then its launcher.
  // nullopt when the reader refuses the entry.
  std::optional<std::string> launched_by_glib() const {
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file_.c_str());
    if (!info) return std::nullopt;
    // A record left by an earlier launch would end the wait below at once and report the wrong
    // program.
    fs::remove(record_);
    // GLib announces each launch on the session bus, and would start one for that if none is known.
    ScopedVariable no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    GError* error = nullptr;
    const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    g_object_unref(info);
    if (!launched) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return std::nullopt;
    }
    // The launch returns without waiting for the program to finish, so the record is polled for up
    // to 500 × 10 ms, about five seconds. If it never appears, the read gives an empty string and
    // the caller's comparison fails.
    for (int i = 0; i < 500 && !fs::exists(record_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read(record_);
  }
  fs::path root_;
  fs::path file_;
  fs::path record_;
  fs::path program_;
};

TEST_F(AutostartFiles, WrittenReadBackAndRemoved) {
  EXPECT_FALSE(shell::autostart_enabled(file_, program_.string()));
  const std::string entry = entry_for(program_);
  ASSERT_TRUE(shell::write_autostart(file_, entry));
  EXPECT_TRUE(shell::autostart_enabled(file_, program_.string()));
  EXPECT_EQ(read(file_), entry);
  // Written twice: still one whole entry, and nothing left beside it.
  ASSERT_TRUE(shell::write_autostart(file_, entry));
  EXPECT_EQ(read(file_), entry);
  EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()), 1);

  ASSERT_TRUE(shell::remove_autostart(file_));
  EXPECT_FALSE(shell::autostart_enabled(file_, program_.string()));
  EXPECT_TRUE(shell::remove_autostart(file_)) << "removing an absent entry succeeds";
}

TEST_F(AutostartFiles, AwkwardPathsAreStartedByTheSessionAsThemselves) {
  // Each folder name holds what the desktop entry rules make special: the string escapes, the
  // characters that need quoting, field codes.
  for (const char* folder : {"My Pets", "100%", "%U %%", "a\"b", "it's", "back\\slash", "$HOME", "`id`", "a;b|c&d",
                             "~x <y> (z) *?#", "寵物 🐾"}) {
    const fs::path program = root_ / folder / "pelu-pet-player";
    make_program(program);
    // Each round replaces the entry of the round before, so overwriting is exercised as well.
    ASSERT_TRUE(shell::write_autostart(file_, entry_for(program))) << folder;
    EXPECT_EQ(launched_by_glib(), program.string()) << folder;
    EXPECT_TRUE(shell::autostart_enabled(file_, program.string())) << folder;
    // Both programs have the same file name in different folders, so a comparison by name alone
    // would wrongly report this one as on.
    EXPECT_FALSE(shell::autostart_enabled(file_, program_.string())) << folder;
  }
}

TEST_F(AutostartFiles, OnOnlyWhenTheEntryStartsThisProgram) {
  // This text ends with a line break inside the `[Desktop Entry]` group, so a case can append a
  // further key such as `Hidden=true` to it.
  const std::string ours = entry_for(program_);
  const std::string exec = "Exec=" + shell::exec_argument(program_.string()) + "\n";
  const std::string head = "[Desktop Entry]\nType=Application\nName=x\n";
  struct Case {
    const char* name;
    std::string text;  // empty: no file of this name
    bool on;
  };
  // A field code such as `%U` still counts as starting this program, but a real extra argument
  // such as `--other` does not. A bare program name counts when the search path leads to the same
  // file.
  const Case cases[] = {
      {"ours", ours, true},
      {"by its name on PATH, with a field code", head + "Exec=pelu-pet-player %U\n", true},
      {"absent", "", false},
      {"Hidden", ours + "Hidden=true\n", false},
      {"switched off for GNOME", head + exec + "X-GNOME-Autostart-enabled=false\n", false},
      {"another program", head + "Exec=/bin/true\n", false},
      {"ours with an argument", head + "Exec=" + shell::exec_argument(program_.string()) + " --other\n", false},
      {"a program that is not there", head + "Exec=/nonexistent/pelu-pet-player\n", false},
      {"no Exec", head, false},
      {"not a desktop entry", "Exec=" + program_.string() + "\n", false},
  };
  // With the fixture's bin folder as the whole PATH, the bare name in the second case can resolve
  // to the fixture's program and not to an installed one.
  ScopedVariable path("PATH", program_.parent_path().string());
  for (const auto& [name, text, on] : cases) {
    // Without this, the case with no text would find the file of the case before it.
    fs::remove(file_);
    if (!text.empty()) {
      fs::create_directories(file_.parent_path());
      std::ofstream(file_) << text;
    }
    EXPECT_EQ(shell::autostart_enabled(file_, program_.string()), on) << name;
  }
}

TEST_F(AutostartFiles, ALinkIsReadThroughAsTheSessionReadsIt) {
  fs::create_directories(file_.parent_path());
  std::ofstream(root_ / "kept-elsewhere.desktop") << entry_for(program_);
  // The link stands at the entry's own path and the real file lies outside the autostart folder,
  // so reading has to follow it.
  fs::create_symlink(root_ / "kept-elsewhere.desktop", file_);
  EXPECT_TRUE(shell::autostart_enabled(file_, program_.string()));
  fs::remove(root_ / "kept-elsewhere.desktop");
  EXPECT_FALSE(shell::autostart_enabled(file_, program_.string())) << "a link that leads nowhere";
}

TEST_F(AutostartFiles, AFolderInTheEntrysPlaceIsNeverRemovedAndTurningOnSaysSo) {
  // This makes a folder at the path of the entry itself, not just its parents.
  fs::create_directories(file_);
  EXPECT_FALSE(shell::autostart_enabled(file_, program_.string()));
  auto written = shell::write_autostart(file_, entry_for(program_));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "無法設定登入時自動啟動：" + file_.string() + " 是資料夾，不是啟動項目");
  EXPECT_TRUE(shell::remove_autostart(file_)) << "there is no entry to remove";
  EXPECT_TRUE(fs::is_directory(file_));
  // The count of one is the folder itself: the refused write left no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(AutostartFiles, AFolderThatCannotBeMadeGivesTheFailureText) {
  // A file where the folder should be: refused for root too, unlike a folder without write permission.
  fs::create_directories(root_ / "config");
  std::ofstream(root_ / "config" / "autostart") << "not a folder";
  auto written = shell::write_autostart(file_, "[Desktop Entry]\n");
  ASSERT_FALSE(written);
  // The prefix alone is compared, which leaves the wording of the cause open.
  EXPECT_TRUE(written.error().starts_with("無法設定登入時自動啟動：")) << written.error();
  EXPECT_FALSE(shell::autostart_enabled(file_, program_.string()));
}

TEST_F(AutostartFiles, NeverWritesThroughALink) {
  // A link at the temporary name the writer once used, or the entry itself a link: the file they lead
  // to keeps its bytes, and the entry becomes a file of its own.
  const std::string entry = "[Desktop Entry]\nType=Application\n";
  for (bool temporary_name : {true, false}) {
    // Both rounds need an empty start, as the first one leaves a regular entry where the second
    // puts its link. The fixture's program goes too, but this test does not use it.
    fs::remove_all(root_);
    fs::create_directories(file_.parent_path());
    const fs::path victim = root_ / "victim";
    std::ofstream(victim) << "keep";
    // In the first round the link sits at the entry's path with `.tmp-` and the process id
    // appended; in the second it is the entry itself.
    fs::create_symlink(victim, temporary_name ? fs::path(file_).concat(".tmp-" + std::to_string(getpid())) : file_);
    ASSERT_TRUE(shell::write_autostart(file_, entry)) << temporary_name;
    EXPECT_EQ(read(victim), "keep") << temporary_name;
    // symlink_status looks at the link and not at its target; plain status would also report a
    // regular file for a link to the victim.
    EXPECT_EQ(fs::symlink_status(file_).type(), fs::file_type::regular) << temporary_name;
    EXPECT_EQ(read(file_), entry) << temporary_name;
  }
}

TEST(RunningExecutable, IsThisTestsOwnFile) {
  auto path = shell::running_executable();
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(fs::path(*path).is_absolute());
  // The expected name is that of the test binary, so renaming that binary means changing it here.
  EXPECT_EQ(fs::path(*path).filename(), "pelu-host-tests");
  // Being equal to its canonical form means the path holds no symbolic links and no dot segments.
  EXPECT_EQ(fs::canonical(*path), fs::path(*path));
}

}  // namespace
}  // namespace pelu
