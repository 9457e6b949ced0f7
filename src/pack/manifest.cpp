// The manifest is read from nlohmann's SAX events by a flat state machine: the known structure
// is at most three levels deep, and anything below an ignored key is skipped with a depth
// counter, so hostile nesting costs neither stack nor memory here.
#include "pack/manifest.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>
#include <utility>

namespace pelu::pack {
namespace {

using Json = nlohmann::json;

// How far the parser has read; shared by the iterator pair handed to it.
struct ReadMark {
  std::size_t consumed = 0;  // bytes handed to the parser
  bool reached_end = false;  // the parser asked for a byte past the last one
};

// A byte iterator that records reading progress. The parser compares against the end before
// every read, so an equal comparison means it has asked past the last byte.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(std::string_view text, std::size_t at, ReadMark* mark)
      : begin_(text.data()), at_(text.data() + at), mark_(mark) {}

  reference operator*() const { return *at_; }

  CountingIterator& operator++() {
    ++at_;
    mark_->consumed = std::max(mark_->consumed, static_cast<std::size_t>(at_ - begin_));
    return *this;
  }

  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }

  bool operator==(const CountingIterator& other) const {
    if (at_ != other.at_) return false;
    mark_->reached_end = true;
    return true;
  }

 private:
  const char* begin_;
  const char* at_;
  ReadMark* mark_;
};

// " at line L column C" for the byte at 1-based `offset`; an offset one past the text names the
// place right after its last byte.
std::string position_text(std::string_view text, std::size_t offset) {
  const std::size_t index = offset == 0 ? 0 : offset - 1;
  const std::string_view before = text.substr(0, std::min(index, text.size()));
  const auto line = 1 + std::ranges::count(before, '\n');
  const std::size_t last_newline = before.rfind('\n');
  const std::size_t column = last_newline == std::string_view::npos ? index + 1 : index - last_newline;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// nlohmann's own description without the bytes it last read: those may be invalid UTF-8 or a
// whole megabyte of string, and the description travels on to the page.
std::string parser_description(const Json::exception& fault, const std::string& last_read) {
  if (fault.id == 406) return "number `" + last_read + "` out of range";
  std::string what = fault.what();
  const std::size_t start = what.find(": ");
  if (start != std::string::npos) what.erase(0, start + 2);
  const std::string echo = "; last read: '" + last_read + "'";
  const std::size_t echo_at = what.find(echo);
  if (echo_at != std::string::npos) what.erase(echo_at, echo.size());
  return what;
}

enum class Expect { anything, string, u64, object, array };

std::string expected_text(Expect expect) {
  switch (expect) {
    case Expect::string: return "a string";
    case Expect::u64: return "u64";
    case Expect::object: return "an object";
    case Expect::array: return "an array";
    case Expect::anything: break;
  }
  return "any value";
}

constexpr std::array<std::string_view, 5> MANIFEST_KEYS = {"schema_version", "package_name", "display_name",
                                                           "loop_durations_ms", "custom_actions"};
constexpr std::array<Expect, 5> MANIFEST_KEY_TYPES = {Expect::string, Expect::string, Expect::string, Expect::object,
                                                      Expect::array};
constexpr std::array<bool, 5> MANIFEST_KEY_REQUIRED = {true, true, false, false, false};
enum ManifestKey : std::size_t { SCHEMA_VERSION, PACKAGE_NAME, DISPLAY_NAME, LOOP_DURATIONS, CUSTOM_ACTIONS };

constexpr std::array<std::string_view, 5> ACTION_KEYS = {"id", "display_name", "playback", "duration_ms",
                                                         "sprite_path"};
constexpr std::array<Expect, 5> ACTION_KEY_TYPES = {Expect::string, Expect::string, Expect::string, Expect::u64,
                                                    Expect::string};
enum ActionKey : std::size_t { ACTION_ID, ACTION_DISPLAY_NAME, ACTION_PLAYBACK, ACTION_DURATION, ACTION_SPRITE_PATH };

constexpr std::size_t UNKNOWN_KEY = 5;

std::size_t key_index(const std::array<std::string_view, 5>& keys, std::string_view key) {
  return static_cast<std::size_t>(std::ranges::find(keys, key) - keys.begin());
}

// A scalar event as the type checks see it.
struct Scalar {
  enum class Kind { null, boolean, integer, negative_integer, too_large_integer, floating, string };
  Kind kind;
  std::string text = {};  // the value as written, for messages; empty for null and strings
  std::uint64_t number = 0;
  std::string* string = nullptr;
};

std::string describe(const Scalar& value) {
  switch (value.kind) {
    case Scalar::Kind::null: return "null";
    case Scalar::Kind::boolean: return "boolean `" + value.text + "`";
    case Scalar::Kind::integer:
    case Scalar::Kind::negative_integer:
    case Scalar::Kind::too_large_integer: return "integer `" + value.text + "`";
    case Scalar::Kind::floating: return "floating point `" + value.text + "`";
    case Scalar::Kind::string: break;
  }
  return "string";
}

// Where the reader stands between two events.
enum class Where {
  document,        // before the top-level value
  manifest,        // in the manifest object, before a key or its end
  manifest_value,  // after a manifest key
  durations,       // in `loop_durations_ms`, before a key or its end
  duration_value,  // after a key of `loop_durations_ms`
  actions,         // in `custom_actions`, before an element or its end
  action,          // in an action object, before a key or its end
  action_value,    // after an action key
  skipping,        // inside an ignored value
  done,
};

class ManifestReader {
 public:
  ManifestReader(std::string_view text, const ReadMark& mark) : text_(text), mark_(mark) {}

  Manifest take() { return std::move(manifest_); }
  const std::string& error() const { return error_; }

  bool null() { return scalar({.kind = Scalar::Kind::null}); }

  bool boolean(bool value) { return scalar({.kind = Scalar::Kind::boolean, .text = value ? "true" : "false"}); }

  // Positive numbers arrive as unsigned, so a signed zero can only have been written "-0".
  bool number_integer(Json::number_integer_t value) {
    return scalar({.kind = Scalar::Kind::negative_integer, .text = value == 0 ? "-0" : std::to_string(value)});
  }

  bool number_unsigned(Json::number_unsigned_t value) {
    return scalar({.kind = Scalar::Kind::integer, .text = std::to_string(value), .number = value});
  }

  // Integers too large for the parser's integer types arrive here too; their text has no
  // fraction or exponent.
  bool number_float(Json::number_float_t, const Json::string_t& raw) {
    Scalar value{.kind = Scalar::Kind::floating, .text = raw};
    if (raw.find_first_of(".eE") == std::string::npos) {
      value.kind = raw.starts_with('-') ? Scalar::Kind::negative_integer : Scalar::Kind::too_large_integer;
    }
    return scalar(value);
  }

  bool string(Json::string_t& value) { return scalar({.kind = Scalar::Kind::string, .string = &value}); }

  // JSON text carries no binary values.
  bool binary(Json::binary_t&) { return true; }

  bool start_object(std::size_t) {
    if (where_ == Where::skipping) return descend();
    const Expect expect = expected();
    if (expect == Expect::anything) return start_skipping();
    if (expect != Expect::object) return fail_type("object", expect, mark_.consumed);
    switch (where_) {
      case Where::document: where_ = Where::manifest; break;
      case Where::manifest_value: where_ = Where::durations; break;
      default:
        manifest_.custom_actions.emplace_back();
        action_seen_ = {};
        where_ = Where::action;
        break;
    }
    return true;
  }

  bool start_array(std::size_t) {
    if (where_ == Where::skipping) return descend();
    const Expect expect = expected();
    if (expect == Expect::anything) return start_skipping();
    if (expect != Expect::array) return fail_type("array", expect, mark_.consumed);
    where_ = Where::actions;
    return true;
  }

  bool key(Json::string_t& key) {
    switch (where_) {
      case Where::manifest:
        pending_key_ = key_index(MANIFEST_KEYS, key);
        where_ = Where::manifest_value;
        return mark_seen(manifest_seen_, MANIFEST_KEYS);
      case Where::durations:
        pending_duration_ = std::move(key);
        where_ = Where::duration_value;
        return true;
      case Where::action:
        pending_key_ = key_index(ACTION_KEYS, key);
        where_ = Where::action_value;
        return mark_seen(action_seen_, ACTION_KEYS);
      default: return true;
    }
  }

  bool end_object() {
    switch (where_) {
      case Where::skipping: return ascend();
      case Where::manifest:
        where_ = Where::done;
        for (std::size_t i = 0; i < MANIFEST_KEYS.size(); ++i) {
          if (MANIFEST_KEY_REQUIRED[i] && !manifest_seen_[i]) return fail_missing(MANIFEST_KEYS[i]);
        }
        return true;
      case Where::durations: where_ = Where::manifest; return true;
      default:
        where_ = Where::actions;
        for (std::size_t i = 0; i < ACTION_KEYS.size(); ++i) {
          if (!action_seen_[i]) return fail_missing(ACTION_KEYS[i]);
        }
        return true;
    }
  }

  bool end_array() {
    if (where_ == Where::skipping) return ascend();
    where_ = Where::manifest;
    return true;
  }

  bool parse_error(std::size_t position, const std::string& last_read, const Json::exception& fault) {
    error_ = parser_description(fault, last_read) + position_text(text_, position);
    return false;
  }

 private:
  Expect expected() const {
    switch (where_) {
      case Where::document: return Expect::object;
      case Where::manifest_value:
        return pending_key_ == UNKNOWN_KEY ? Expect::anything : MANIFEST_KEY_TYPES[pending_key_];
      case Where::duration_value: return Expect::u64;
      case Where::actions: return Expect::object;
      case Where::action_value: return pending_key_ == UNKNOWN_KEY ? Expect::anything : ACTION_KEY_TYPES[pending_key_];
      default: return Expect::anything;
    }
  }

  // Where the reader returns once the value it is at is complete.
  Where after_value() const {
    switch (where_) {
      case Where::manifest_value: return Where::manifest;
      case Where::duration_value: return Where::durations;
      case Where::action_value: return Where::action;
      default: return where_;
    }
  }

  bool scalar(Scalar value) {
    if (where_ == Where::skipping) return true;
    const bool is_number =
        value.kind != Scalar::Kind::null && value.kind != Scalar::Kind::boolean && value.kind != Scalar::Kind::string;
    const std::size_t at = is_number ? number_end() : mark_.consumed;
    const Expect expect = expected();
    if (expect == Expect::string && value.kind == Scalar::Kind::string) {
      store_string(std::move(*value.string));
    } else if (expect == Expect::u64 && value.kind == Scalar::Kind::integer) {
      store_number(value.number);
    } else if (expect == Expect::u64 && value.kind == Scalar::Kind::too_large_integer) {
      return fail("invalid value: integer `" + value.text + "` out of range, expected u64", at);
    } else if (expect != Expect::anything) {
      return fail_type(describe(value), expect, at);
    }
    where_ = after_value();
    return true;
  }

  void store_string(std::string&& value) {
    if (where_ == Where::manifest_value) {
      switch (pending_key_) {
        case SCHEMA_VERSION: manifest_.schema_version = std::move(value); return;
        case PACKAGE_NAME: manifest_.package_name = std::move(value); return;
        default: manifest_.display_name = std::move(value); return;
      }
    }
    ManifestCustomAction& action = manifest_.custom_actions.back();
    switch (pending_key_) {
      case ACTION_ID: action.id = std::move(value); return;
      case ACTION_DISPLAY_NAME: action.display_name = std::move(value); return;
      case ACTION_PLAYBACK: action.playback = std::move(value); return;
      default: action.sprite_path = std::move(value); return;
    }
  }

  void store_number(std::uint64_t value) {
    if (where_ == Where::duration_value) {
      manifest_.loop_durations_ms.insert_or_assign(std::move(pending_duration_), value);
      return;
    }
    manifest_.custom_actions.back().duration_ms = value;
  }

  bool mark_seen(std::array<bool, 5>& seen, const std::array<std::string_view, 5>& keys) {
    if (pending_key_ == UNKNOWN_KEY) return true;
    if (seen[pending_key_]) return fail("duplicate field `" + std::string(keys[pending_key_]) + "`", mark_.consumed);
    seen[pending_key_] = true;
    return true;
  }

  bool start_skipping() {
    skip_return_ = after_value();
    skip_depth_ = 1;
    where_ = Where::skipping;
    return true;
  }

  bool descend() {
    ++skip_depth_;
    return true;
  }

  bool ascend() {
    if (--skip_depth_ == 0) where_ = skip_return_;
    return true;
  }

  // The parser reads one byte past a number before reporting it, unless the text ended there.
  std::size_t number_end() const { return mark_.reached_end ? mark_.consumed : mark_.consumed - 1; }

  bool fail_type(const std::string& found, Expect expect, std::size_t at) {
    return fail("invalid type: " + found + ", expected " + expected_text(expect), at);
  }

  bool fail_missing(std::string_view key) { return fail("missing field `" + std::string(key) + "`", mark_.consumed); }

  bool fail(const std::string& what, std::size_t at) {
    error_ = what + position_text(text_, at);
    return false;
  }

  std::string_view text_;
  const ReadMark& mark_;
  Manifest manifest_;
  std::string error_;
  Where where_ = Where::document;
  std::size_t pending_key_ = UNKNOWN_KEY;
  std::string pending_duration_;
  std::array<bool, 5> manifest_seen_{};
  std::array<bool, 5> action_seen_{};
  Where skip_return_ = Where::document;
  std::size_t skip_depth_ = 0;
};

}  // namespace

std::expected<Manifest, std::string> read_manifest(std::string_view json) {
  // nlohmann skips a byte-order mark without a word; the format forbids one.
  if (json.starts_with("\xEF\xBB\xBF")) return std::unexpected("unexpected byte-order mark" + position_text(json, 1));
  ReadMark mark;
  ManifestReader reader(json, mark);
  const CountingIterator first(json, 0, &mark);
  const CountingIterator last(json, json.size(), &mark);
  if (!Json::sax_parse(first, last, &reader, Json::input_format_t::json, /*strict=*/true)) {
    return std::unexpected(reader.error());
  }
  // nlohmann takes a NUL byte for the end of the text; whatever follows it must not pass.
  if (!mark.reached_end)
    return std::unexpected("unexpected NUL byte after the object" + position_text(json, mark.consumed));
  return reader.take();
}

}  // namespace pelu::pack
