#pragma once

#include "animations.hpp"

#include <string>
#include <vector>

// What the sample pack holds: its state sheets and its custom actions, each with the frames
// that draw it.
namespace pelu::sample {

struct StateSheet {
    std::string entry;
    Frames (*frames)();
};

struct SampleAction {
    std::string id;
    std::string display_name;
    std::string playback;
    unsigned duration_ms;
    Frames (*frames)();
};

std::vector<StateSheet> state_sheets();
std::vector<SampleAction> sample_actions();
std::string action_entry(const SampleAction& action);

}  // namespace pelu::sample
