#pragma once

#include <cairo.h>

#include <string>
#include <vector>

// The characters shipped beside the sample, drawn as folders of numbered frames with a pack.json,
// which pelupack-make turns into their packs.
namespace pelu::sample {

inline constexpr int CHARACTER_FRAME_PX = 512;  // twice the cell, so the maker's filter scales them down
inline constexpr int CHARACTER_FRAMES = 16;

struct CharacterSheet {
    std::string folder;  // "idle", "actions/flap", ...
    bool loops;
    // Draws the frame at `t`: 0 ≤ t < 1 over a loop, 0 ≤ t ≤ 1 over a one-shot, in a 256-unit square.
    void (*draw)(cairo_t* cr, double t);
};

struct Character {
    std::string name;       // the folder, and the pack's file name before .pelupack.zip
    std::string pack_json;  // names, playback and durations
    std::vector<CharacterSheet> sheets;
};

std::vector<Character> characters();

// Where frame `i` of a sheet of `CHARACTER_FRAMES` falls in its pass.
double frame_time(const CharacterSheet& sheet, int i);

}  // namespace pelu::sample
