// The host's commands about files: where the shipped characters are, which files exist, and a pack
// made of a dropped animation by the maker, here a script that stands in for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/pack_maker.hpp"
#include "value_json.hpp"

namespace pelu {
namespace {

namespace fs = std::filesystem;
using shell::Array;
using shell::Object;
using shell::Value;

// Owns a new folder under the system's temporary directory and removes it with its contents on
// destruction, so tests share no files.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "pelu-maker-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer it is given, hence the writable string rather than a
    // literal.
    root_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// Creates the missing parent folders first, because an ofstream does not, and would fail silently
// here.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string read(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// Called as the host calls the maker: `-o OUT -- INPUT`. It writes its arguments, one a line, into OUT,
// or fails as the maker does, or never ends.
constexpr const char* FAKE_MAKER = R"(#!/bin/sh
case "$4" in
  *broken*) echo "pelupack-make: 警告：週期 10 ms 太短，改用 250 ms" >&2
            echo "pelupack-make: 無法讀取 GIF：檔案不完整" >&2; exit 1 ;;
  *silent*) exit 3 ;;
  *stuck*) exec sleep 30 ;;
esac
printf '%s\n' "$@" > "$2"
)";

// Sets up a folder with the script in the maker's place. The folder for made packs is named but
// not created, so the first making has to create it.
struct Maker {
  TempFolder folder;
  app::Places places;
  // The member folder is declared first and so exists by the time this body builds paths under it.
  Maker() {
    places.maker = folder.root() / "bin" / "pelupack-make";
    places.made_packs = folder.root() / "profile" / "packs";
    write(places.maker, FAKE_MAKER);
    // A file written through an ofstream gets no execute bit, and without one the script could not
    // be started.
    fs::permissions(places.maker, fs::perms::owner_all);
  }
  // Passes the input path as the command's only argument. The limit can be shortened so that a
  // maker that hangs does not hold up the test.
  shell::Reply make(const std::string& input, std::chrono::milliseconds limit = app::MAKER_TIME_LIMIT) const {
    return app::make_pack_reply(Object{{"path", Value(input)}}, places, limit);
  }
};

TEST(MakePack, RunsTheMakerWithAnArgumentVectorIntoANewFileNamedAfterTheInput) {
  Maker maker;
  // Quotes, a leading dash and a command substitution: a shell would act on each of them.
  const std::string input = (maker.folder.root() / "-my cat's $(touch pwned) `id`.gif").string();
  auto reply = maker.make(input);
  ASSERT_TRUE(reply) << reply.error();
  // The input's name is kept character for character and just its extension changes: ".gif"
  // becomes ".pelupack.zip".
  const fs::path out = maker.places.made_packs / "-my cat's $(touch pwned) `id`.pelupack.zip";
  EXPECT_EQ(std::get<std::string>(reply->data), out.string());
  // The script prints its arguments one a line, so this shows four of them in order: -o, the
  // output path, -- and the input. An input split at its spaces would take more lines.
  EXPECT_EQ(read(out), "-o\n" + out.string() + "\n--\n" + input + "\n");
  // A substitution that ran would create the file in its working directory, so both the test's own
  // directory and the temporary folder are checked.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(maker.folder.root() / "pwned"));
}

TEST(MakePack, ReplacesNoPackMadeBefore) {
  Maker maker;
  write(maker.places.made_packs / "cat.pelupack.zip", "made before");
  // A dangling link is no free name either: the maker would write through it.
  fs::create_symlink(maker.folder.root() / "elsewhere.zip", maker.places.made_packs / "cat-2.pelupack.zip");
  // The input need not exist, since the script never opens it. With cat taken by a file and cat-2
  // by a link, the next free name is cat-3.
  auto reply = maker.make("/pictures/cat.webp");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(std::get<std::string>(reply->data), (maker.places.made_packs / "cat-3.pelupack.zip").string());
  EXPECT_EQ(read(maker.places.made_packs / "cat.pelupack.zip"), "made before");
  // The link's target must still be missing, which shows that nothing was written through cat-2.
  EXPECT_FALSE(fs::exists(maker.folder.root() / "elsewhere.zip"));
}

TEST(MakePack, FailsWithWhatWentWrong) {
  Maker maker;
  app::Places missing = maker.places;
  missing.maker = maker.folder.root() / "no-such-maker";
  app::Places blocked = maker.places;
  // A regular file stands where a parent folder would have to be, so creating the packs folder
  // fails even for a privileged user.
  blocked.made_packs = maker.folder.root() / "a-file" / "packs";
  write(maker.folder.root() / "a-file", "");
  struct Case {
    const char* name;
    shell::Reply reply;
    std::string expected;  // the whole text, or its start when `prefix`
    // Set where the text goes on with a reason from the system, whose wording the test leaves
    // open.
    bool prefix = false;
  };
  // The replies are made while this table is built, so the makers run here one after another. The
  // stuck one is stopped after its 1000 ms, which the message gives as 1 second, not after the
  // script's 30.
  const Case cases[] = {
      {"the maker's messages, one a line, without its name", maker.make("/p/broken.gif"),
       "警告：週期 10 ms 太短，改用 250 ms\n無法讀取 GIF：檔案不完整"},
      {"a maker that fails and says nothing", maker.make("/p/silent.gif"), "pelupack-make 失敗（結束碼 3）"},
      {"a maker past its time", maker.make("/p/stuck.gif", std::chrono::milliseconds(1000)),
       "pelupack-make 超過 1 秒仍未完成，已停止"},
      {"no maker",
       app::make_pack_reply(Object{{"path", Value(std::string("/p/cat.gif"))}}, missing, app::MAKER_TIME_LIMIT),
       "無法執行 pelupack-make：", true},
      {"no folder for made packs",
       app::make_pack_reply(Object{{"path", Value(std::string("/p/cat.gif"))}}, blocked, app::MAKER_TIME_LIMIT),
       "無法建立資料夾 " + blocked.made_packs.string() + "：", true},
      {"no path", app::make_pack_reply(Object{}, maker.places, app::MAKER_TIME_LIMIT),
       "命令 pack.make 的參數 path 無效：需要字串"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.reply) << c.name;
    if (c.prefix)
      EXPECT_TRUE(c.reply.error().starts_with(c.expected)) << c.name << ": " << c.reply.error();
    else
      EXPECT_EQ(c.reply.error(), c.expected) << c.name;
  }
  // The script's failing branches end before it writes its output, so no pack may be left over.
  // The folder itself must exist, as is_empty throws for a missing path.
  EXPECT_TRUE(fs::is_empty(maker.places.made_packs));
}

TEST(PacksFolder, IsTheSharedFolderBesideTheExecutableWithItsLinksResolved) {
  TempFolder folder;
  const fs::path samples = folder.root() / "repository" / "samples";
  fs::create_directories(samples);
  const fs::path shared = folder.root() / "build" / "share" / "pelu-pet-player" / "packs";
  fs::create_directories(shared.parent_path());
  // The shared folder is itself a link, and the reply is expected to name the samples folder it
  // leads to.
  fs::create_directory_symlink(samples, shared);
  EXPECT_EQ(test::to_json(app::packs_folder({.shipped_packs = shared})), samples.string());
  EXPECT_EQ(test::to_json(app::packs_folder({.shipped_packs = folder.root() / "nowhere"})), nullptr);
  write(folder.root() / "a-file", "");
  // A path that exists but is a regular file gives null, just like a missing one.
  EXPECT_EQ(test::to_json(app::packs_folder({.shipped_packs = folder.root() / "a-file"})), nullptr);
}

TEST(FilesExist, SaysForEachPathWhetherItIsARegularFile) {
  TempFolder folder;
  const fs::path file = folder.root() / "pack.zip";
  write(file, "");
  fs::create_symlink(file, folder.root() / "link.zip");
  fs::create_symlink(folder.root() / "gone.zip", folder.root() / "dangling.zip");
  Array paths;
  // A file, a link to it, a link to nothing, nothing, a folder, and no path at all.
  for (const char* name : {"pack.zip", "link.zip", "dangling.zip", "gone.zip", ""})
    paths.emplace_back((folder.root() / name).string());
  // Differs from the empty name in the loop above, which yields the temporary folder itself; this
  // one is an empty path.
  paths.emplace_back(std::string(""));
  auto reply = app::files_exist_reply(Object{{"paths", paths}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(test::to_json(*reply), nlohmann::json::parse("[true, true, false, false, false, false]"));

  const std::string invalid = "命令 app.files_exist 的參數 paths 無效：需要至多 16 個字串的清單";
  // In turn: no paths member, a string instead of a list, a list with a number in it, and a list
  // of 17, one over the limit. The whole request is refused each time, with the same text.
  const Value refused[] = {Object{}, Object{{"paths", Value(std::string("/x.zip"))}},
                           Object{{"paths", Array{Value(std::string("/x.zip")), Value(3)}}},
                           Object{{"paths", Array(17, Value(std::string("/x.zip")))}}};
  for (const Value& args : refused) {
    auto answer = app::files_exist_reply(args);
    EXPECT_EQ(answer ? "" : answer.error(), invalid) << test::to_json(args).dump();
  }
}

// A making waits its turn on the loads' thread, like a load.
TEST(HostCommands, MakeAnswersInOrderWithTheLoads) {
  Maker maker;
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::string> order;
  // Records each answer under its label. It holds references to the test's locals, which therefore
  // have to outlive it.
  struct Target final : shell::Responder::Target {
    Target(std::string label, std::mutex& mutex, std::condition_variable& arrived, std::vector<std::string>& order)
        : label(std::move(label)), mutex(mutex), arrived(arrived), order(order) {}
    void deliver(shell::Reply reply) override {
      // Answers may be delivered on another thread than the one waiting below, so the list is
      // changed under the mutex.
      const std::scoped_lock lock(mutex);
      order.push_back(label + (reply ? "" : " failed"));
      arrived.notify_all();
    }
    std::string label;
    std::mutex& mutex;
    std::condition_variable& arrived;
    std::vector<std::string>& order;
  };
  auto responder = [&](std::string label) {
    return shell::Responder(std::make_shared<Target>(std::move(label), mutex, arrived, order));
  };
  // Declared after the mutex, the condition and the list, so it is destroyed before them.
  app::HostCommands commands(maker.places);
  using enum bridge::HostCommand;
  // Both commands are bound to fail, which is enough here: starting a script takes longer than
  // finding a file missing, so an open that did not wait would tend to answer first.
  commands.dispatch("pet", pack_make, Object{{"path", Value(std::string("/p/broken.gif"))}}, responder("make"));
  commands.dispatch("pet", pack_open, Object{{"path", Value(std::string("/nowhere.zip"))}}, responder("open"));
  std::unique_lock lock(mutex);
  // The predicate covers answers that came before the wait began as well as spurious wakeups. The
  // 20 seconds just bound a hang.
  ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(20), [&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::string>{"make failed", "open failed"}));
}

}  // namespace
}  // namespace pelu
