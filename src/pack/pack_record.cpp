/*
 * Feeds one LoadedPack to a PackWriter as balanced begin and end calls, in a fixed order that
 * every writer sees alike. A state without a sheet keeps its key and gets a null, so the shape
 * does not depend on which sheets the pack has.
 */
#include "pack/pack_record.hpp"

namespace pelu::pack {
namespace {

void optional_sheet(std::optional<std::string>& sheet, PackWriter& writer) {
  if (sheet)
    writer.sheet(*sheet);
  else
    writer.null();
}

}  // namespace

// The pack is not const because the writer may move its strings out; a caller should not count on
// them afterwards.
void write_pack_record(LoadedPack& pack, PackWriter& writer) {
  writer.begin_object();
  writer.key("package_name");
  writer.text(pack.package_name);
  writer.key("display_name");
  writer.text(pack.display_name);
  writer.key("idle");
  writer.sheet(pack.idle);
  writer.key("sleeping");
  optional_sheet(pack.sleeping, writer);
  writer.key("walking");
  optional_sheet(pack.walking, writer);
  writer.key("dragging");
  optional_sheet(pack.dragging, writer);
  writer.key("durations_ms");
  writer.begin_object();
  writer.key("idle");
  writer.number(pack.durations_ms.idle);
  writer.key("sleeping");
  writer.number(pack.durations_ms.sleeping);
  writer.key("walking");
  writer.number(pack.durations_ms.walking);
  writer.key("dragging");
  writer.number(pack.durations_ms.dragging);
  writer.end_object();
  writer.key("custom_actions");
  writer.begin_array();
  // Bound by reference so the writer receives the pack's own strings; with no actions the array is
  // still written, empty.
  for (CustomAction& action : pack.custom_actions) {
    writer.begin_object();
    writer.key("id");
    writer.text(action.id);
    writer.key("display_name");
    writer.text(action.display_name);
    writer.key("playback");
    writer.text(action.playback);
    writer.key("duration_ms");
    writer.number(action.duration_ms);
    writer.key("sprite");
    writer.sheet(action.sprite);
    writer.end_object();
  }
  writer.end_array();
  writer.end_object();
}

}  // namespace pelu::pack
