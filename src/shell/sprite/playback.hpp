// Which of a sheet's 16 frames shows when, and when the sequence starts again: the rules of the page's
// stepped animations, kept by the host that steps the frames.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace pelu::shell::sprite {

inline constexpr int FRAMES = 16;  // 4 columns × 4 rows, row by row

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

struct Timing {
  double cycle_ms = 0;  // one pass through the 16 frames
  bool once = false;    // one pass, then the last frame stays
};

// The frame (0 to 15) shown `elapsed` after the start: each for a sixteenth of the cycle.
int frame_at(Milliseconds elapsed, const Timing& timing);
// The elapsed time at which the frame shown at `elapsed` gives way to the next; none once a single
// pass has ended.
std::optional<Milliseconds> next_frame_change(Milliseconds elapsed, const Timing& timing);

// What the page asks to show.
struct Show {
  std::string key;    // its identity: a new one starts again at frame 1
  std::string sheet;  // a URL the host serves
  Timing timing;
  bool mirrored = false;
  bool sleeping = false;  // the sleeping state's softer shadow
};

// The running sequence of what is shown. A new key starts at frame 1 when it is first painted; the
// same key keeps its phase, its sheet and cycle changed under it, as a running CSS animation keeps its
// time when its duration changes. Paused, the phase stands still.
class Playback {
 public:
  void show(Show show);
  void clear();
  const std::optional<Show>& shown() const { return shown_; }

  // The frame to paint at `now`; the first paint of a key starts its clock.
  int paint(Clock::time_point now);
  int frame(Clock::time_point now) const;
  // When the painted frame next changes; none before the first paint, while paused, or once done.
  std::optional<Clock::time_point> next_change(Clock::time_point now) const;

  void pause(Clock::time_point now);
  void resume(Clock::time_point now);

 private:
  Milliseconds elapsed(Clock::time_point now) const;

  std::optional<Show> shown_;
  std::optional<Clock::time_point> started_;
  std::optional<Milliseconds> paused_at_;  // the elapsed time it stands at
};

}  // namespace pelu::shell::sprite
