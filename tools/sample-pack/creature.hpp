#pragma once

#include "pose.hpp"

#include <cairo.h>

namespace pelu::sample {

// How much of the character a drawing size can carry: tiny icons drop the small parts.
struct Detail {
    double outline = 5.5;  // outline width in cell units
    double eye_scale = 1.0;
    bool belly = true;
    bool cheeks = true;
    bool mouth = true;
    bool sprout = true;
    bool paws = true;
    bool highlights = true;
};

// Draws the character in one 256 × 256 cell whose top left is the current origin of `cr`.
void draw_creature(cairo_t* cr, const Pose& pose, const Detail& detail);

}  // namespace pelu::sample
