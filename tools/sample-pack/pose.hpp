#pragma once

#include <vector>

// One frame of the character, in the coordinates of a 256 × 256 cell (y grows downwards).
namespace pelu::sample {

enum class Eyes { open, half, closed, happy };
enum class Mouth { smile, open, small_o, sleepy };
// What the character turns about: standing on its feet, or held up by the scruff.
enum class Pivot { feet, scruff };

struct Foot {
    double dx = 0;    // forwards along the ground
    double lift = 0;  // upwards from the ground; negative hangs below it
};

// A rising "z" of the sleeping sheet, placed in cell coordinates.
struct Zee {
    double x = 0;
    double y = 0;
    double size = 0;
    double alpha = 0;
};

struct Pose {
    double x = 0;  // body offset from its resting place
    double y = 0;
    double squash = 0;  // > 0 wider and flatter, < 0 taller and thinner
    double tilt = 0;    // radians, clockwise, about the pivot
    Pivot pivot = Pivot::feet;
    double face_x = 0;  // turns the face towards where the character looks
    double look_x = 0;  // gaze: moves the shine within the eyes
    double look_y = 0;
    Eyes eyes = Eyes::open;
    Mouth mouth = Mouth::smile;
    double left_paw = 0;  // radians from hanging down; > 0 swings the paw outwards and up
    double right_paw = 0;
    double sprout = 0;  // lean of the leaf on the head, radians, clockwise
    Foot left_foot;
    Foot right_foot;
    std::vector<Zee> zees;
};

}  // namespace pelu::sample
