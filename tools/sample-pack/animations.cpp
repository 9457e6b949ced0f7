/*
 * Computes the figure's pose for each frame of a sheet, as numbers alone. The loops drive the body
 * with sines that make whole turns in a pass, so the frame after the last would equal the first.
 * The one-shots lay a table of values over the resting pose and come back to it at the end. Each
 * function builds a fresh array from constants, so calls share no state and may come in any order.
 */
#include "animations.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelu::sample {
namespace {

constexpr double TAU = 2 * std::numbers::pi;

// Position of frame i in its pass, 0 ≤ t < 1.
double at(std::size_t i) { return static_cast<double>(i) / FRAMES_PER_SHEET; }

// A negative squash stretches, so the body is tallest at t = 0.25, at 1.035 times its height. The
// leaf runs 0.8 rad ahead of the breath, which leaves it leaning slightly even at t = 0.
Pose idle_pose(double t) {
    const double breath = std::sin(TAU * t);
    Pose p;
    p.squash = -0.035 * breath;
    p.left_paw = p.right_paw = 0.06 + 0.05 * breath;
    p.sprout = 0.1 * std::sin(TAU * t + 0.8);
    return p;
}

// The first idle frame, where one-shots start and end so that the idle sheet takes over smoothly.
Pose resting() { return idle_pose(0); }

}  // namespace

Frames idle_frames() {
    Frames frames;
    for (std::size_t i = 0; i < FRAMES_PER_SHEET; ++i) frames[i] = idle_pose(at(i));
    // A blink that changes the eyes alone, so the breath runs on beneath it.
    frames[10].eyes = Eyes::half;
    frames[11].eyes = Eyes::closed;
    frames[12].eyes = Eyes::half;
    return frames;
}

Frames walking_frames() {
    Frames frames;
    for (std::size_t i = 0; i < FRAMES_PER_SHEET; ++i) {
        // Two strides per pass; each foot lifts while it swings forwards.
        const double stride = TAU * 2 * at(i);
        // A foot moves forwards while its lift is positive and is on the ground on the way back.
        // In frame 0 the left foot is 10 up and passing the middle; in frame 2 both are down, 14
        // to either side.
        const double swing = std::sin(stride), lift = std::cos(stride);
        Pose& p = frames[i];
        p.face_x = 10;
        p.look_x = 3;
        p.tilt = 0.05;
        p.y = -4 * lift * lift;
        p.squash = 0.03 * swing * swing - 0.015;
        p.left_foot = {14 * swing, 10 * std::max(0.0, lift)};
        p.right_foot = {-14 * swing, 10 * std::max(0.0, -lift)};
        p.left_paw = 0.35 * swing;
        p.right_paw = 0.35 * swing;
        p.sprout = -0.18 - 0.1 * std::cos(2 * stride);
    }
    return frames;
}

Frames sleeping_frames() {
    Frames frames;
    for (std::size_t i = 0; i < FRAMES_PER_SHEET; ++i) {
        const double breath = std::sin(TAU * at(i));
        Pose& p = frames[i];
        p.y = 4;
        p.squash = 0.06 + 0.035 * breath;
        p.eyes = Eyes::closed;
        p.mouth = Mouth::sleepy;
        p.left_paw = p.right_paw = -0.12;
        p.sprout = 0.75 + 0.08 * breath;
        // Two z's half a pass apart, so one is always on its way up.
        for (double offset : {0.0, 0.5}) {
            // At rise 0 the alpha is 0 too, which hides the jump back from the top and the
            // sideways wave that has not closed. It is full from 0.2 to 0.55.
            const double rise = std::fmod(at(i) + offset, 1.0);
            p.zees.push_back({
                .x = 180 + 26 * rise + 6 * std::sin(TAU * rise * 1.5),
                .y = 96 - 64 * rise,
                .size = 14 + 16 * rise,
                .alpha = std::min(1.0, rise / 0.2) * std::min(1.0, (1 - rise) / 0.45),
            });
        }
    }
    return frames;
}

Frames dragging_frames() {
    Frames frames;
    for (std::size_t i = 0; i < FRAMES_PER_SHEET; ++i) {
        const double sway = std::sin(TAU * at(i));
        // Paws, feet and leaf follow this later wave, so they trail the swing of the body.
        const double lag = std::sin(TAU * at(i) - 0.9);
        const double kick = std::sin(2 * TAU * at(i));
        Pose& p = frames[i];
        p.pivot = Pivot::scruff;
        p.tilt = 0.16 * sway;
        p.squash = -0.07 + 0.015 * kick;
        p.look_y = -2;
        p.mouth = Mouth::small_o;
        p.left_paw = 0.55 + 0.15 * lag;
        p.right_paw = 0.55 - 0.15 * lag;
        // The lift stays between -10 and -4, and draw_feet draws a foot below zero as hanging.
        p.left_foot = {-8 * lag, -7 + 3 * kick};
        p.right_foot = {-8 * lag, -7 - 3 * kick};
        p.sprout = -0.35 * lag;
    }
    return frames;
}

Frames wave_frames() {
    Frames frames;
    frames.fill(resting());
    constexpr std::array<double, FRAMES_PER_SHEET> paw = {0,   1.1, 2.0, 2.6, 2.0, 2.6, 2.0, 2.6,
                                                          2.0, 2.6, 2.0, 2.6, 2.1, 1.4, 0.6, 0};
    for (std::size_t i = 0; i < FRAMES_PER_SHEET; ++i) {
        Pose& p = frames[i];
        // The zeros at both ends of the table lose to the resting 0.06, so the sheet starts and
        // stops at rest.
        p.right_paw = std::max(p.right_paw, paw[i]);
        if (i >= 2 && i <= 12) {
            p.eyes = Eyes::happy;
            p.mouth = Mouth::open;
            p.tilt = -0.04;
            p.sprout = i % 2 == 0 ? 0.12 : -0.05;
        }
    }
    return frames;
}

Frames jump_frames() {
    struct Beat {
        double y, squash, paws, tuck;
        Eyes eyes;
        Mouth mouth;
    };
    // Crouch, push off, rise, hang at the top, fall, land, settle.
    constexpr std::array<Beat, FRAMES_PER_SHEET> beats = {{
        {0, 0, 0, 0, Eyes::open, Mouth::smile},
        {0, 0.08, -0.15, 0, Eyes::open, Mouth::smile},
        {0, 0.16, -0.3, 0, Eyes::closed, Mouth::smile},
        {-12, -0.12, 1.6, 2, Eyes::happy, Mouth::open},
        {-24, -0.08, 2.2, 6, Eyes::happy, Mouth::open},
        {-31, -0.03, 2.4, 8, Eyes::happy, Mouth::open},
        {-33, 0, 2.4, 8, Eyes::happy, Mouth::open},
        {-28, -0.03, 2.2, 6, Eyes::happy, Mouth::open},
        {-19, -0.06, 1.8, 3, Eyes::open, Mouth::open},
        {-7, -0.08, 1.2, 0, Eyes::open, Mouth::small_o},
        {0, 0.18, 0.4, 0, Eyes::closed, Mouth::smile},
        {0, 0.1, 0.2, 0, Eyes::closed, Mouth::smile},
        {0, -0.04, 0.1, 0, Eyes::open, Mouth::smile},
        {0, 0.02, 0, 0, Eyes::open, Mouth::smile},
        {0, -0.005, 0, 0, Eyes::open, Mouth::smile},
        {0, 0, 0, 0, Eyes::open, Mouth::smile},
    }};
    Frames frames;
    for (std::size_t i = 0; i < FRAMES_PER_SHEET; ++i) {
        // Row 0 must keep y at 0, since a negative y makes the leaf step below read the row
        // before.
        const Beat& b = beats[i];
        Pose& p = frames[i];
        p = resting();
        p.y = b.y;
        p.squash += b.squash;
        p.left_paw = p.right_paw = p.left_paw + b.paws;
        // draw_feet ignores pose.y, so the feet are raised here along with the body, plus the
        // tuck: at the top, 33 + 8 = 41.
        p.left_foot = p.right_foot = {0, -b.y + b.tuck};
        p.eyes = b.eyes;
        p.mouth = b.mouth;
        // The leaf trails the motion: bent back on the way up, flung up on the way down.
        if (b.y < 0) p.sprout += 0.3 * (b.y - beats[i - 1].y) / 12;
    }
    return frames;
}

Frames dance_frames() {
    Frames frames;
    for (std::size_t i = 0; i < FRAMES_PER_SHEET; ++i) {
        const double beat = TAU * 2 * at(i);
        const double sway = std::sin(beat), bounce = std::cos(beat);
        Pose& p = frames[i];
        p.eyes = Eyes::happy;
        p.mouth = Mouth::open;
        p.x = 9 * sway;
        p.tilt = 0.13 * sway;
        p.y = -5 * bounce * bounce;
        p.squash = 0.04 * (1 - bounce * bounce) - 0.02;
        p.left_paw = 2.6 + 0.3 * std::sin(2 * beat);
        p.right_paw = 2.6 - 0.3 * std::sin(2 * beat);
        // The foot away from the lean lifts: swaying right, with x positive, raises the left one.
        p.left_foot = {0, 8 * std::max(0.0, sway)};
        p.right_foot = {0, 8 * std::max(0.0, -sway)};
        p.sprout = -0.25 * sway;
    }
    return frames;
}

}  // namespace pelu::sample
