/*
 * Draws two characters, a cloud and a penguin, with cairo straight from a time t. Each sheet has a
 * small function that turns t into a pose and hands it to draw_cloud or draw_penguin, which paint
 * from back to front; characters() lists those functions beside the folder names and the JSON. A
 * caller gets t from frame_time and passes it to the sheet's draw. Nothing is kept between calls,
 * so frames can be drawn in any order. The one-shots end at t = 1 in the pose their idle has at t
 * = 0.
 */
#include "characters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelu::sample {
namespace {

constexpr double TAU = 2 * std::numbers::pi;

struct Colour {
    double r, g, b;
};

constexpr Colour rgb(unsigned hex) {
    return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0};
}

void set(cairo_t* cr, Colour c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Adds to the current path without painting, so several ellipses can share one fill. The scale is
// undone before the caller strokes, otherwise the line would be thicker along the longer radius.
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, double angle = 0) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    cairo_scale(cr, rx, ry);
    // Without this, a line would run from the current point to the start of the arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, TAU);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void outlined_ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, Colour fill, Colour outline,
                      double width, double angle = 0) {
    ellipse(cr, cx, cy, rx, ry, angle);
    set(cr, fill);
    cairo_fill_preserve(cr);
    set(cr, outline);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// Eyes open, closed (a curve) or half shut, at (cx ± gap, cy).
enum class Eyes { open, half, closed, wide };

void draw_eyes(cairo_t* cr, double cx, double cy, double gap, double size, Eyes eyes, Colour ink) {
    for (double side : {-1.0, 1.0}) {
        const double x = cx + side * gap;
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        if (eyes == Eyes::closed) {
            cairo_move_to(cr, x - size, cy);
            cairo_curve_to(cr, x - size / 2, cy + size * 0.7, x + size / 2, cy + size * 0.7, x + size, cy);
            set(cr, ink);
            cairo_set_line_width(cr, size * 0.45);
            cairo_stroke(cr);
            continue;
        }
        // With size 7, an open eye is 8.4 high from the middle, a half-shut one 3.5 and a wide one
        // 10.15.
        const double ry = size * (eyes == Eyes::half ? 0.5 : eyes == Eyes::wide ? 1.45 : 1.2);
        ellipse(cr, x, cy, size * (eyes == Eyes::wide ? 0.95 : 0.8), ry);
        set(cr, ink);
        cairo_fill(cr);
        ellipse(cr, x + size * 0.25, cy - ry * 0.35, size * 0.3, size * 0.3);
        set(cr, rgb(0xffffff));
        cairo_fill(cr);
    }
}

// One blink over frames 10 to 12 of a loop.
Eyes blinking(double t) {
    // Undoes the division in frame_time for a loop, so 11 / 16 gives 11 again. A one-shot steps by
    // fifteenths, and from frame 8 on its t would round to the next number.
    const int frame = int(std::lround(t * CHARACTER_FRAMES));
    return frame == 11 ? Eyes::closed : frame == 10 || frame == 12 ? Eyes::half : Eyes::open;
}

// ---- 小雲: a cloud that floats, wide and soft, in white, periwinkle and pink ----

constexpr Colour CLOUD = rgb(0xf7f9ff);
constexpr Colour CLOUD_SHADE = rgb(0xd5def6);
constexpr Colour CLOUD_LINE = rgb(0x5a6796);
constexpr Colour CLOUD_CHEEK = rgb(0xf6a6c1);
constexpr Colour CLOUD_INK = rgb(0x28304f);
constexpr Colour STAR = rgb(0xffd75e);

struct Puff {
    double x, y, r;
};
// Neighbours overlap so the fills join into one body, and a puff's place in the list sets how
// strongly it breathes.
constexpr Puff PUFFS[] = {{-46, 8, 30}, {-20, -16, 38}, {18, -20, 36}, {46, 4, 30}, {0, 14, 40}};

struct CloudPose {
    double y = 0;     // rise, upwards negative
    double sx = 1;    // widening
    double sy = 1;    // heightening
    double tilt = 0;  // radians, about the cloud's middle
    double puff = 0;  // each puff breathing, by its order
    Eyes eyes = Eyes::open;
    bool mouth_open = false;
    double cheeks = 0.5;  // blush opacity
};

void draw_cloud(cairo_t* cr, const CloudPose& p) {
    cairo_save(cr);
    cairo_translate(cr, 128, 150 + p.y);
    cairo_rotate(cr, p.tilt);
    cairo_scale(cr, p.sx, p.sy);
    // The outline is every puff a little larger underneath, the body every puff on top of it.
    for (const double grow : {4.5, 0.0}) {
        // Starts again for each pass, so a puff has the same radius in the outline and the body.
        int order = 0;
        for (const Puff& puff : PUFFS) {
            // The first puff has sin(0) = 0 and keeps its size. With p.puff at 0.025 the second
            // grows from 38 to about 38.9, and its outline circle to about 43.4.
            const double r = puff.r * (1 + p.puff * std::sin(order++ * 1.7)) + grow;
            ellipse(cr, puff.x, puff.y, r, r);
        }
        if (grow > 0) {
            set(cr, CLOUD_LINE);
            cairo_fill(cr);
            continue;
        }
        // Set in the cloud's own coordinates, so the shading moves and tilts with it.
        cairo_pattern_t* shade = cairo_pattern_create_linear(0, -50, 0, 56);
        cairo_pattern_add_color_stop_rgb(shade, 0.45, CLOUD.r, CLOUD.g, CLOUD.b);
        cairo_pattern_add_color_stop_rgb(shade, 1, CLOUD_SHADE.r, CLOUD_SHADE.g, CLOUD_SHADE.b);
        cairo_set_source(cr, shade);
        cairo_fill(cr);
        // The context holds its own reference while the pattern is its source, so ours must be
        // dropped here or it leaks.
        cairo_pattern_destroy(shade);
    }
    for (double side : {-1.0, 1.0}) {
        ellipse(cr, side * 34, 14, 9, 5);
        set(cr, CLOUD_CHEEK, p.cheeks);
        cairo_fill(cr);
    }
    draw_eyes(cr, 0, -2, 18, 7, p.eyes, CLOUD_INK);
    set(cr, CLOUD_INK);
    if (p.mouth_open) {
        ellipse(cr, 0, 14, 5, 6);
        cairo_fill(cr);
    } else {
        cairo_move_to(cr, -6, 11);
        cairo_curve_to(cr, -3, 16, 3, 16, 6, 11);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void star(cairo_t* cr, double x, double y, double size, double alpha) {
    if (alpha <= 0 || size <= 0) return;
    cairo_move_to(cr, x, y - size);
    for (int i = 1; i < 8; ++i) {
        // Odd points lie at 0.38 of the size, even ones at the full size, which gives four tips: i
        // = 2 is straight to the right.
        const double r = i % 2 ? size * 0.38 : size;
        cairo_line_to(cr, x + r * std::sin(i * TAU / 8), y - r * std::cos(i * TAU / 8));
    }
    cairo_close_path(cr);
    set(cr, STAR, alpha);
    cairo_fill_preserve(cr);
    set(cr, CLOUD_LINE, alpha);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void cloud_idle(cairo_t* cr, double t) {
    draw_cloud(cr, {.y = -6 * std::sin(TAU * t), .puff = 0.025 * std::sin(TAU * t), .eyes = blinking(t)});
}

void cloud_walking(cairo_t* cr, double t) {
    const double bob = std::sin(2 * TAU * t);
    draw_cloud(cr, {.y = -4 * bob, .sx = 1.04, .sy = 0.97, .tilt = 0.07, .puff = 0.03 * std::cos(2 * TAU * t)});
}

void cloud_sleeping(cairo_t* cr, double t) {
    const double breath = std::sin(TAU * t);
    draw_cloud(cr,
               {.y = 10, .sx = 1.06 + 0.02 * breath, .sy = 0.84 - 0.02 * breath, .eyes = Eyes::closed, .cheeks = 0.35});
}

void cloud_dragging(cairo_t* cr, double t) {
    const double sway = std::sin(TAU * t);
    draw_cloud(cr, {.y = -8,
                    .sx = 0.9,
                    .sy = 1.12,
                    .tilt = 0.12 * sway,
                    .puff = 0.02 * std::cos(TAU * t),
                    .eyes = Eyes::wide,
                    .mouth_open = true});
}

// Stars come and go at both shoulders, half a pass apart.
void cloud_sparkle(cairo_t* cr, double t) {
    draw_cloud(cr, {.y = -3 * std::sin(TAU * t), .eyes = Eyes::closed, .cheeks = 0.8});
    for (const auto& [x, offset] : {std::pair{50.0, 0.0}, std::pair{206.0, 0.5}}) {
        // The size and alpha of a star follow half a sine and are 0 at phase 0, which hides the
        // drop back of 10 units. At t = 0.25 the stars are at phases 0.25 and 0.75, equally large
        // and bright.
        const double phase = std::fmod(t + offset, 1.0);
        star(cr, x, 86 - 10 * phase, 14 * std::sin(std::numbers::pi * phase), std::sin(std::numbers::pi * phase));
    }
}

// Swells up and lets the air out, back where idle begins.
void cloud_puff(cairo_t* cr, double t) {
    // Squared, the sine leaves 0 and returns to it without a jerk, so the ends match the default
    // pose. The eyes are shut from frame 3 to frame 12, the mouth open from 5 to 10.
    const double swell = std::pow(std::sin(std::numbers::pi * t), 2);
    draw_cloud(cr, {.sx = 1 + 0.16 * swell,
                    .sy = 1 + 0.1 * swell,
                    .puff = 0.06 * swell,
                    .eyes = swell > 0.3 ? Eyes::closed : Eyes::open,
                    .mouth_open = swell > 0.6,
                    .cheeks = 0.5 + 0.5 * swell});
}

// ---- 小冰: a penguin that stands tall and waddles, in navy, white, orange and a red scarf ----

constexpr Colour NAVY = rgb(0x27324a);
constexpr Colour NAVY_LIGHT = rgb(0x3d4b6b);
constexpr Colour BELLY = rgb(0xfbfbf7);
constexpr Colour BEAK = rgb(0xf59b2d);
constexpr Colour BEAK_LINE = rgb(0x9a5312);
constexpr Colour SCARF = rgb(0xd8455a);
constexpr Colour SCARF_DARK = rgb(0x9e2a3c);
constexpr Colour PENGUIN_LINE = rgb(0x141a28);

constexpr double FEET_Y = 228;
constexpr double BODY_CX = 128;

struct PenguinPose {
    double tilt = 0;                   // about the feet, clockwise
    double bow = 0;                    // forwards bend of the upper body, radians
    double squash = 0;                 // > 0 shorter and wider
    double flipper[2] = {0.15, 0.15};  // left, right: radians out from the body
    double lift[2] = {0, 0};           // each foot off the ground
    double hang = 0;                   // held up: feet dangle below the ground line by this much
    Eyes eyes = Eyes::open;
    bool beak_open = false;
};

void draw_penguin(cairo_t* cr, const PenguinPose& p) {
    cairo_save(cr);
    cairo_translate(cr, BODY_CX, FEET_Y - p.hang);
    cairo_rotate(cr, p.tilt);
    // Feet first, behind the body.
    for (int i = 0; i < 2; ++i) {
        const double side = i == 0 ? -1 : 1;
        // Drawn before the squash, so the feet keep their shape; a negative lift lowers them.
        outlined_ellipse(cr, side * 20, -4 - p.lift[i] + p.hang * 0.3, 17, 8, BEAK, BEAK_LINE, 3, side * 0.15);
    }
    // Scaling from the ground line keeps the base in place while the height changes.
    cairo_scale(cr, 1 + p.squash, 1 - p.squash);
    // The origin moves to the middle of the body, so the bow turns body, flippers and face about
    // that point and leaves the feet alone.
    cairo_translate(cr, 0, -76);
    cairo_rotate(cr, p.bow);
    for (int i = 0; i < 2; ++i) {
        const double side = i == 0 ? -1 : 1;
        cairo_save(cr);
        cairo_translate(cr, side * 40, -14);
        // The sign mirrors the turn, so a positive flipper opens outwards on either side. Its
        // origin is the shoulder, and the body painted next covers the inner edge.
        cairo_rotate(cr, -side * p.flipper[i]);
        outlined_ellipse(cr, side * 6, 26, 11, 32, NAVY_LIGHT, PENGUIN_LINE, 4, -side * 0.12);
        cairo_restore(cr);
    }
    outlined_ellipse(cr, 0, 0, 48, 74, NAVY, PENGUIN_LINE, 4.5);
    ellipse(cr, 0, 16, 34, 54);
    set(cr, BELLY);
    cairo_fill(cr);
    // The face: a white mask, eyes, the beak; the scarf below it.
    ellipse(cr, -15, -34, 16, 17);
    ellipse(cr, 15, -34, 16, 17);
    set(cr, BELLY);
    cairo_fill(cr);
    draw_eyes(cr, 0, -36, 14, 6, p.eyes, PENGUIN_LINE);
    cairo_move_to(cr, -10, -24);
    cairo_line_to(cr, 10, -24);
    cairo_line_to(cr, 0, p.beak_open ? -10 : -14);
    cairo_close_path(cr);
    set(cr, BEAK);
    cairo_fill_preserve(cr);
    set(cr, BEAK_LINE);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_rectangle(cr, -40, -6, 80, 13);
    set(cr, SCARF);
    cairo_fill(cr);
    cairo_move_to(cr, 18, 6);
    cairo_line_to(cr, 30, 34);
    cairo_line_to(cr, 20, 36);
    cairo_line_to(cr, 10, 7);
    cairo_close_path(cr);
    set(cr, SCARF_DARK);
    cairo_fill(cr);
    cairo_restore(cr);
}

void penguin_idle(cairo_t* cr, double t) {
    const double breath = std::sin(TAU * t);
    // The rock runs 0.6 rad ahead of the breath, so at t = 0 the body already leans 0.035 *
    // sin(0.6), about 0.02. penguin_bow repeats that value.
    PenguinPose p{.tilt = 0.035 * std::sin(TAU * t + 0.6), .squash = 0.015 * breath, .eyes = blinking(t)};
    p.flipper[0] = p.flipper[1] = 0.15 + 0.05 * breath;
    draw_penguin(cr, p);
}

void penguin_walking(cairo_t* cr, double t) {
    const double step = std::sin(2 * TAU * t);
    // The body leans right, with tilt positive, while the left foot is up. It is tallest at the
    // height of each step and lowest when both feet are down.
    PenguinPose p{.tilt = 0.12 * step, .squash = 0.02 * std::cos(4 * TAU * t)};
    p.lift[0] = 7 * std::max(0.0, step);
    p.lift[1] = 7 * std::max(0.0, -step);
    p.flipper[0] = 0.35 + 0.12 * step;
    p.flipper[1] = 0.35 - 0.12 * step;
    draw_penguin(cr, p);
}

void penguin_sleeping(cairo_t* cr, double t) {
    const double breath = std::sin(TAU * t);
    PenguinPose p{.bow = 0.1, .squash = 0.09 + 0.02 * breath, .eyes = Eyes::closed};
    p.flipper[0] = p.flipper[1] = 0.05;
    draw_penguin(cr, p);
}

void penguin_dragging(cairo_t* cr, double t) {
    const double sway = std::sin(TAU * t);
    PenguinPose p{.tilt = 0.1 * sway, .squash = -0.05, .hang = 6, .eyes = Eyes::wide, .beak_open = true};
    p.flipper[0] = 1.1 + 0.25 * std::sin(2 * TAU * t);
    p.flipper[1] = 1.1 - 0.25 * std::sin(2 * TAU * t);
    // The lifts stay between -9 and -3, so both feet hang low; one drops as the other rises, a
    // little behind the sway.
    p.lift[0] = -6 + 3 * std::sin(TAU * t - 0.8);
    p.lift[1] = -6 - 3 * std::sin(TAU * t - 0.8);
    draw_penguin(cr, p);
}

void penguin_flap(cairo_t* cr, double t) {
    const double beat = std::sin(2 * TAU * t);
    PenguinPose p{.squash = -0.02 * beat, .eyes = Eyes::half, .beak_open = beat > 0};
    p.flipper[0] = p.flipper[1] = 0.9 + 0.5 * beat;
    draw_penguin(cr, p);
}

// Bends low and comes back up, back where idle begins.
void penguin_bow(cairo_t* cr, double t) {
    const double bend = std::pow(std::sin(std::numbers::pi * t), 2);
    // The constant tilt is the one idle has at t = 0; with bend 0 at both ends, idle can follow
    // without a jump. The eyes are shut in frames 4 to 11.
    PenguinPose p{.tilt = 0.035 * std::sin(0.6), .bow = 0.55 * bend, .eyes = bend > 0.5 ? Eyes::closed : Eyes::open};
    p.flipper[0] = p.flipper[1] = 0.15 + 0.05 * bend;
    draw_penguin(cr, p);
}

}  // namespace

// A loop's last frame is at 15 / 16, one step short of the start it runs into. A one-shot's is at
// 15 / 15 = 1, so its end pose is really drawn.
double frame_time(const CharacterSheet& sheet, int i) {
    return sheet.loops ? double(i) / CHARACTER_FRAMES : double(i) / (CHARACTER_FRAMES - 1);
}

// The names under actions/ match the action keys in the JSON, and the loops flags agree with the
// playback there; a change to one needs the same change in the other.
std::vector<Character> characters() {
    return {
        {"pelu-cloud",
         R"({
  "display_name": "小雲",
  "package_name": "pelu-cloud",
  "durations_ms": {"idle": 3600, "sleeping": 5600, "walking": 1600, "dragging": 1400},
  "actions": {
    "sparkle": {"display_name": "閃閃發亮", "playback": "loop", "duration_ms": 1800},
    "puff": {"display_name": "鼓起來", "playback": "one-shot", "duration_ms": 1400}
  }
}
)",
         {{"idle", true, cloud_idle},
          {"walking", true, cloud_walking},
          {"sleeping", true, cloud_sleeping},
          {"dragging", true, cloud_dragging},
          {"actions/sparkle", true, cloud_sparkle},
          {"actions/puff", false, cloud_puff}}},
        {"pelu-penguin",
         R"({
  "display_name": "小冰",
  "package_name": "pelu-penguin",
  "durations_ms": {"idle": 3200, "sleeping": 4800, "walking": 1000, "dragging": 1000},
  "actions": {
    "flap": {"display_name": "拍拍翅膀", "playback": "loop", "duration_ms": 900},
    "bow": {"display_name": "鞠躬", "playback": "one-shot", "duration_ms": 1600}
  }
}
)",
         {{"idle", true, penguin_idle},
          {"walking", true, penguin_walking},
          {"sleeping", true, penguin_sleeping},
          {"dragging", true, penguin_dragging},
          {"actions/flap", true, penguin_flap},
          {"actions/bow", false, penguin_bow}}},
    };
}

}  // namespace pelu::sample
