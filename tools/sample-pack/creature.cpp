/*
 * Paints one pose into the space the caller's transform gives, from back to front. draw_creature
 * sets the transforms and calls the part functions in an order that does the hiding, as later
 * parts cover the roots of earlier ones. Feet take the tilt but not the squash, the body and what
 * sits on it take both, and the z's take neither. The parts share a Canvas, which holds the
 * transform from before those changes so that outlines keep one width however the body is
 * stretched.
 */
#include "creature.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelu::sample {
namespace {

struct Colour {
    double r, g, b;
};

constexpr Colour rgb(unsigned hex) {
    return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0};
}

constexpr Colour OUTLINE = rgb(0x2b5a3c);
constexpr Colour BODY_LIGHT = rgb(0xc6f2bd);
constexpr Colour BODY = rgb(0x9edd98);
constexpr Colour BODY_DARK = rgb(0x86cc83);
constexpr Colour BELLY = rgb(0xeefbe4);
constexpr Colour FOOT = rgb(0x7fc07f);
constexpr Colour EAR_INNER = rgb(0xf6b8c4);
constexpr Colour EYE = rgb(0x21302a);
constexpr Colour SHINE = rgb(0xffffff);
constexpr Colour CHEEK = rgb(0xff8fa6);
constexpr Colour MOUTH = rgb(0x7a2f3e);
constexpr Colour TONGUE = rgb(0xff8c9f);
constexpr Colour LEAF = rgb(0x6fcf6a);
constexpr Colour LEAF_VEIN = rgb(0x3f9a45);
constexpr Colour ZEE = rgb(0xd7ebff);
constexpr Colour ZEE_OUTLINE = rgb(0x35577a);

// The resting body: centre of the body, its half width and half height, and the ground line.
constexpr double CENTRE_X = 128;
constexpr double CENTRE_Y = 148;
constexpr double BODY_RX = 62;
constexpr double BODY_RY = 56;
// 148 + 56 puts the bottom of the body at 204, ten units above this line, with the feet filling
// the gap between.
constexpr double GROUND_Y = 214;
constexpr double SCRUFF_Y = 82;

// Drawing state shared by every part: line widths are taken in the cell's own units, so a
// squashed body keeps an even outline.
struct Canvas {
    cairo_t* cr;
    cairo_matrix_t cell;
    // A reference, so a Canvas must not outlive the draw_creature call that made it.
    const Detail& detail;
};

void set(cairo_t* cr, Colour c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// A path keeps its place once built, so going back to the cell transform changes the pen and not
// the shape. The stroke also uses up the path, which the restore does not bring back.
void stroke_even(const Canvas& canvas, Colour c, double width) {
    cairo_save(canvas.cr);
    cairo_set_matrix(canvas.cr, &canvas.cell);
    set(canvas.cr, c);
    cairo_set_line_width(canvas.cr, width);
    cairo_stroke(canvas.cr);
    cairo_restore(canvas.cr);
}

void fill_and_outline(const Canvas& canvas, Colour fill) {
    set(canvas.cr, fill);
    cairo_fill_preserve(canvas.cr);
    stroke_even(canvas, OUTLINE, canvas.detail.outline);
}

void ellipse_path(cairo_t* cr, double cx, double cy, double rx, double ry, double angle = 0) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// A gumdrop: round on top, fuller towards the bottom, flat-ish where it sits.
void body_path(cairo_t* cr) {
    // Coordinates are about the body's middle. The sides are widest at 0.18 of the half height
    // below it, about 10 units, which puts the weight low.
    const double rx = BODY_RX, ry = BODY_RY;
    cairo_new_path(cr);
    cairo_move_to(cr, 0, -ry);
    cairo_curve_to(cr, rx * 0.62, -ry, rx, -ry * 0.48, rx, ry * 0.18);
    cairo_curve_to(cr, rx, ry * 0.78, rx * 0.62, ry, 0, ry);
    cairo_curve_to(cr, -rx * 0.62, ry, -rx, ry * 0.78, -rx, ry * 0.18);
    cairo_curve_to(cr, -rx, -ry * 0.48, -rx * 0.62, -ry, 0, -ry);
    cairo_close_path(cr);
}

// The feet follow pose.x but not pose.y, so a bobbing body leaves them on the ground and a jump
// has to lift them itself.
void draw_feet(const Canvas& canvas, const Pose& pose) {
    for (const auto& [side, foot] : {std::pair{-1.0, pose.left_foot}, std::pair{1.0, pose.right_foot}}) {
        const double x = CENTRE_X + pose.x + side * 26 + foot.dx;
        const double y = GROUND_Y - 9 - foot.lift;
        // A foot below the ground hangs from the body: toes down, longer than wide.
        if (foot.lift < 0) {
            ellipse_path(canvas.cr, x - side * 4, y, 12, 15, -foot.dx * 0.03);
        } else {
            ellipse_path(canvas.cr, x, y, 17, 10.5);
        }
        fill_and_outline(canvas, FOOT);
    }
}

void draw_ears(const Canvas& canvas, double turn) {
    for (double side : {-1.0, 1.0}) {
        // turn is the face's shift, and the ears take 0.35 of it against 0.5 for the belly: with
        // face_x 10 they move 3.5, the belly 5 and the face 10, which reads as a turn of the head.
        const double x = side * 35 + turn * 0.35, y = -BODY_RY + 10, angle = side * 0.42;
        ellipse_path(canvas.cr, x, y, 15, 20, angle);
        fill_and_outline(canvas, BODY);
        if (canvas.detail.highlights) {
            ellipse_path(canvas.cr, x + side * 1.5, y - 3, 7, 11, angle);
            set(canvas.cr, EAR_INNER);
            cairo_fill(canvas.cr);
        }
    }
}

void draw_sprout(const Canvas& canvas, double lean) {
    cairo_t* cr = canvas.cr;
    cairo_save(cr);
    // The root sits 4 units inside the body, which is painted later and hides it.
    cairo_translate(cr, 0, -BODY_RY + 4);
    cairo_rotate(cr, lean);
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, 0, -8, 2, -16, 5, -22);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    stroke_even(canvas, OUTLINE, canvas.detail.outline + 4);
    // The stroke above used up the path, so the stem is built again. The narrower line on top
    // leaves half the outline width showing on either side.
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, 0, -8, 2, -16, 5, -22);
    stroke_even(canvas, LEAF_VEIN, 4);
    // The leaf grows sideways off the stem tip.
    cairo_translate(cr, 5, -22);
    cairo_rotate(cr, -0.5);
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, 6, -14, 22, -16, 30, -10);
    cairo_curve_to(cr, 24, 2, 10, 6, 0, 0);
    cairo_close_path(cr);
    fill_and_outline(canvas, LEAF);
    cairo_move_to(cr, 3, -1);
    cairo_curve_to(cr, 10, -6, 18, -9, 25, -9);
    stroke_even(canvas, LEAF_VEIN, 2.2);
    cairo_restore(cr);
}

void draw_body(const Canvas& canvas, double turn) {
    cairo_t* cr = canvas.cr;
    body_path(cr);
    cairo_pattern_t* shade = cairo_pattern_create_radial(-22, -30, 6, -10, -8, BODY_RX * 1.25);
    cairo_pattern_add_color_stop_rgb(shade, 0, BODY_LIGHT.r, BODY_LIGHT.g, BODY_LIGHT.b);
    cairo_pattern_add_color_stop_rgb(shade, 0.55, BODY.r, BODY.g, BODY.b);
    cairo_pattern_add_color_stop_rgb(shade, 1, BODY_DARK.r, BODY_DARK.g, BODY_DARK.b);
    cairo_set_source(cr, shade);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
    stroke_even(canvas, OUTLINE, canvas.detail.outline);
    if (canvas.detail.belly) {
        ellipse_path(cr, turn * 0.5, 32, 34, 21);
        set(cr, BELLY, 0.9);
        cairo_fill(cr);
    }
}

void draw_eye(const Canvas& canvas, const Pose& pose, double cx, double cy) {
    cairo_t* cr = canvas.cr;
    const double s = canvas.detail.eye_scale;
    const double rx = 10 * s, ry = 13 * s;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    switch (pose.eyes) {
    case Eyes::open:
    case Eyes::half: {
        const double squeeze = pose.eyes == Eyes::half ? 0.45 : 1.0;
        // Lowers the lid more than it raises the bottom: with ry 13, half shut puts the top at cy
        // - 1.56 instead of cy - 13 and the bottom at cy + 10.14 instead of cy + 13.
        const double top = cy - ry * squeeze + (1 - squeeze) * ry * 0.6;
        ellipse_path(cr, cx, top + ry * squeeze, rx, ry * squeeze);
        set(cr, EYE);
        cairo_fill(cr);
        if (canvas.detail.highlights) {
            // A look to the side moves the highlights alone; the eye itself stays put.
            const double hx = cx + pose.look_x, hy = top + ry * squeeze + pose.look_y;
            ellipse_path(cr, hx + 3.5 * s, hy - 5 * s * squeeze, 4 * s, 4.5 * s * squeeze);
            set(cr, SHINE);
            cairo_fill(cr);
            if (pose.eyes == Eyes::open) {
                ellipse_path(cr, hx - 3.5 * s, hy + 5 * s, 2 * s, 2 * s);
                cairo_fill(cr);
            }
        }
        if (pose.eyes == Eyes::half) {
            cairo_move_to(cr, cx - rx - 1.5, top);
            cairo_line_to(cr, cx + rx + 1.5, top);
            stroke_even(canvas, EYE, 3.5 * s);
        }
        return;
    }
    case Eyes::closed:
        // Lids shut and relaxed: a gentle curve bowing downwards.
        cairo_move_to(cr, cx - rx, cy + 1);
        cairo_curve_to(cr, cx - rx * 0.5, cy + 7 * s, cx + rx * 0.5, cy + 7 * s, cx + rx, cy + 1);
        stroke_even(canvas, EYE, 4 * s);
        return;
    case Eyes::happy:
        cairo_move_to(cr, cx - rx, cy + 4);
        cairo_curve_to(cr, cx - rx * 0.5, cy - 7 * s, cx + rx * 0.5, cy - 7 * s, cx + rx, cy + 4);
        stroke_even(canvas, EYE, 4 * s);
        return;
    }
}

void draw_mouth(const Canvas& canvas, const Pose& pose, double cx, double cy) {
    cairo_t* cr = canvas.cr;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (pose.mouth) {
    case Mouth::smile:
        cairo_move_to(cr, cx - 8, cy - 1);
        // Two curves meet at (cx, cy), which makes a small cusp in the middle of the smile.
        cairo_curve_to(cr, cx - 6, cy + 4, cx - 1, cy + 4, cx, cy);
        cairo_curve_to(cr, cx + 1, cy + 4, cx + 6, cy + 4, cx + 8, cy - 1);
        stroke_even(canvas, OUTLINE, 3.2);
        return;
    case Mouth::open:
        cairo_move_to(cr, cx - 9, cy - 1);
        cairo_curve_to(cr, cx - 7, cy + 12, cx + 7, cy + 12, cx + 9, cy - 1);
        cairo_close_path(cr);
        set(cr, MOUTH);
        cairo_fill_preserve(cr);
        cairo_save(cr);
        cairo_clip_preserve(cr);
        ellipse_path(cr, cx, cy + 9, 6, 4);
        set(cr, TONGUE);
        cairo_fill(cr);
        cairo_restore(cr);
        stroke_even(canvas, OUTLINE, 3.2);
        return;
    case Mouth::small_o:
        ellipse_path(cr, cx, cy + 2, 4.5, 5.5);
        set(cr, MOUTH);
        cairo_fill_preserve(cr);
        stroke_even(canvas, OUTLINE, 3);
        return;
    case Mouth::sleepy:
        ellipse_path(cr, cx, cy + 3, 3.5, 2.8);
        set(cr, MOUTH);
        cairo_fill_preserve(cr);
        stroke_even(canvas, OUTLINE, 2.6);
        return;
    }
}

void draw_face(const Canvas& canvas, const Pose& pose) {
    const double fx = pose.face_x;
    // The eyes move apart once their scale passes about 1.11, so larger ones keep some room
    // between them: at 1.5 the gap is 23 * 1.35 = 31.05.
    const double eye_gap = 23 * std::max(1.0, canvas.detail.eye_scale * 0.9);
    if (canvas.detail.cheeks) {
        for (double side : {-1.0, 1.0}) {
            ellipse_path(canvas.cr, fx + side * 39, 14, 9, 5.5);
            set(canvas.cr, CHEEK, 0.55);
            cairo_fill(canvas.cr);
        }
    }
    draw_eye(canvas, pose, fx - eye_gap, -4);
    draw_eye(canvas, pose, fx + eye_gap, -4);
    if (canvas.detail.mouth) draw_mouth(canvas, pose, fx, 12);
}

// A paw hangs from its shoulder; its angle swings it outwards and up. Raised, it stretches into
// an arm that reaches past the body's edge, so a wave reads as one.
double paw_raise(double angle) { return std::clamp(angle / 2.5, 0.0, 1.0); }

// True above 1.25 rad, half of the 2.5 at which the arm is fully stretched.
bool paw_behind_body(double angle) { return paw_raise(angle) > 0.5; }

void draw_paw(const Canvas& canvas, double side, double angle) {
    const double raised = paw_raise(angle);
    const double a = side * angle;
    // At 0 rad the paw is centred 13 from the shoulder; at 2.5 and beyond it is 30 away and nearly
    // twice as long.
    const double along = 13 + 17 * raised;
    const double x = side * (BODY_RX - 10) + std::sin(a) * along;
    const double y = 6 + std::cos(a) * along;
    ellipse_path(canvas.cr, x, y, 9.5 + raised, 13.5 + 12 * raised, -a);
    fill_and_outline(canvas, BODY);
}

void draw_zee(const Canvas& canvas, const Zee& zee) {
    if (zee.alpha <= 0) return;
    cairo_t* cr = canvas.cr;
    const double h = zee.size / 2;
    // The letter is painted at full strength into a group and faded as a whole; faded stroke by
    // stroke, the outline would show through.
    cairo_push_group(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const auto& [colour, width] : {std::pair{ZEE_OUTLINE, zee.size * 0.26 + 5}, std::pair{ZEE, zee.size * 0.26}}) {
        cairo_move_to(cr, zee.x - h, zee.y - h);
        cairo_line_to(cr, zee.x + h, zee.y - h);
        cairo_line_to(cr, zee.x - h, zee.y + h);
        cairo_line_to(cr, zee.x + h, zee.y + h);
        stroke_even(canvas, colour, width);
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, zee.alpha);
}

}  // namespace

void draw_creature(cairo_t* cr, const Pose& pose, const Detail& detail) {
    cairo_save(cr);
    Canvas canvas{cr, {}, detail};
    // Taken before the tilt and the squash, as stroke_even measures line widths in it.
    cairo_get_matrix(cr, &canvas.cell);

    const double pivot_y = pose.pivot == Pivot::feet ? GROUND_Y : SCRUFF_Y;
    cairo_translate(cr, CENTRE_X, pivot_y);
    cairo_rotate(cr, pose.tilt);
    cairo_translate(cr, -CENTRE_X, -pivot_y);

    draw_feet(canvas, pose);

    cairo_save(cr);
    // Puts the origin at the bottom of the body, so a squash of 0.1 makes it 1.1 times as wide and
    // 0.9 times as high without lifting its base; the last shift moves the origin to the body's
    // middle, where the parts are drawn from.
    cairo_translate(cr, CENTRE_X + pose.x, CENTRE_Y + pose.y + BODY_RY);
    cairo_scale(cr, 1 + pose.squash, 1 - pose.squash);
    cairo_translate(cr, 0, -BODY_RY);
    const std::pair<double, double> paws[] = {{-1.0, pose.left_paw}, {1.0, pose.right_paw}};
    if (detail.sprout) draw_sprout(canvas, pose.sprout);
    draw_ears(canvas, pose.face_x);
    // The same test decides both loops, so a paw is drawn once, behind the body when raised and in
    // front when low.
    for (const auto& [side, angle] : paws) {
        if (detail.paws && paw_behind_body(angle)) draw_paw(canvas, side, angle);
    }
    draw_body(canvas, pose.face_x);
    draw_face(canvas, pose);
    for (const auto& [side, angle] : paws) {
        if (detail.paws && !paw_behind_body(angle)) draw_paw(canvas, side, angle);
    }
    cairo_restore(cr);
    cairo_restore(cr);

    for (const Zee& zee : pose.zees) draw_zee(canvas, zee);
}

}  // namespace pelu::sample
