/*
 * Holds the pack's contents as plain tables. The frames members are function pointers, so listing
 * the sheets computes no poses until a caller invokes them.
 */
#include "pack_contents.hpp"

namespace pelu::sample {

std::vector<StateSheet> state_sheets() {
    return {
        {"sprites/idle.png", idle_frames},
        {"sprites/walking.png", walking_frames},
        {"sprites/sleeping.png", sleeping_frames},
        {"sprites/dragging.png", dragging_frames},
    };
}

std::vector<SampleAction> sample_actions() {
    return {
        {"wave", "揮手", "one-shot", 1200, wave_frames},
        {"jump", "跳一下", "one-shot", 1000, jump_frames},
        {"dance", "跳舞", "loop", 2400, dance_frames},
    };
}

// The id "wave" gives "sprites/actions/wave.png".
std::string action_entry(const SampleAction& action) { return "sprites/actions/" + action.id + ".png"; }

}  // namespace pelu::sample
