#include "shell/process_memory.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace pelu::shell {
namespace {

std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// "pid (comm) state ppid ...": the name may hold spaces and parentheses, so it ends at the last ')'.
bool is_child_named(std::string_view stat, std::string_view name, int parent) {
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  if (stat.substr(open + 1, close - open - 1) != name) return false;
  std::string_view rest = stat.substr(close + 1);  // " S 1234 ..."
  if (rest.size() < 4) return false;
  rest.remove_prefix(3);
  int ppid = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), ppid);
  return error == std::errc() && ppid == parent;
}

}  // namespace

std::vector<int> child_processes(std::string_view name) {
  std::vector<int> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto stat = read_text(entry.path() / "stat");
    if (stat && is_child_named(*stat, name, getpid())) children.push_back(std::stoi(pid));
  }
  return children;
}

// Read with one system call into the stack: the watch reads it several times a second for as long as
// the pet runs, where a file stream costs its buffers and locale every time.
std::optional<std::uint64_t> anonymous_memory(int pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/statm", pid);
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  char text[128];
  const ssize_t size = read(file, text, sizeof text);
  close(file);
  if (size <= 0) return std::nullopt;
  return anonymous_bytes(std::string_view(text, static_cast<std::size_t>(size)),
                         static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)));
}

// "size resident shared text lib data dt", in pages.
std::optional<std::uint64_t> anonymous_bytes(std::string_view statm, std::uint64_t page_size) {
  std::uint64_t fields[3] = {};
  const char* at = statm.data();
  const char* end = statm.data() + statm.size();
  for (std::uint64_t& field : fields) {
    while (at < end && *at == ' ') ++at;
    const auto [next, error] = std::from_chars(at, end, field);
    if (error != std::errc()) return std::nullopt;
    at = next;
  }
  const auto [size, resident, shared] = fields;
  if (shared > resident || resident > size) return std::nullopt;
  return (resident - shared) * page_size;
}

}  // namespace pelu::shell
