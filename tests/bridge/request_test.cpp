// What a page request becomes on the host side. Each message is built by a script in a context of the
// test's own, as WebKit builds its copy of the page's message in the host's context.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "shell/gtk/js_value.hpp"

namespace pelu::shell::gtk {
namespace {

// Owns one JavaScriptCore context for a whole test, so the messages of a table are evaluated one
// after another in the same context.
struct Context {
  JSCContext* context = jsc_context_new();
  ~Context() { g_object_unref(context); }

  PageRequest read(const std::string& script) {
    JSCValue* message = jsc_context_evaluate(context, script.c_str(), -1);
    // A script that throws would otherwise pass its leftover result on and look like a fault in
    // reading; the script's text is printed to tell the two apart.
    EXPECT_FALSE(jsc_context_get_exception(context)) << script;
    PageRequest request = read_request(message);
    // The message is released before the caller looks at the request, so the request must hold its
    // own copies of strings and values.
    g_object_unref(message);
    return request;
  }
};

// A missing member and one of another kind both give the marker, so tests can compare text without
// first checking for null.
std::string text_of(const Value* value) {
  const auto* text = value ? std::get_if<std::string>(&value->data) : nullptr;
  return text ? *text : "<not a string>";
}

TEST(PageRequest, StringsArriveWholeOrNotAtAll) {
  struct Case {
    const char* name;
    const char* message;
    std::string command;  // when read
    std::string path;     // args.path when read
    const char* refusal;  // or the failure text
  };
  const Case cases[] = {
      {"plain", R"(({cmd: "load_pack_from_path", args: {path: "/packs/小綠.zip"}}))", "load_pack_from_path",
       "/packs/小綠.zip", nullptr},
      {"a surrogate pair is one character", R"(({cmd: "load_pack_from_path", args: {path: "/p/\uD83D\uDC31.zip"}}))",
       "load_pack_from_path", "/p/\U0001F431.zip", nullptr},
      {"NUL bytes stay", R"(({cmd: "load_pack_from_path", args: {path: "/p.zip\u0000.txt"}}))", "load_pack_from_path",
       std::string("/p.zip\0.txt", 11), nullptr},
      {"unpaired high surrogate in the command", R"(({cmd: "window.set_size\uD800junk", args: {}}))", "", "",
       "未知的命令：window.set_size\uFFFDjunk"},
      {"unpaired low surrogate at the end of the command", R"(({cmd: "window.label\uDC00", args: {}}))", "", "",
       "未知的命令：window.label\uFFFD"},
      {"unpaired surrogate in a path", R"(({cmd: "load_pack_from_path", args: {path: "/p.zip\uD800x"}}))", "", "",
       "命令 load_pack_from_path 的參數 path 無效：需要格式正確的 UTF-16 字串"},
      {"unpaired surrogate deep inside", R"(({cmd: "dialog.open", args: {filters: [{name: "a\uDFFF"}]}}))", "", "",
       "命令 dialog.open 的參數 filters 無效：需要格式正確的 UTF-16 字串"},
      {"unpaired surrogate in a key", R"(({cmd: "load_pack_from_path", args: {"path\uD800": "/p.zip"}}))", "", "",
       "命令 load_pack_from_path 的參數 path\uFFFD 無效：需要格式正確的 UTF-16 字串"},
      {"a key with a NUL is its own key", R"(({cmd: "load_pack_from_path", args: {"path\u0000x": "/p.zip"}}))",
       "load_pack_from_path", "<not a string>", nullptr},
  };
  Context js;
  for (const auto& c : cases) {
    const PageRequest request = js.read(c.message);
    if (c.refusal) {
      // An accepted request shows up as "<read>" in the failure text, where dereferencing an empty
      // optional would be undefined.
      EXPECT_EQ(request.refusal.value_or("<read>"), c.refusal) << c.name;
    } else {
      // The streamed text is evaluated only when the expectation fails, that is, when there is a
      // refusal to dereference.
      EXPECT_FALSE(request.refusal) << c.name << ": " << *request.refusal;
      EXPECT_EQ(request.command, c.command) << c.name;
      EXPECT_EQ(text_of(member(request.args, "path")), c.path) << c.name;
    }
  }
}

// The largest request the page makes is a few hundred bytes; whatever is larger is refused before
// its bulk is read, however cheap it was for the page to make.
TEST(PageRequest, RequestsPastTheLimitsAreRefusedUnread) {
  // Must outlive the table below, which keeps pointers into this string.
  const std::string too_large = "命令 window.set_size 的參數超過大小上限";
  struct Case {
    const char* name;
    std::string args;
    const char* refusal;  // nullptr: read
  };
  // The refused rows cover length without content, raw bytes, many keys, one long string and
  // endless nesting: a walk of the object that holds itself would never finish without a limit.
  // The last two rows guard the other side, that a 4096-character string and a list of 200 numbers
  // still pass.
  const Case cases[] = {
      {"a sparse array of length 1e8", "(() => { const a = []; a.length = 1e8; return a; })()", too_large.c_str()},
      {"an array of 2^32 - 1 holes", "(() => { const a = []; a.length = 2 ** 32 - 1; return a; })()",
       too_large.c_str()},
      {"a typed array of 100 MB", "new Uint8Array(1e8)", too_large.c_str()},
      {"an object of 100,000 keys", "Object.fromEntries(Array.from({length: 1e5}, (_, i) => ['k' + i, i]))",
       too_large.c_str()},
      {"a 50 MiB string", "'x'.repeat(50 * 1024 * 1024)", too_large.c_str()},
      {"an object that holds itself", "(() => { const o = {}; o.self = o; return o; })()", too_large.c_str()},
      {"a path-sized string", "'/'.repeat(4096)", nullptr},
      {"a list of 200 numbers", "Array.from({length: 200}, (_, i) => i)", nullptr},
  };
  Context js;
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    // The payload travels as `extra` beside an ordinary width and height, so a refusal can only
    // come from it. When the request is read, `extra` must still be among the arguments.
    const PageRequest request =
        js.read("({cmd: 'window.set_size', args: {width: 1, height: 1, extra: " + c.args + "}})");
    // Covers building the value in the script as well as reading it, and appears only in the
    // failure text.
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (c.refusal) {
      EXPECT_EQ(request.refusal.value_or("<read>"), c.refusal) << c.name << " (" << seconds << " s)";
    } else {
      EXPECT_FALSE(request.refusal) << c.name;
      EXPECT_TRUE(member(request.args, "extra")) << c.name;
    }
  }
}

TEST(PageRequest, CommandNamesAreBounded) {
  Context js;
  const PageRequest request = js.read("({cmd: 'window.label' + 'x'.repeat(1e6), args: {}})");
  ASSERT_TRUE(request.refusal);
  // The name is cut to 64 characters before the ellipsis: the 12 of "window.label" and 52 of the
  // million x's.
  EXPECT_EQ(*request.refusal, "未知的命令：window.label" + std::string(64 - 12, 'x') + "\u2026");
}

TEST(PageRequest, ValuesKeepTheirKinds) {
  Context js;
  const PageRequest request =
      js.read("({cmd: 'x', args: {n: -2.5, b: true, z: null, u: undefined, list: [1, 'two', [3]], o: {k: 'v'}}})");
  ASSERT_FALSE(request.refusal);
  // std::get throws when the variant holds another kind, so these lines check the kind as well as
  // the value.
  EXPECT_EQ(std::get<double>(member(request.args, "n")->data), -2.5);
  EXPECT_EQ(std::get<bool>(member(request.args, "b")->data), true);
  EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(member(request.args, "z")->data));
  // Undefined has no kind of its own: the member is kept and holds null, just as `z` does.
  EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(member(request.args, "u")->data));
  const auto& list = std::get<Array>(member(request.args, "list")->data);
  // Asserted, not merely expected, because the next lines index into the list.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(std::get<std::string>(list[1].data), "two");
  EXPECT_EQ(std::get<Array>(list[2].data).size(), 1u);
  EXPECT_EQ(text_of(member(*member(request.args, "o"), "k")), "v");

  // Arguments that are no object are none; a message that is none has no command.
  EXPECT_TRUE(std::get<Object>(js.read("({cmd: 'x', args: [1, 2]})").args.data).empty());
  // Getting an Object here also proves that the string was replaced by an empty object and not
  // passed through.
  EXPECT_TRUE(std::get<Object>(js.read("({cmd: 'x', args: 'path'})").args.data).empty());
  EXPECT_EQ(js.read("'window.label'").command, "");
  // A command that is a number is not converted to "42"; it counts as absent.
  EXPECT_EQ(js.read("({cmd: 42})").command, "");
}

}  // namespace
}  // namespace pelu::shell::gtk
