#include "pack/json_writer.hpp"

#include <charconv>
#include <string_view>

namespace pelu::pack {
namespace {

constexpr char HEX[] = "0123456789abcdef";

std::size_t escaped_length(std::string_view text) {
  std::size_t length = 2;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') {
      length += 2;
    } else if (c < 0x20) {
      length += 6;
    } else {
      length += 1;
    }
  }
  return length;
}

std::size_t decimal_length(std::uint64_t value) {
  std::size_t length = 1;
  for (; value >= 10; value /= 10) ++length;
  return length;
}

// Sheets are base64 text, which never needs escaping.
std::size_t sheet_length(const std::optional<std::string>& sheet) { return sheet ? sheet->size() + 2 : 4; }

// Appends into a buffer reserved at the exact length, so no append reallocates.
struct Writer {
  std::string out;

  void raw(std::string_view text) { out.append(text); }

  void string(std::string_view text) {
    out.push_back('"');
    for (unsigned char c : text) {
      switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
          if (c < 0x20) {
            const char escape[] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0xF]};
            out.append(escape, sizeof escape);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
    }
    out.push_back('"');
  }

  void number(std::uint64_t value) {
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
  }

  // Releases the sheet's text once it is in the reply.
  void sheet(std::string& text) {
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    std::string().swap(text);
  }

  void sheet(std::optional<std::string>& text) {
    if (!text) return raw("null");
    sheet(*text);
    text.reset();
  }
};

constexpr std::string_view KEY_PACKAGE_NAME = "{\"package_name\":";
constexpr std::string_view KEY_DISPLAY_NAME = ",\"display_name\":";
constexpr std::string_view KEY_IDLE = ",\"idle\":";
constexpr std::string_view KEY_SLEEPING = ",\"sleeping\":";
constexpr std::string_view KEY_WALKING = ",\"walking\":";
constexpr std::string_view KEY_DRAGGING = ",\"dragging\":";
constexpr std::string_view KEY_DURATIONS_IDLE = ",\"durations_ms\":{\"idle\":";
constexpr std::string_view KEY_DURATIONS_SLEEPING = ",\"sleeping\":";
constexpr std::string_view KEY_DURATIONS_WALKING = ",\"walking\":";
constexpr std::string_view KEY_DURATIONS_DRAGGING = ",\"dragging\":";
constexpr std::string_view KEY_CUSTOM_ACTIONS = "},\"custom_actions\":[";
constexpr std::string_view END = "]}";
constexpr std::string_view KEY_ACTION_ID = "{\"id\":";
constexpr std::string_view KEY_ACTION_DISPLAY_NAME = ",\"display_name\":";
constexpr std::string_view KEY_ACTION_PLAYBACK = ",\"playback\":";
constexpr std::string_view KEY_ACTION_DURATION = ",\"duration_ms\":";
constexpr std::string_view KEY_ACTION_SPRITE = ",\"sprite\":";
constexpr std::string_view END_ACTION = "}";

std::size_t action_length(const CustomAction& action) {
  return KEY_ACTION_ID.size() + escaped_length(action.id) + KEY_ACTION_DISPLAY_NAME.size() +
         escaped_length(action.display_name) + KEY_ACTION_PLAYBACK.size() + escaped_length(action.playback) +
         KEY_ACTION_DURATION.size() + decimal_length(action.duration_ms) + KEY_ACTION_SPRITE.size() +
         action.sprite.size() + 2 + END_ACTION.size();
}

std::size_t json_length(const LoadedPack& pack) {
  std::size_t length = KEY_PACKAGE_NAME.size() + escaped_length(pack.package_name) + KEY_DISPLAY_NAME.size() +
                       escaped_length(pack.display_name) + KEY_IDLE.size() + pack.idle.size() + 2 +
                       KEY_SLEEPING.size() + sheet_length(pack.sleeping) + KEY_WALKING.size() +
                       sheet_length(pack.walking) + KEY_DRAGGING.size() + sheet_length(pack.dragging) +
                       KEY_DURATIONS_IDLE.size() + decimal_length(pack.durations_ms.idle) +
                       KEY_DURATIONS_SLEEPING.size() + decimal_length(pack.durations_ms.sleeping) +
                       KEY_DURATIONS_WALKING.size() + decimal_length(pack.durations_ms.walking) +
                       KEY_DURATIONS_DRAGGING.size() + decimal_length(pack.durations_ms.dragging) +
                       KEY_CUSTOM_ACTIONS.size() + END.size();
  for (const auto& action : pack.custom_actions) length += action_length(action);
  if (!pack.custom_actions.empty()) length += pack.custom_actions.size() - 1;
  return length;
}

}  // namespace

std::string loaded_pack_json(LoadedPack pack) {
  Writer w;
  w.out.reserve(json_length(pack));
  w.raw(KEY_PACKAGE_NAME);
  w.string(pack.package_name);
  w.raw(KEY_DISPLAY_NAME);
  w.string(pack.display_name);
  w.raw(KEY_IDLE);
  w.sheet(pack.idle);
  w.raw(KEY_SLEEPING);
  w.sheet(pack.sleeping);
  w.raw(KEY_WALKING);
  w.sheet(pack.walking);
  w.raw(KEY_DRAGGING);
  w.sheet(pack.dragging);
  w.raw(KEY_DURATIONS_IDLE);
  w.number(pack.durations_ms.idle);
  w.raw(KEY_DURATIONS_SLEEPING);
  w.number(pack.durations_ms.sleeping);
  w.raw(KEY_DURATIONS_WALKING);
  w.number(pack.durations_ms.walking);
  w.raw(KEY_DURATIONS_DRAGGING);
  w.number(pack.durations_ms.dragging);
  w.raw(KEY_CUSTOM_ACTIONS);
  for (std::size_t i = 0; i < pack.custom_actions.size(); ++i) {
    auto& action = pack.custom_actions[i];
    if (i > 0) w.raw(",");
    w.raw(KEY_ACTION_ID);
    w.string(action.id);
    w.raw(KEY_ACTION_DISPLAY_NAME);
    w.string(action.display_name);
    w.raw(KEY_ACTION_PLAYBACK);
    w.string(action.playback);
    w.raw(KEY_ACTION_DURATION);
    w.number(action.duration_ms);
    w.raw(KEY_ACTION_SPRITE);
    w.sheet(action.sprite);
    w.raw(END_ACTION);
  }
  w.raw(END);
  return std::move(w.out);
}

}  // namespace pelu::pack
