// Peak RSS of loads of hostile and maximal packs, through both of the host's commands: pack.open, the
// player's (its sheets as PNG bytes, kept in the sheet store), and load_pack_from_path (base64 in one
// JSON reply). Each load runs in a forked child so that only its own memory counts; the child's peak
// starts at the parent's size, so the parent builds no fixture itself (another child writes it to a
// file) and a child that does nothing gives the baseline.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/sheet_store.hpp"
#include "pack/format.hpp"
#include "pack/json_writer.hpp"
#include "pack/loader.hpp"
#include "zip_bytes.hpp"

namespace {

using namespace pelu::testing;
namespace fs = std::filesystem;
using pelu::pack::ACTION_SHEET_MAX_BYTES;
using pelu::pack::SHEET_MAX_BYTES;

constexpr std::uint64_t MIB = 1 << 20;
constexpr std::uint64_t GIB = 1ull << 30;

// Sanitizer builds run the same loads, but their shadow memory and quarantine make RSS meaningless.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool RSS_IS_MEANINGFUL = false;
#else
constexpr bool RSS_IS_MEANINGFUL = true;
#endif

struct ChildRun {
  std::string output;
  std::uint64_t peak_rss_bytes = 0;
};

ChildRun in_child(const std::function<std::string()>& work) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(fds[0]);
    std::string out;
    try {
      out = work();
    } catch (const std::exception& e) {
      out = std::string("exception: ") + e.what();
    }
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) _exit(3);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  ChildRun run;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    run.output.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the measuring child died: " + run.output);
  run.peak_rss_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  return run;
}

std::uint64_t baseline_rss() {
  return in_child([] { return std::string(); }).peak_rss_bytes;
}

// The archive is built and written by a child of its own, so the measured child starts small.
struct PackFile {
  fs::path path;
  explicit PackFile(const std::string& name, const std::function<std::vector<ZipEntry>()>& entries)
      : path(fs::temp_directory_path() / ("pelu-memory-" + std::to_string(getpid()) + "-" + name + ".zip")) {
    const ChildRun written = in_child([&] {
      std::ofstream out(path, std::ios::binary);
      const std::string bytes = zip_archive(entries());
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      return out ? std::string() : "cannot write " + path.string();
    });
    if (!written.output.empty()) throw std::runtime_error(written.output);
  }
  ~PackFile() { fs::remove(path); }
};

enum class Command { load_pack_from_path, pack_open };
constexpr Command COMMANDS[] = {Command::pack_open, Command::load_pack_from_path};

std::string name_of(Command command) {
  using pelu::bridge::HostCommand;
  return std::string(
      pelu::bridge::name_of(command == Command::pack_open ? HostCommand::pack_open : HostCommand::load_pack_from_path));
}

// The bytes of every sheet URL in a pack.open reply that the store serves.
std::uint64_t served_bytes(const pelu::shell::Value& value, const pelu::app::SheetStore& sheets) {
  constexpr std::string_view ORIGIN = "pelu://app";
  if (const auto* text = std::get_if<std::string>(&value.data))
    if (const auto sheet = text->starts_with(ORIGIN) ? sheets.find(text->substr(ORIGIN.size())) : nullptr)
      return sheet->size();
  std::uint64_t total = 0;
  if (const auto* array = std::get_if<pelu::shell::Array>(&value.data))
    for (const auto& item : *array) total += served_bytes(item, sheets);
  if (const auto* object = std::get_if<pelu::shell::Object>(&value.data))
    for (const auto& [key, item] : *object) total += served_bytes(item, sheets);
  return total;
}

// The command's failure text, or "reply:" and what the page would receive of the last of `opens`
// loads: the JSON text of load_pack_from_path, the sheet bytes the store serves for pack.open.
ChildRun load_in_child(const PackFile& file, Command command, int opens = 1) {
  return in_child([&] {
    if (command == Command::load_pack_from_path) {
      auto pack = pelu::pack::load_pack_from_path(file.path.string());
      if (!pack) return pack.error();
      return "reply:" + std::to_string(pelu::pack::loaded_pack_json(std::move(*pack)).size());
    }
    pelu::app::SheetStore sheets;
    const pelu::shell::Value args = pelu::shell::Object{{"path", file.path.string()}};
    std::uint64_t served = 0;
    for (int open = 0; open < opens; ++open) {
      auto reply = pelu::app::open_pack_reply("pet", args, sheets);
      if (!reply) return reply.error();
      served = served_bytes(*reply, sheets);
    }
    return "reply:" + std::to_string(served);
  });
}

std::uint64_t reply_size(const ChildRun& run) {
  return run.output.starts_with("reply:") ? std::stoull(run.output.substr(6)) : 0;
}

void report(const std::string& what, const ChildRun& run, std::uint64_t baseline, std::uint64_t bound) {
  std::printf("[peak rss] %s: %.1f MiB (baseline %.1f MiB, bound %.1f MiB)\n", what.c_str(),
              double(run.peak_rss_bytes) / MIB, double(baseline) / MIB, double(bound) / MIB);
  if (RSS_IS_MEANINGFUL) {
    EXPECT_LT(run.peak_rss_bytes, bound) << what;
  }
}

const std::string MINIMAL_MANIFEST = R"({"schema_version":"1.0","package_name":"cat"})";

std::string action_id(int i) { return std::string("a").append(std::to_string(i)); }

std::string manifest_with_actions(int count) {
  std::string actions;
  for (int i = 0; i < count; ++i) {
    const std::string id = action_id(i);
    if (i > 0) actions += ',';
    actions.append(R"({"id":")").append(id).append(R"(","display_name":"x","playback":"loop","duration_ms":500,)");
    actions.append(R"("sprite_path":"sprites/actions/)").append(id).append(R"(.png"})");
  }
  return R"({"schema_version":"1.0","package_name":"cat","custom_actions":[)" + actions + "]}";
}

ZipEntry renamed(ZipEntry entry, std::string name) {
  entry.name = std::move(name);
  return entry;
}

// 4 GiB of zeros behind a central directory that declares `declared` bytes.
ZipEntry inflation_bomb(std::string name, std::uint64_t declared) {
  return {std::move(name), deflated_zeros(4 * GIB), 8, 0, 0, declared};
}

// Room for libzip's and zlib's buffers and for freed memory that glibc keeps in its heap rather
// than returning it (up to its trim threshold, which grows to 32 MiB).
constexpr std::uint64_t SLACK = 32 * MIB;

struct BombCase {
  std::string name;
  std::string entry;
  std::uint64_t limit;
  std::string manifest;
};

TEST(MemoryBounds, EntryInflatingToGigabytesStopsAtItsLimit) {
  const std::vector<BombCase> cases = {
      {"manifest", "manifest.json", pelu::pack::MANIFEST_MAX_BYTES, MINIMAL_MANIFEST},
      {"idle-sheet", "sprites/idle.png", SHEET_MAX_BYTES, MINIMAL_MANIFEST},
      {"optional-sheet", "sprites/walking.png", SHEET_MAX_BYTES, MINIMAL_MANIFEST},
      {"action-sheet", "sprites/actions/a0.png", ACTION_SHEET_MAX_BYTES, manifest_with_actions(1)},
  };
  const std::uint64_t baseline = baseline_rss();
  for (const BombCase& c : cases) {
    const PackFile file(c.name, [&] {
      std::vector<ZipEntry> entries = {stored_entry("manifest.json", c.manifest),
                                       stored_entry("sprites/idle.png", png_sheet(24))};
      std::erase_if(entries, [&](const ZipEntry& e) { return e.name == c.entry; });
      entries.push_back(inflation_bomb(c.entry, 1000));
      return entries;
    });
    for (const Command command : COMMANDS) {
      const ChildRun run = load_in_child(file, command);
      EXPECT_EQ(run.output, "檔案超過允許大小：" + c.entry) << c.name << " through " << name_of(command);
      // Data past the declared size grows the buffer, and a growth copies: both buffers are briefly
      // resident, so the bound is twice the limit, whatever the entry would inflate to.
      report(name_of(command) + ": 4 GiB inflation of " + c.entry, run, baseline, baseline + 2 * (c.limit + 1) + SLACK);
    }
  }
}

// Sheets that decode, as pack.open wants them, of the largest sizes allowed.
std::vector<ZipEntry> maximal_pack(int action_count) {
  const ZipEntry state = deflated_entry("", blank_png_sheet(SHEET_MAX_BYTES));
  const ZipEntry action = deflated_entry("", blank_png_sheet(ACTION_SHEET_MAX_BYTES));
  std::vector<ZipEntry> entries = {stored_entry("manifest.json", manifest_with_actions(action_count))};
  for (const char* name : {"idle", "sleeping", "walking", "dragging"})
    entries.push_back(renamed(state, std::string("sprites/") + name + ".png"));
  for (int i = 0; i < action_count; ++i) entries.push_back(renamed(action, "sprites/actions/" + action_id(i) + ".png"));
  return entries;
}

constexpr std::uint64_t base64_size(std::uint64_t bytes) { return (bytes + 2) / 3 * 4; }

// The four state sheets and four action sheets at their limits, as base64.
constexpr std::uint64_t MAXIMAL_BASE64 = 4 * base64_size(SHEET_MAX_BYTES) + 4 * base64_size(ACTION_SHEET_MAX_BYTES);

// While the reply is written, the sheet being copied into it is also still in the pack.
constexpr std::uint64_t ONE_SHEET = base64_size(SHEET_MAX_BYTES);

TEST(MemoryBounds, MaximalPackPeaksBelowReplyPlusOneSheet) {
  const std::uint64_t baseline = baseline_rss();
  const PackFile file("maximal", [] { return maximal_pack(4); });
  const ChildRun run = load_in_child(file, Command::load_pack_from_path);
  ASSERT_TRUE(run.output.starts_with("reply:")) << run.output;
  EXPECT_GT(reply_size(run), MAXIMAL_BASE64);
  report("four 32 MiB states and four 16 MiB actions, reply " + std::to_string(reply_size(run) / MIB) + " MiB", run,
         baseline, baseline + reply_size(run) + ONE_SHEET + SLACK);
}

// The four state sheets and four action sheets at their limits, as the archive holds them.
constexpr std::uint64_t MAXIMAL_SHEETS = 4 * SHEET_MAX_BYTES + 4 * ACTION_SHEET_MAX_BYTES;

// The store keeps the sheets of the last two packs it handed out; a third load holds its own while
// it runs, and publishing it lets the oldest go, so repeated opens stay at three packs' sheets.
TEST(MemoryBounds, PackOpenKeepsTwoPacksSheetsAndLoadsAThird) {
  const std::uint64_t baseline = baseline_rss();
  const PackFile file("maximal-open", [] { return maximal_pack(4); });
  for (const int opens : {1, 5}) {
    const ChildRun run = load_in_child(file, Command::pack_open, opens);
    ASSERT_EQ(reply_size(run), MAXIMAL_SHEETS) << run.output;
    const std::uint64_t kept = std::min(opens, 3) * MAXIMAL_SHEETS;
    report("pack.open of four 32 MiB states and four 16 MiB actions, " + std::to_string(opens) + " times", run,
           baseline, baseline + kept + SHEET_MAX_BYTES + SLACK);
  }
}

TEST(MemoryBounds, TwentyMaximalActionsFailOnTheTotalWithinTheSameBound) {
  const std::uint64_t baseline = baseline_rss();
  const PackFile file("twenty-actions", [] { return maximal_pack(20); });
  for (const Command command : COMMANDS) {
    const ChildRun run = load_in_child(file, command);
    EXPECT_EQ(run.output, "自訂動作圖片總大小超過 64 MiB") << name_of(command);
    report(name_of(command) + ": four 32 MiB states and twenty 16 MiB actions", run, baseline,
           baseline + MAXIMAL_BASE64 + ONE_SHEET + SLACK);
  }
}

struct HugeCase {
  std::string name;
  std::function<std::vector<ZipEntry>()> entries;
  std::string answer;
};

std::vector<ZipEntry> many_entries(std::vector<ZipEntry> pack) {
  for (int i = 0; i < 100'000; ++i) pack.push_back(stored_entry("junk/" + std::to_string(i) + ".txt", ""));
  return pack;
}

ZipEntry declaring(ZipEntry entry, std::uint64_t declared) {
  entry.uncompressed_size = declared;
  return entry;
}

TEST(MemoryBounds, HugeDirectoriesAndDeclaredSizesAnswerInSmallMemory) {
  const std::vector<HugeCase> cases = {
      {"100000-entries-no-manifest", [] { return many_entries({}); }, "角色包缺少必要檔案：manifest.json"},
      {"100000-entries-valid-pack",
       [] {
         return many_entries(
             {stored_entry("manifest.json", MINIMAL_MANIFEST), stored_entry("sprites/idle.png", blank_png_sheet())});
       },
       "reply:"},
      {"4GiB-declared-idle-sheet",
       [] {
         return std::vector{stored_entry("manifest.json", MINIMAL_MANIFEST),
                            declaring(stored_entry("sprites/idle.png", png_sheet(24)), 4 * GIB)};
       },
       "檔案超過允許大小：sprites/idle.png"},
      {"4GiB-declared-manifest",
       [] { return std::vector{declaring(stored_entry("manifest.json", MINIMAL_MANIFEST), 4 * GIB - 2)}; },
       "檔案超過允許大小：manifest.json"},
  };
  const std::uint64_t baseline = baseline_rss();
  for (const HugeCase& c : cases) {
    const PackFile file(c.name, c.entries);
    for (const Command command : COMMANDS) {
      const ChildRun run = load_in_child(file, command);
      EXPECT_TRUE(run.output.starts_with(c.answer)) << c.name << " through " << name_of(command) << ": " << run.output;
      report(name_of(command) + ": " + c.name, run, baseline, baseline + 2 * SLACK);
    }
  }
}

}  // namespace
