/*
 * Exercises `read_manifest` on JSON text held in memory, with tables of accepted and rejected
 * input. Each result goes through `render`, which flattens either outcome into one string, so a
 * success and an error can be compared with the same string check. The accepted cases fix which
 * values come back and what is ignored; the rejected ones fix the exact wording of the first fault
 * and its position. A last group feeds in very deep nesting. No state is shared between tests
 * beyond the constant opening text, so rows and tests can be added or reordered freely.
 */
#include "pack/manifest.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pelu::pack {
namespace {

using namespace std::string_literals;

// One text per outcome, so that a failure shows every field side by side.
std::string render(const std::expected<Manifest, std::string>& result) {
  // The prefix keeps the outcomes apart: a success always starts with `schema_version=`, so it can
  // never equal an expected error text.
  if (!result) return "error: " + result.error();
  std::ostringstream out;
  // A missing `display_name` and an empty one both print as nothing after the equals sign, so
  // these tests do not tell the two apart.
  out << "schema_version=" << result->schema_version << "\npackage_name=" << result->package_name
      << "\ndisplay_name=" << result->display_name;
  // The map iterates in key order, not in the order of the text: `{"idle":..., "jump":..., "":7}`
  // prints the empty key first, then `idle`, then `jump`. The actions below keep their array
  // order, so a reader that reordered them would fail.
  for (const auto& [state, ms] : result->loop_durations_ms) out << "\nloop " << state << "=" << ms;
  for (const ManifestCustomAction& action : result->custom_actions) {
    out << "\naction " << action.id << " | " << action.display_name << " | " << action.playback << " | "
        << action.duration_ms << " | " << action.sprite_path;
  }
  return out.str();
}

// Lines 1 to 3 of most faulty manifests, so the fault sits on line 4 from column 1.
const std::string HEAD = "{\n\"schema_version\": \"1.0\",\n\"package_name\": \"pelu\",\n";

// Fills `Manifest` by position, so the arguments must stay in the order in which the struct
// declares its members. The first three are all strings, and swapping two of them would still
// compile. The defaults stand for optional keys that the text leaves out.
Manifest manifest(std::string schema_version, std::string package_name, std::string display_name = "",
                  std::map<std::string, std::uint64_t> loop_durations_ms = {},
                  std::vector<ManifestCustomAction> custom_actions = {}) {
  return {std::move(schema_version), std::move(package_name), std::move(display_name), std::move(loop_durations_ms),
          std::move(custom_actions)};
}

// The expected result for any text that carries nothing beyond the two required keys, or whose
// other content is empty or ignored.
Manifest minimal() { return manifest("1.0", "pelu"); }

// One accepted text and the manifest it must produce. The name serves just to identify the row
// when it fails.
struct ReadCase {
  const char* name;
  std::string input;
  Manifest expected;
};

// Two rules on repeated keys meet here. An unknown key may occur twice, even with values of
// different types, because it is skipped. The keys inside `loop_durations_ms` are data, so the
// last one wins: `idle` given as 100 and then 0 ends up as 0. Key names match by exact case, which
// is why `Package_Name` with the value 7 counts as unknown and raises no type error.
TEST(ReadManifest, ReadsWellFormedManifests) {
  const std::vector<ReadCase> cases = {
      {"minimal", R"({"schema_version":"1.0","package_name":"pelu"})", minimal()},
      {"every key, tab and CRLF between tokens",
       "{\r\n\t\"schema_version\": \"1.2.3\",\r\n\t\"package_name\": \"pelu-cat_2\",\r\n"
       "\t\"display_name\": \" \\u76ae\\u5361 \\ud83d\\ude00 \",\r\n"
       "\t\"loop_durations_ms\": {\"idle\": 250, \"sleeping\": 60000},\r\n"
       "\t\"custom_actions\": [\r\n"
       "\t\t{\"id\": \"wave\", \"display_name\": \"揮手\", \"playback\": \"one-shot\", \"duration_ms\": 1200,"
       " \"sprite_path\": \"sprites/actions/wave.png\"},\r\n"
       "\t\t{\"sprite_path\": \"sprites/actions/dance.png\", \"duration_ms\": 2000, \"playback\": \"loop\","
       " \"display_name\": \"跳舞\", \"id\": \"dance\"}\r\n"
       "\t]\r\n}",
       manifest("1.2.3", "pelu-cat_2", " 皮卡 😀 ", {{"idle", 250}, {"sleeping", 60000}},
                {{"wave", "揮手", "one-shot", 1200, "sprites/actions/wave.png"},
                 {"dance", "跳舞", "loop", 2000, "sprites/actions/dance.png"}})},
      {"unknown keys with nested values at both levels, repeated and in other letter case",
       R"({"author": {"name": ["x", {"y": null}], "n": -1.5e3, "ok": true},
           "schema_version": "1.0", "author": [[], {}], "Package_Name": 7,
           "custom_actions": [{"id": "jump", "extra": [false, null, {"deep": [1, -0]}], "display_name": "跳",
                               "playback": "one-shot", "duration_ms": 800, "notes": "x", "notes": 1,
                               "sprite_path": "sprites/actions/jump.png"}],
           "package_name": "pelu", "zzz": null})",
       manifest("1.0", "pelu", "", {}, {{"jump", "跳", "one-shot", 800, "sprites/actions/jump.png"}})},
      {"loop_durations_ms keeps the last of a repeated key and every other key",
       R"({"schema_version":"1.0","package_name":"pelu",
           "loop_durations_ms":{"idle":100,"jump":5,"idle":0,"":7}})",
       manifest("1.0", "pelu", "", {{"", 7}, {"idle", 0}, {"jump", 5}})},
      {"integers from zero to the largest u64",
       R"({"schema_version":"1.0","package_name":"pelu","loop_durations_ms":{"idle":18446744073709551615},
           "custom_actions":[{"id":"a","display_name":"b","playback":"loop","duration_ms":0,"sprite_path":"c"}]})",
       manifest("1.0", "pelu", "", {{"idle", 18446744073709551615u}}, {{"a", "b", "loop", 0, "c"}})},
      {"empty containers",
       R"({"schema_version":"1.0","package_name":"pelu","loop_durations_ms":{},"custom_actions":[]})", minimal()},
      {"field contents are not judged here",
       R"({"schema_version":"2.0","package_name":"Not Valid!","display_name":"",
           "custom_actions":[{"id":"","display_name":"","playback":"","duration_ms":99999,"sprite_path":""}]})",
       manifest("2.0", "Not Valid!", "", {}, {{"", "", "", 99999, ""}})},
      {"white space after the object", "{\"schema_version\":\"1.0\",\"package_name\":\"pelu\"} \t\r\n\n", minimal()},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected manifest converts implicitly to a successful `std::expected`, so both sides
    // pass through the same `render`.
    EXPECT_EQ(render(read_manifest(c.input)), render(c.expected));
  }
}

// One rejected text and the message it must give, without the `error: ` prefix that the loop adds.
// The input is a `std::string` because some rows contain a NUL byte: those literals need the `s`
// suffix, as a plain literal would be cut at the NUL and the row would then test a valid manifest.
struct FaultCase {
  const char* name;
  std::string input;
  std::string message;
};

// Reading stops at the first fault in text order. A null `duration_ms` is therefore reported even
// though the same action also lacks its other keys, and missing keys come up only once the closing
// brace is reached.
TEST(ReadManifest, NamesTheFirstFaultWithLineAndColumn) {
  // Positions start at 1 and point at the last byte of the offending token. After `HEAD`, the key
  // `"package_name"` fills columns 1 to 14, so its repetition is reported at column 14; a null
  // starting at column 31 is reported at 34. An array or object of the wrong kind is reported at
  // its opening bracket, a missing key at the closing brace, and an early end of text one column
  // past the last byte. A number is recognised only by what follows it, yet its position must
  // still be that of its last digit, as in the row where `-5` stands before a line break. When
  // several keys are missing, the first in the order `schema_version`, `package_name` or, in an
  // action, `id` is named. A literal such as `"a\xFF" "b"` is split because a hex escape would
  // otherwise swallow the `b`.
  const std::vector<FaultCase> cases = {
      // Repeated and missing keys.
      {"manifest key repeated", HEAD + "\"package_name\": \"b\"\n}",
       "duplicate field `package_name` at line 4 column 14"},
      {"action key repeated", HEAD + "\"custom_actions\": [{\"id\": \"a\", \"id\": \"b\"}]\n}",
       "duplicate field `id` at line 4 column 35"},
      {"optional key repeated", HEAD + "\"custom_actions\": [],\n\"custom_actions\": []}",
       "duplicate field `custom_actions` at line 5 column 16"},
      {"empty object", "{}", "missing field `schema_version` at line 1 column 2"},
      {"package_name missing", "{\"schema_version\": \"1.0\"\n}", "missing field `package_name` at line 2 column 1"},
      {"action key missing",
       HEAD + "\"custom_actions\": [{\"id\": \"a\", \"display_name\": \"b\", \"playback\": \"loop\", \"sprite_path\": "
              "\"c\"}]}",
       "missing field `duration_ms` at line 4 column 91"},
      {"action keys all missing", HEAD + "\"custom_actions\": [\n{}]}", "missing field `id` at line 5 column 2"},

      // null for each kind of known key.
      {"null string", "{\n\"schema_version\": null}", "invalid type: null, expected a string at line 2 column 22"},
      {"null optional string", HEAD + "\"display_name\": null}",
       "invalid type: null, expected a string at line 4 column 20"},
      {"null object", HEAD + "\"loop_durations_ms\": null}",
       "invalid type: null, expected an object at line 4 column 25"},
      {"null array", HEAD + "\"custom_actions\": null}", "invalid type: null, expected an array at line 4 column 22"},
      {"null duration value", HEAD + "\"loop_durations_ms\": {\"idle\": null}}",
       "invalid type: null, expected u64 at line 4 column 34"},
      {"null action integer", HEAD + "\"custom_actions\": [{\"duration_ms\": null}]}",
       "invalid type: null, expected u64 at line 4 column 39"},
      {"null action string", HEAD + "\"custom_actions\": [{\"sprite_path\": null}]}",
       "invalid type: null, expected a string at line 4 column 39"},

      // Integer forms; the value starts at line 4 column 31.
      {"one past the largest u64", HEAD + "\"loop_durations_ms\": {\"idle\": 18446744073709551616}}",
       "invalid value: integer `18446744073709551616` out of range, expected u64 at line 4 column 50"},
      {"negative", HEAD + "\"loop_durations_ms\": {\"idle\": -1}}",
       "invalid type: integer `-1`, expected u64 at line 4 column 32"},
      {"negative zero", HEAD + "\"loop_durations_ms\": {\"idle\": -0}}",
       "invalid type: integer `-0`, expected u64 at line 4 column 32"},
      {"negative beyond i64", HEAD + "\"loop_durations_ms\": {\"idle\": -99999999999999999999}}",
       "invalid type: integer `-99999999999999999999`, expected u64 at line 4 column 51"},
      {"fraction", HEAD + "\"loop_durations_ms\": {\"idle\": 1.0}}",
       "invalid type: floating point `1.0`, expected u64 at line 4 column 33"},
      {"exponent", HEAD + "\"loop_durations_ms\": {\"idle\": 1e3}}",
       "invalid type: floating point `1e3`, expected u64 at line 4 column 33"},
      {"exponent beyond double", HEAD + "\"loop_durations_ms\": {\"idle\": 1e999}}",
       "number `1e999` out of range at line 4 column 35"},
      {"string", HEAD + "\"loop_durations_ms\": {\"idle\": \"5\"}}",
       "invalid type: string, expected u64 at line 4 column 33"},
      {"boolean", HEAD + "\"loop_durations_ms\": {\"idle\": true}}",
       "invalid type: boolean `true`, expected u64 at line 4 column 34"},
      {"action duration negative", HEAD + "\"custom_actions\": [{\"duration_ms\": -5}]}",
       "invalid type: integer `-5`, expected u64 at line 4 column 37"},
      {"number before a line break", HEAD + "\"loop_durations_ms\": {\"idle\":\n-5\n}}",
       "invalid type: integer `-5`, expected u64 at line 5 column 2"},
      {"number where the text ends", "{\"schema_version\": 5",
       "invalid type: integer `5`, expected a string at line 1 column 20"},

      // Containers of the wrong kind.
      {"top-level array", "[]", "invalid type: array, expected an object at line 1 column 1"},
      {"top-level string", " \"x\"", "invalid type: string, expected an object at line 1 column 4"},
      {"string field holds an array", "{\n\"schema_version\": [\"1.0\"]}",
       "invalid type: array, expected a string at line 2 column 19"},
      {"action not an object", HEAD + "\"custom_actions\": [\"wave\"]}",
       "invalid type: string, expected an object at line 4 column 25"},
      {"action is an array", HEAD + "\"custom_actions\": [[]]}",
       "invalid type: array, expected an object at line 4 column 20"},
      {"custom_actions not an array", HEAD + "\"custom_actions\": {}}",
       "invalid type: object, expected an array at line 4 column 19"},
      {"loop_durations_ms not an object", HEAD + "\"loop_durations_ms\": [1]}",
       "invalid type: array, expected an object at line 4 column 22"},
      {"duration value is an object", HEAD + "\"loop_durations_ms\": {\"idle\": {}}}",
       "invalid type: object, expected u64 at line 4 column 31"},

      // The text around the object.
      {"byte-order mark", "\xEF\xBB\xBF{\"schema_version\":\"1.0\",\"package_name\":\"pelu\"}",
       "unexpected byte-order mark at line 1 column 1"},
      {"byte-order mark after a space", " \xEF\xBB\xBF{}",
       "syntax error while parsing value - invalid literal at line 1 column 2"},
      {"empty text", "",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column "
       "1"},
      {"only white space", " \n",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 2 column "
       "1"},
      {"trailing garbage", "{\"schema_version\": \"1.0\", \"package_name\": \"a\"} x",
       "syntax error while parsing value - invalid literal; expected end of input at line 1 column 48"},
      {"second object", "{\"schema_version\": \"1.0\", \"package_name\": \"a\"}\n{}",
       "syntax error while parsing value - unexpected '{'; expected end of input at line 2 column 1"},
      {"trailing NUL byte", "{\"schema_version\": \"1.0\", \"package_name\": \"a\"}\0"s,
       "unexpected NUL byte after the object at line 1 column 47"},
      {"NUL byte after white space, then garbage", "{\"schema_version\": \"1.0\", \"package_name\": \"a\"}\n\0x"s,
       "unexpected NUL byte after the object at line 2 column 1"},
      {"object not closed", HEAD,
       "syntax error while parsing object key - unexpected end of input; expected string literal at line 4 column 1"},

      // Only space, tab, LF and CR separate tokens.
      {"no-break space between tokens", "{\"schema_version\":\xC2\xA0\"1.0\"}",
       "syntax error while parsing value - invalid literal at line 1 column 19"},
      {"form feed between tokens", "{\f\"schema_version\": \"1.0\"}",
       "syntax error while parsing object key - invalid literal; expected string literal at line 1 column 2"},
      {"comment", "{/* c */\"schema_version\": \"1.0\"}",
       "syntax error while parsing object key - invalid literal; expected string literal at line 1 column 2"},

      // Strings; the description never repeats the bytes it choked on.
      {"invalid UTF-8 in a value",
       HEAD + "\"display_name\": \"a\xFF"
              "b\"}",
       "syntax error while parsing value - invalid string: ill-formed UTF-8 byte at line 4 column 19"},
      {"truncated UTF-8 sequence in an ignored key", HEAD + "\"\xC3(\": 1}",
       "syntax error while parsing object key - invalid string: ill-formed UTF-8 byte; expected string literal at line "
       "4 column 3"},
      {"surrogate encoded as UTF-8", HEAD + "\"display_name\": \"\xED\xA0\x80\"}",
       "syntax error while parsing value - invalid string: ill-formed UTF-8 byte at line 4 column 19"},
      {"lone surrogate escape", HEAD + "\"display_name\": \"\\ud800\"}",
       "syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF "
       "at line 4 column 24"},
      {"bad escape", HEAD + "\"display_name\": \"\\x\"}",
       "syntax error while parsing value - invalid string: forbidden character after backslash at line 4 column 19"},
      {"raw control character", HEAD + "\"display_name\": \"a\tb\"}",
       "syntax error while parsing value - invalid string: control character U+0009 (HT) must be escaped to \\u0009 or "
       "\\t at line 4 column 19"},
      {"malformed ignored value", HEAD + "\"extra\": [1, 2,]}",
       "syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal at line 4 column 16"},

      // Columns count bytes; a CR before the LF belongs to the line it ends.
      {"multi-byte characters before the fault", "{\n\"display_name\": \"皮\", \"schema_version\": null}",
       "invalid type: null, expected a string at line 2 column 45"},
      {"CRLF line ends", "{\r\n\"schema_version\": \"1.0\",\r\n\"package_name\": null\r\n}",
       "invalid type: null, expected a string at line 3 column 20"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole message is compared, so a change of wording in the parser's descriptions fails
    // here as surely as a wrong column.
    EXPECT_EQ(render(read_manifest(c.input)), "error: " + c.message);
  }
}

// Builds a valid JSON value of `depth` levels that alternate between arrays and objects, with a 0
// in the middle. A depth of 2 gives `[{"k":0}]`, and a depth of 0 gives a bare `0`.
std::string nested(std::size_t depth) {
  std::string open;
  std::string close;
  for (std::size_t level = 0; level < depth; ++level) {
    // Even levels are arrays and odd ones objects, so the skipping of both kinds is exercised in
    // one value.
    open += level % 2 == 0 ? "[" : "{\"k\":";
    close += level % 2 == 0 ? "]" : "}";
  }
  // The closing brackets were collected from the outside in, but must be written from the inside
  // out. For depth 2, `close` holds `]}` and is reversed to `}]`. This works because each closer
  // is a single character.
  return open + "0" + std::string(close.rbegin(), close.rend());
}

// An ignored value may be nested to any depth used here without failing or disturbing the keys
// after it. A reader that recursed once per level could run out of stack on such input.
TEST(ReadManifest, SkipsDeeplyNestedIgnoredValues) {
  const std::string deep = nested(100'000);
  // The deep value comes before the required keys, so the reader must find its way back to the
  // right level to see them.
  const std::string in_manifest = "{\"x\": " + deep + ", \"schema_version\": \"1.0\", \"package_name\": \"pelu\"}";
  EXPECT_EQ(render(read_manifest(in_manifest)), render(minimal()));

  // The same value inside an action, where skipping starts two levels further down and must return
  // to the action's own keys.
  const std::string in_action =
      "{\"schema_version\": \"1.0\", \"package_name\": \"pelu\", \"custom_actions\": [{\"x\": " + deep +
      ", \"id\": \"a\", \"display_name\": \"b\", \"playback\": \"loop\"," +
      " \"duration_ms\": 300, \"sprite_path\": \"c\"}]}";
  EXPECT_EQ(render(read_manifest(in_action)), render(manifest("1.0", "pelu", "", {}, {{"a", "b", "loop", 300, "c"}})));

  // Nesting that is never closed must end in an ordinary error too.
  const std::string unclosed = "{\"x\": " + std::string(100'000, '[');
  // The opening `{"x": ` takes 6 bytes and the brackets 100000, so the text ends at column 100006
  // and the missing input is reported at 100007.
  EXPECT_EQ(render(read_manifest(unclosed)),
            "error: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"
            " at line 1 column 100007");
}

}  // namespace
}  // namespace pelu::pack
