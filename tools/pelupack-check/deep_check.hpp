// The author's mode: the loader's verdict, then every sheet decoded and looked at.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "findings.hpp"

namespace pelu::check {

struct PackReport {
  std::string path;
  std::string verdict;            // "OK", or the loader's message
  std::vector<Finding> findings;  // sheets in the player's order; none when the loader refuses the pack

  bool passes() const;
};

PackReport deep_check(std::string_view path);

// One line per pack verdict and per finding, "<path>: <sheet>: <finding>".
std::string report_lines(const PackReport& report);

// Compact JSON: an array with one object per pack.
std::string reports_json(const std::vector<PackReport>& reports);

}  // namespace pelu::check
