// The one walk over a LoadedPack: its keys and values in the order of its JSON form, for the
// checker's JSON text and the host's reply value alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pack/format.hpp"

namespace pelu::pack {

// Receives the record piece by piece. Texts and sheets are handed over as the record's own strings,
// which a writer may take (the walk never reads them again).
class PackWriter {
 public:
  virtual ~PackWriter() = default;
  virtual void begin_object() = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  virtual void key(std::string_view name) = 0;
  virtual void text(std::string& text) = 0;
  // Base64 text, which never needs escaping.
  virtual void sheet(std::string& base64) = 0;
  virtual void null() = 0;
  virtual void number(std::uint64_t value) = 0;
};

void write_pack_record(LoadedPack& pack, PackWriter& writer);

}  // namespace pelu::pack
