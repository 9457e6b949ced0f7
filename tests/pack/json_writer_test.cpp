/*
 * Compares the JSON text of a LoadedPack with exact strings, then parses some of it back with
 * nlohmann::json as an independent check. The tests start from a minimal pack and fill in what
 * they need, so fields left alone show how absent sheets and default durations are written. Key
 * order, escaping and the allocated length are all pinned, so a change to the writer's layout has
 * to be made here too.
 */
#include "pack/json_writer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace pelu::pack {
namespace {

// Leaves the optional sheets, durations and actions at their defaults, which the second
// expectation below spells out as null, 3000, 5000, 1200, 1200 and an empty list.
LoadedPack named(std::string display_name) {
  LoadedPack pack;
  pack.package_name = "pelu";
  pack.display_name = std::move(display_name);
  pack.idle = "iVBO";
  return pack;
}

TEST(LoadedPackJson, WritesTheRecordInOrderWithNullForAbsentSheets) {
  LoadedPack pack = named("Pelu");
  pack.walking = "AAAA";
  // The dragging value is the largest 64-bit unsigned number. Passing through a double would round
  // it, so its digits show that integers are written as integers.
  pack.durations_ms = {.idle = 250, .sleeping = 60000, .walking = 1200, .dragging = 18446744073709551615u};
  pack.custom_actions.push_back({"wave", "揮手", "one-shot", 800, "QUJD"});
  pack.custom_actions.push_back({"dance", "跳舞", "loop", 60000, "REVG"});
  EXPECT_EQ(loaded_pack_json(std::move(pack)),
            R"({"package_name":"pelu","display_name":"Pelu","idle":"iVBO","sleeping":null,"walking":"AAAA",)"
            R"("dragging":null,"durations_ms":{"idle":250,"sleeping":60000,"walking":1200,)"
            R"("dragging":18446744073709551615},"custom_actions":[{"id":"wave","display_name":"揮手",)"
            R"("playback":"one-shot","duration_ms":800,"sprite":"QUJD"},{"id":"dance","display_name":"跳舞",)"
            R"("playback":"loop","duration_ms":60000,"sprite":"REVG"}]})");
  EXPECT_EQ(loaded_pack_json(named("x")),
            R"({"package_name":"pelu","display_name":"x","idle":"iVBO","sleeping":null,"walking":null,)"
            R"("dragging":null,"durations_ms":{"idle":3000,"sleeping":5000,"walking":1200,"dragging":1200},)"
            R"("custom_actions":[]})");
}

TEST(LoadedPackJson, EscapesTextsByTheJsonRules) {
  struct Case {
    const char* name;
    std::string text;
    std::string written;
  };
  // The control character row gives its length, 3, because its first character is NUL and a plain
  // literal would end there.
  const Case cases[] = {
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"short forms", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other control characters", std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"slash and delete pass", "a/b\x7f", "\"a/b\x7f\""},
      {"UTF-8 passes", "揮手 \u2028 \U0001F431", "\"揮手 \u2028 \U0001F431\""},
  };
  for (const auto& c : cases) {
    const std::string json = loaded_pack_json(named(c.text));
    const std::string prefix = R"({"package_name":"pelu","display_name":)";
    ASSERT_TRUE(json.starts_with(prefix)) << c.name;
    // Compares just the written value after the fixed prefix; parsing the whole text then shows
    // that the escapes decode to the original.
    EXPECT_EQ(json.substr(prefix.size(), c.written.size()), c.written) << c.name;
    EXPECT_EQ(nlohmann::json::parse(json)["display_name"], c.text) << c.name;
  }
}

TEST(LoadedPackJson, ReservesTheExactLengthOnce) {
  // Mixes characters that grow by different amounts: a quote or newline becomes 2 characters, \x01
  // becomes 6, and the Chinese text keeps its length. The durations 7, 1234567 and 0 vary the
  // digit count.
  LoadedPack pack = named("a\"\n\x01 揮手");
  pack.sleeping = std::string(1000, 'A');
  pack.custom_actions.push_back({"wave\\", "\t", "loop", 7, std::string(333, 'B')});
  pack.custom_actions.push_back({"a", "b", "one-shot", 1234567, "C"});
  pack.custom_actions.push_back({"c", "d", "one-shot", 0, ""});
  // Iterates over copies, so each can be moved into the writer. The second pack has an empty name
  // and no actions, the shortest shape tried here.
  for (LoadedPack each : {pack, named("")}) {
    const std::string json = loaded_pack_json(std::move(each));
    EXPECT_EQ(json.capacity(), json.size());  // any miscount shows as a larger capacity
    EXPECT_TRUE(nlohmann::json::accept(json));
  }
}

}  // namespace
}  // namespace pelu::pack
