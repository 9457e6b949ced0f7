#pragma once

#include "pose.hpp"

#include <array>
#include <cstddef>

namespace pelu::sample {

inline constexpr std::size_t FRAMES_PER_SHEET = 16;
using Frames = std::array<Pose, FRAMES_PER_SHEET>;

// Loops end where they begin; one-shots end on the resting pose, which they hold until the
// action is over.
Frames idle_frames();
Frames walking_frames();
Frames sleeping_frames();
Frames dragging_frames();
Frames wave_frames();
Frames jump_frames();
Frames dance_frames();

}  // namespace pelu::sample
