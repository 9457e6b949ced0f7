/*
 * Turns a loaded pack into one nested reply value. pack_value hands write_pack_record a builder,
 * whose callbacks receive the record as a flat run of begins, ends, keys and scalars; a stack of
 * open containers gives that run its nesting. A container joins its parent only when it closes, so
 * the result is there to take once the outermost one has ended.
 */
#include "app/pack_value.hpp"

#include <utility>
#include <vector>

#include "pack/pack_record.hpp"

namespace pelu::app {
namespace {

// Builds the reply value as the record is walked; each text moves into it, none is copied.
class ValueBuilder final : public pack::PackWriter {
 public:
  shell::Value take() { return std::move(result_); }

  void begin_object() override { open(shell::Object{}); }
  void end_object() override { close(); }
  void begin_array() override { open(shell::Array{}); }
  void end_array() override { close(); }
  void key(std::string_view name) override { key_ = name; }
  void text(std::string& text) override { add(std::move(text)); }
  void sheet(std::string& base64) override { add(std::move(base64)); }
  void null() override { add(nullptr); }
  void number(std::uint64_t value) override { add(static_cast<double>(value)); }

 private:
  struct Open {
    shell::Value value;
    std::string key;  // under which the container goes into its parent
  };

  // The pending key is set aside with the container, because keys inside it overwrite key_.
  void open(shell::Value container) { open_.push_back({std::move(container), std::exchange(key_, {})}); }

  void close() {
    Open done = std::move(open_.back());
    open_.pop_back();
    // Brings back the key set aside at the opening, so that add files the container under it: key
    // a, begin_object, key b, a text, end_object gives {a: {b: text}}.
    key_ = std::move(done.key);
    add(std::move(done.value));
  }

  void add(shell::Value value) {
    if (open_.empty()) {
      result_ = std::move(value);
    } else if (auto* object = std::get_if<shell::Object>(&open_.back().value.data)) {
      object->emplace_back(std::exchange(key_, {}), std::move(value));
    } else {
      std::get<shell::Array>(open_.back().value.data).push_back(std::move(value));
    }
  }

  std::vector<Open> open_;
  std::string key_;
  shell::Value result_;
};

}  // namespace

shell::Value pack_value(pack::LoadedPack pack) {
  ValueBuilder builder;
  pack::write_pack_record(pack, builder);
  return builder.take();
}

}  // namespace pelu::app
