#include "pack/json_writer.hpp"

#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

#include "pack/pack_record.hpp"

namespace pelu::pack {
namespace {

constexpr char HEX[] = "0123456789abcdef";

// Writes the compact JSON text, or (`counting`) only adds up its length, so that the text can be
// reserved once at its exact size and no append reallocates.
class JsonText final : public PackWriter {
 public:
  explicit JsonText(bool counting) : counting_(counting) {}

  std::size_t length() const { return length_; }
  std::string take() { return std::move(out_); }
  void reserve(std::size_t size) { out_.reserve(size); }

  void begin_object() override { open('{'); }
  void end_object() override { close('}'); }
  void begin_array() override { open('['); }
  void end_array() override { close(']'); }

  void key(std::string_view name) override {
    separate();
    put('"');
    put(name);  // the walk's keys need no escaping
    put("\":");
    after_key_ = true;
  }

  void text(std::string& text) override {
    value();
    put('"');
    for (unsigned char c : text) escaped(c);
    put('"');
  }

  // Releases the sheet's text once it is in the reply.
  void sheet(std::string& base64) override {
    value();
    put('"');
    put(base64);
    put('"');
    if (!counting_) std::string().swap(base64);
  }

  void null() override {
    value();
    put("null");
  }

  void number(std::uint64_t number) override {
    value();
    char digits[20];
    put(std::string_view(digits, std::to_chars(digits, digits + sizeof digits, number).ptr));
  }

 private:
  void put(std::string_view text) {
    if (counting_)
      length_ += text.size();
    else
      out_.append(text);
  }
  void put(char c) { put(std::string_view(&c, 1)); }

  void escaped(unsigned char c) {
    switch (c) {
      case '"': return put("\\\"");
      case '\\': return put("\\\\");
      case '\b': return put("\\b");
      case '\f': return put("\\f");
      case '\n': return put("\\n");
      case '\r': return put("\\r");
      case '\t': return put("\\t");
      default:
        if (c < 0x20) {
          const char escape[] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0xF]};
          return put(std::string_view(escape, sizeof escape));
        }
        put(static_cast<char>(c));
    }
  }

  // A comma before every item of a container but its first.
  void separate() {
    if (first_.empty()) return;
    if (!first_.back()) put(',');
    first_.back() = false;
  }
  // Values after a key follow it; values in an array are items of their own.
  void value() {
    if (!std::exchange(after_key_, false)) separate();
  }
  void open(char bracket) {
    value();
    put(bracket);
    first_.push_back(true);
  }
  void close(char bracket) {
    first_.pop_back();
    put(bracket);
  }

  bool counting_;
  std::size_t length_ = 0;
  std::string out_;
  std::vector<bool> first_;
  bool after_key_ = false;
};

}  // namespace

std::string loaded_pack_json(LoadedPack pack) {
  JsonText counter(true);
  write_pack_record(pack, counter);
  JsonText writer(false);
  writer.reserve(counter.length());
  write_pack_record(pack, writer);
  return writer.take();
}

}  // namespace pelu::pack
