/*
 * Examines one pack beyond the loader's verdict and writes the outcome as lines or JSON.
 * `deep_check` loads the pack first, and a refusal ends there with the loader's message. Otherwise
 * it opens the archive again for the durations as the manifest states them, then has each sheet
 * read and inspected. Duration findings come before sheet findings. `passes` and both writers only
 * read the finished report, so they can be used in any order.
 */
#include "deep_check.hpp"

#include <fcntl.h>

#include <nlohmann/json.hpp>

#include "pack/archive.hpp"
#include "pack/entry.hpp"
#include "pack/loader.hpp"
#include "pack/manifest.hpp"
#include "pack_sheets.hpp"

namespace pelu::check {
namespace {

// The loader sets aside a state's duration out of range without a word; the author should hear of it.
std::vector<Finding> duration_findings(std::string_view path) {
  // The path is copied into a string because open() needs a terminating zero, which a string_view
  // does not promise. The empty error texts here and below are never shown: each failure just ends
  // in no findings.
  const int fd = open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  auto archive = fd >= 0 ? pack::open_archive_fd(fd) : std::unexpected(std::string());
  if (!archive) return {};
  const auto bytes = pack::read_pack_entry(archive->get(), "manifest.json", pack::MANIFEST_MAX_BYTES);
  const auto manifest = bytes ? pack::read_manifest(*bytes) : std::unexpected(std::string());
  if (!manifest) return {};
  const pack::StateDurations defaults;
  const std::pair<const char*, std::uint64_t> states[] = {{"idle", defaults.idle},
                                                          {"sleeping", defaults.sleeping},
                                                          {"walking", defaults.walking},
                                                          {"dragging", defaults.dragging}};
  std::vector<Finding> findings;
  for (const auto& [state, default_ms] : states) {
    const auto found = manifest->loop_durations_ms.find(state);
    if (found == manifest->loop_durations_ms.end()) continue;
    // The loader's own function decides, so the range is not tested twice: idle at 100 comes back
    // as 3000, differs and is reported, while sleeping at 5000 comes back unchanged. The message
    // below does spell out 250 and 60000, so it must follow if that range changes.
    if (pack::state_duration(*manifest, state, default_ms) == found->second) continue;
    findings.emplace_back("manifest.json", FindingKind::duration,
                          std::string("loop_durations_ms 的 ") + state + " 是 " + std::to_string(found->second) +
                              "，不在 250 到 60000 之間，播放器改用預設的 " + std::to_string(default_ms) + " ms");
  }
  return findings;
}

}  // namespace

// Warnings such as an empty frame or jitter still pass; a refusal or a single error finding does
// not.
bool PackReport::passes() const {
  if (verdict != "OK") return false;
  for (const auto& finding : findings)
    if (finding.is_error()) return false;
  return true;
}

PackReport deep_check(std::string_view path) {
  PackReport report{std::string(path), "OK", {}};
  auto pack = pack::load_pack_from_path(path);
  if (!pack) {
    report.verdict = std::move(pack.error());
    return report;
  }
  report.findings = duration_findings(path);
  // Must be taken before the pack is emptied below, since the list is drawn from it.
  const auto sheets = pack_sheets(*pack);
  // The base64 texts are the loader's; the sheets are read again as bytes below.
  pack.value() = {};
  // One slot per sheet, sized before any callback runs. Each callback fills the slot of its index,
  // so the final order is that of `sheets`, whatever order the calls come in.
  std::vector<std::vector<Finding>> per_sheet(sheets.size());
  for_each_sheet(path, sheets, [&](std::size_t index, std::expected<std::string, std::string> bytes) {
    // A sheet whose bytes cannot be read counts as undecodable, which is an error, so the pack
    // fails.
    if (!bytes) {
      per_sheet[index].emplace_back(sheets[index].entry, FindingKind::undecodable, "圖片無法解碼：" + bytes.error());
      return;
    }
    per_sheet[index] = inspect_sheet(*bytes, sheets[index].entry, sheets[index].loops);
  });
  for (auto& findings : per_sheet) std::ranges::move(findings, std::back_inserter(report.findings));
  return report;
}

std::string report_lines(const PackReport& report) {
  std::string lines = report.path + ": " + report.verdict + "\n";
  for (const auto& finding : report.findings)
    lines += report.path + ": " + finding.sheet + ": " + finding.message + "\n";
  return lines;
}

// Ordered JSON keeps the keys in the order they are inserted; readers that compare text depend on
// it.
std::string reports_json(const std::vector<PackReport>& reports) {
  auto packs = nlohmann::ordered_json::array();
  for (const auto& report : reports) {
    auto findings = nlohmann::ordered_json::array();
    for (const auto& finding : report.findings) {
      nlohmann::ordered_json item = {{"sheet", finding.sheet},
                                     {"kind", kind_name(finding.kind)},
                                     {"error", finding.is_error()},
                                     {"message", finding.message}};
      // The three details are written only when present. A jump becomes a triple of from, to and
      // pixels, such as [16,1,90]; the first push_back turns the missing `jumps` value into an
      // array.
      if (!finding.frames.empty()) item["frames"] = finding.frames;
      for (const auto& jump : finding.jumps) item["jumps"].push_back({jump.from, jump.to, jump.pixels});
      if (finding.bytes != 0) item["bytes"] = finding.bytes;
      findings.push_back(std::move(item));
    }
    packs.push_back({{"path", report.path}, {"verdict", report.verdict}, {"findings", std::move(findings)}});
  }
  // A path need not be UTF-8; its bad bytes become U+FFFD rather than failing the report.
  return packs.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace pelu::check
