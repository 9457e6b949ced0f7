// The pack checker's command-line contract, which other checks depend on.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pack/json_writer.hpp"
#include "pack/loader.hpp"
#include "pack_fixture.hpp"

extern char** environ;

namespace pelu::pack {
namespace {

namespace fx = pelu::pack::testing;

struct CheckerRun {
  // Stays -1 when the checker could not be started or was ended by a signal, which matches no
  // expected status.
  int status = -1;
  std::string out;
  std::string err;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

CheckerRun run_checker(const fx::TempDir& dir, std::vector<std::string> args) {
  const auto out_path = dir.path / "stdout";
  const auto err_path = dir.path / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output goes to files rather than pipes, so the checker cannot block on a full pipe while the
  // test waits for it to exit. Truncation matters because each run in the same directory reuses
  // both paths.
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The program's path becomes argv[0]. It must go in before the pointers are collected, since
  // inserting moves the strings they point into.
  args.insert(args.begin(), PELUPACK_CHECK);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  CheckerRun run;
  const int spawned = posix_spawn(&pid, PELUPACK_CHECK, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number instead of setting errno, and on failure there is no child
  // to wait for.
  if (spawned != 0) return run;
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

TEST(PackChecker, FollowsItsContract) {
  const fx::TempDir dir;
  fx::PackFiles no_idle;
  no_idle.entries.clear();
  const std::string valid = dir.write("pelu.pelupack.zip", fx::pack_archive({})).string();
  const std::string broken = dir.write("broken.pelupack.zip", fx::pack_archive(no_idle)).string();
  const std::string missing = (dir.path / "missing.pelupack.zip").string();
  auto loaded = load_pack_from_path(valid);
  ASSERT_TRUE(loaded) << loaded.error();
  // The expected JSON comes from the library within this process, so the checker has to print
  // exactly those bytes, with no newline added.
  const std::string valid_json = loaded_pack_json(std::move(*loaded));
  const std::string broken_message = "角色包缺少必要檔案：sprites/idle.png";

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;  // "usage" stands for any text that starts with "usage:"
  };
  // Status 0 means every pack was valid, 1 that a pack failed and 2 that the arguments were wrong.
  // A bad pack does not stop the ones after it. Its message goes to stdout in the plain listing
  // but to stderr with --json, where stdout stays empty.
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
  };
  for (const auto& c : cases) {
    const CheckerRun run = run_checker(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.out, c.out) << c.name;
    // Just the start of the usage text is fixed, so its wording can change without breaking these
    // cases.
    if (c.err == "usage") {
      EXPECT_TRUE(run.err.starts_with("usage:")) << c.name << ": " << run.err;
    } else {
      EXPECT_EQ(run.err, c.err) << c.name;
    }
  }
}

}  // namespace
}  // namespace pelu::pack
