/*
 * Turns a source's sheets into archive entries and puts the finished archive in place of the
 * output file. make_pack works in two passes: the first picks sixteen frames and a cycle length
 * for each sheet, and only when all are planned can the common scale be chosen and the sheets
 * drawn. The plans point into the PackSource, which must outlive them. make_pack_file reads the
 * source before this, and afterwards writes, checks and renames a temporary file.
 */
#include "make_pack.hpp"

#include <spng.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>

#include "layout.hpp"
#include "pack/format.hpp"
#include "pack/loader.hpp"
#include "pack/rgba_png.hpp"
#include "timing.hpp"

namespace pelu::make {
namespace {

namespace fs = std::filesystem;

// The order matters: loader_rank uses a state's index here to order the sheets, and actions follow
// with rank 4.
constexpr const char* STATES[] = {"idle", "sleeping", "walking", "dragging"};
constexpr std::uint64_t ACTION_DEFAULT_MS = 1000;

std::uint64_t default_duration(const SheetSource& sheet) {
  if (sheet.action) return ACTION_DEFAULT_MS;
  const pack::StateDurations defaults;
  if (sheet.name == "sleeping") return defaults.sleeping;
  if (sheet.name == "walking") return defaults.walking;
  if (sheet.name == "dragging") return defaults.dragging;
  return defaults.idle;
}

std::size_t loader_rank(const SheetSource& sheet) {
  if (sheet.action) return std::size(STATES);
  return std::size_t(std::ranges::find(STATES, sheet.name) - std::begin(STATES));
}

std::string entry_of(const SheetSource& sheet) {
  return sheet.action ? "sprites/actions/" + sheet.name + ".png" : "sprites/" + sheet.name + ".png";
}

struct Planned {
  const SheetSource* sheet;
  Cells cells;
  std::uint64_t cycle_ms;
};

// A state leaves only its cycle length, as a key of loop_durations_ms; an action becomes a full
// record, in the order of planned.
std::string manifest_text(const PackSource& source, const std::vector<Planned>& planned) {
  nlohmann::ordered_json durations = nlohmann::ordered_json::object();
  nlohmann::ordered_json actions = nlohmann::ordered_json::array();
  for (const Planned& plan : planned) {
    const SheetSource& sheet = *plan.sheet;
    if (!sheet.action) {
      durations[sheet.name] = plan.cycle_ms;
      continue;
    }
    actions.push_back({{"id", sheet.name},
                       {"display_name", sheet.display_name.empty() ? sheet.name : sheet.display_name},
                       {"playback", sheet.playback},
                       {"duration_ms", plan.cycle_ms},
                       {"sprite_path", entry_of(sheet)}});
  }
  const nlohmann::ordered_json manifest = {{"schema_version", "1.0"},
                                           {"package_name", source.package_name},
                                           {"display_name", source.display_name},
                                           {"loop_durations_ms", durations},
                                           {"custom_actions", actions}};
  // A name from a file name need not be UTF-8; its stray bytes become U+FFFD.
  return manifest.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

std::expected<std::string, std::string> encode_sheet_png(const Image& sheet) {
  auto png = pack::rgba_png(sheet.width, sheet.height, sheet.rgba);
  if (!png) {
    if (png.error() == SPNG_EMEM) return std::unexpected(std::string("記憶體不足"));
    return std::unexpected(std::string("無法編碼 PNG：") + spng_strerror(png.error()));
  }
  return std::move(*png);
}

std::expected<MadePack, std::string> make_pack(const PackSource& source, const MakeOptions& options) {
  MadePack made;
  std::vector<Planned> planned;
  for (const SheetSource& sheet : source.sheets) {
    const auto& frames = sheet.animation.frames;
    std::vector<std::uint32_t> delays;
    // A zero delay counts as 1 ms so that each frame has some weight; untimed frames all weigh 1
    // and share the cells evenly.
    for (const Frame& frame : frames) delays.push_back(sheet.animation.timed ? std::max(frame.delay_ms, 1u) : 1u);
    const auto slots = frame_cells(delays);
    Cells cells;
    // Held frames repeat a pointer: delays of 300 and 100 ms give the first image twelve cells and
    // the second four.
    for (std::size_t i = 0; i < SHEET_FRAMES; ++i) cells[i] = &frames[slots[i]].image;
    // choose_drawing divides by each placement's width and height, so a sheet with nothing visible
    // has to stop here.
    if (cells_bounds(cells).empty()) return std::unexpected(sheet.origin + "：每一格都完全透明");

    // A duration set by the source wins, then the animation's own total, then the default. Two
    // frames of 100 ms total 200 and are raised to 250 with a warning; a set duration is not
    // clamped here.
    std::uint64_t cycle_ms = sheet.duration_ms.value_or(default_duration(sheet));
    if (!sheet.duration_ms && sheet.animation.timed) {
      const std::uint64_t total = std::accumulate(delays.begin(), delays.end(), std::uint64_t(0));
      cycle_ms = std::clamp(total, pack::MIN_DURATION_MS, pack::MAX_DURATION_MS);
      if (cycle_ms != total) {
        made.warnings.push_back(sheet.origin + "：動畫一輪 " + std::to_string(total) +
                                " ms，不在 250 到 60000 ms 之間，改用 " + std::to_string(cycle_ms) + " ms");
      }
    }
    planned.push_back({&sheet, cells, cycle_ms});
  }
  // Sorted before the lists below are built, since placements[i] must belong to planned[i]. The
  // sort is stable, so actions, equal in rank, keep the source's order.
  std::ranges::stable_sort(planned, {}, [](const Planned& plan) { return loader_rank(*plan.sheet); });

  // One union for each size of canvas.
  std::map<std::pair<std::uint32_t, std::uint32_t>, Bounds> unions;
  const auto canvas = [](const Planned& plan) { return std::pair{plan.cells[0]->width, plan.cells[0]->height}; };
  // A canvas size not met before starts as an empty Bounds, which united ignores.
  for (const Planned& plan : planned) unions[canvas(plan)] = unions[canvas(plan)].united(cells_bounds(plan.cells));
  std::vector<Cells> all_cells;
  std::vector<Bounds> placements;
  for (const Planned& plan : planned) {
    all_cells.push_back(plan.cells);
    placements.push_back(unions[canvas(plan)]);
  }
  const Drawing drawing = choose_drawing(all_cells, placements, options.pixel_art);

  const std::string manifest = manifest_text(source, planned);
  made.entries.push_back({"manifest.json", manifest, true});
  for (std::size_t i = 0; i < planned.size(); ++i) {
    const Planned& plan = planned[i];
    auto png = encode_sheet_png(draw_sheet(plan.cells, placements[i], drawing));
    if (!png) return std::unexpected(png.error());
    made.entries.push_back({entry_of(*plan.sheet), std::move(*png), false});
  }
  return made;
}

std::expected<void, std::string> make_pack_file(const fs::path& input, const fs::path& out, const MakeOptions& options,
                                                std::vector<std::string>& warnings) {
  auto source = read_source(input, options.limits, warnings);
  if (!source) return std::unexpected(source.error());
  auto made = make_pack(*source, options);
  if (!made) return std::unexpected(made.error());
  std::ranges::move(made->warnings, std::back_inserter(warnings));

  // Written beside `out` under a name of its own, checked, then put in its place: a failure leaves
  // whatever was at `out` as it was.
  const fs::path folder = out.parent_path().empty() ? fs::path(".") : out.parent_path();
  std::string leaf = out.filename().string();
  leaf.insert(0, 1, '.');
  // The same folder keeps the file on the same file system, which rename needs; mkstemp replaces
  // the X's inside part itself.
  std::string part = (folder / (leaf + ".XXXXXX")).string();
  const int fd = mkstemp(part.data());
  if (fd < 0) return std::unexpected("無法寫入 " + out.string() + "：" + std::strerror(errno));
  // mkstemp makes the file readable by its owner alone. The umask can be read only by setting it,
  // so it is put back at once; under 022 the file ends up with the usual 0644.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  const auto fail = [&](const std::string& message) {
    fs::remove(part);
    return std::unexpected(message);
  };
  if (auto written = write_archive(part, made->entries); !written) {
    return fail("無法寫入 " + out.string() + "：" + written.error());
  }
  // The loader has the last word: a pack it refuses never reaches out, and fail removes the
  // temporary file.
  if (auto loaded = pack::load_pack_from_path(part); !loaded) return fail(loaded.error());
  std::error_code error;
  fs::rename(part, out, error);
  if (error) return fail("無法寫入 " + out.string() + "：" + error.message());
  return {};
}

}  // namespace pelu::make
