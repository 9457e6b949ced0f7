/*
 * Checks the conversion of a loaded pack into the value sent to the page by app::pack_value. One
 * test compares its content with the JSON writer's text, with and without the optional sheets. The
 * other follows the sheets' character buffers by address to show that they are moved all the way
 * through.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pack_value.hpp"
#include "pack/json_writer.hpp"
#include "value_json.hpp"

namespace pelu {
namespace {

// With false, the sleeping, walking and dragging sheets stay unset, so both forms have to treat
// absent sheets alike.
pack::LoadedPack sample_pack(bool with_optional_sheets) {
  pack::LoadedPack pack;
  pack.package_name = "pelu-cat";
  // The outer spaces, quotes and non-ASCII letters would show a form that trims or escapes
  // wrongly.
  pack.display_name = " 小貓 \"Pelu\" ";
  // Far longer than the buffer a std::string may keep inside itself, so a move hands over the heap
  // block and its address stays the same.
  pack.idle = std::string(4096, 'I');
  if (with_optional_sheets) {
    pack.sleeping = std::string(4096, 'S');
    pack.walking = std::string(4096, 'W');
    pack.dragging = std::string(4096, 'D');
  }
  pack.durations_ms = {3000, 250, 60000, 1200};
  pack.custom_actions.push_back({"wave", "揮手", "one-shot", 900, std::string(4096, 'A')});
  pack.custom_actions.push_back({"spin", "轉圈", "loop", 1200, std::string(4096, 'B')});
  return pack;
}

// The value the page gets must be the object the JSON text describes (key order is no part of it).
TEST(PackValue, MatchesTheCompactJsonForm) {
  for (bool optional_sheets : {true, false}) {
    const auto text = pack::loaded_pack_json(sample_pack(optional_sheets));
    const auto value = test::to_json(app::pack_value(sample_pack(optional_sheets)));
    // Both sides pass through the same parser, so that formatting and key order play no part.
    EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::parse(value.dump())) << optional_sheets;
  }
}

// A maximum pack carries 256 MiB of text: each sheet has to move into the reply, not be copied.
TEST(PackValue, MovesEverySheetText) {
  auto pack = sample_pack(true);
  // The addresses have to be taken before the move below empties the pack.
  const std::vector<const char*> buffers = {pack.idle.data(),
                                            pack.sleeping->data(),
                                            pack.walking->data(),
                                            pack.dragging->data(),
                                            pack.custom_actions[0].sprite.data(),
                                            pack.custom_actions[1].sprite.data()};
  const auto value = app::pack_value(std::move(pack));

  const auto& object = std::get<shell::Object>(value.data);
  auto text_of = [](const shell::Value* v) { return std::get<std::string>(v->data).data(); };
  const auto& actions = std::get<shell::Array>(shell::member(value, "custom_actions")->data);
  const std::vector<const char*> moved = {
      text_of(shell::member(value, "idle")),        text_of(shell::member(value, "sleeping")),
      text_of(shell::member(value, "walking")),     text_of(shell::member(value, "dragging")),
      text_of(shell::member(actions[0], "sprite")), text_of(shell::member(actions[1], "sprite"))};
  // Equal addresses mean the same buffers; a copied text would have a new address while its
  // original was still alive.
  EXPECT_EQ(moved, buffers);
  // The four sheets, the custom actions and three more members; an absent sheet is not part of
  // this case.
  EXPECT_EQ(object.size(), 8u);
}

}  // namespace
}  // namespace pelu
