/*
 * Builds test packs in memory, puts files into a temporary directory and runs command-line
 * programs with their output captured there. A test usually turns a `PackFiles` into archive
 * bytes, writes them through a `TempDir` and passes the resulting path to `run_tool`. The
 * directory must outlive the run, because the captured streams are files inside it.
 */
#include "pack_fixture.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// POSIX leaves this declaration to the program; it hands the child the current environment.
extern char** environ;

namespace pelu::pack::testing {

std::string pack_archive(const PackFiles& files) {
  std::vector<ZipEntry> all;
  // A `manifest_text` that is set but empty still replaces the JSON, which gives an empty manifest
  // entry.
  if (files.with_manifest) all.push_back({"manifest.json", files.manifest_text.value_or(files.manifest.dump())});
  all.insert(all.end(), files.entries.begin(), files.entries.end());
  return zip_archive(all);
}

nlohmann::ordered_json action_json(const std::string& id, const std::string& playback, std::uint64_t duration_ms) {
  return {{"id", id},
          {"display_name", "動作 " + id},
          {"playback", playback},
          {"duration_ms", duration_ms},
          {"sprite_path", "sprites/actions/" + id + ".png"}};
}

ZipEntry action_sheet(const std::string& id, std::size_t bytes) {
  return {"sprites/actions/" + id + ".png", png_sheet(1024, 1024, bytes)};
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelu-pack-test-XXXXXX").string();
  // `mkdtemp` overwrites the X characters in place, so `pattern` must be writable and is copied to
  // `path` only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code reports failures without throwing; an exception leaving a
  // destructor would end the test program.
  std::filesystem::remove_all(path, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& bytes) const {
  const auto file = path / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ToolRun run_tool(const TempDir& dir, const std::string& program, std::vector<std::string> args) {
  const auto out_path = dir.path / "stdout";
  const auto err_path = dir.path / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The program name must go in before the pointers are taken, since inserting can move the
  // strings.
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ToolRun run;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed start leaves the status at -1 with empty output; a child killed by a signal also
  // gives -1, but with its output.
  if (spawned != 0) return run;
  int wait_status = 0;
  // Waiting first ensures the child has finished writing before the files are read.
  waitpid(pid, &wait_status, 0);
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

}  // namespace pelu::pack::testing
