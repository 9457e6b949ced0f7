/*
 * Maps time to a frame number by counting sixteenths of a cycle, and keeps the clock of what is
 * shown. show stores the request, the first paint sets started_, and frame and next_change measure
 * from it. While paused_at_ is set it replaces the running clock, and resume moves started_ to
 * match it.
 */
#include "shell/sprite/playback.hpp"

#include <cmath>
#include <utility>

namespace pelu::shell::sprite {
namespace {

// Whole frames since the start; a cycle that is not a positive number shows frame 1 for good.
std::optional<double> steps(Milliseconds elapsed, const Timing& timing) {
  // Written as a negated comparison so that a NaN cycle is refused too.
  if (!(timing.cycle_ms > 0) || elapsed.count() < 0) return std::nullopt;
  return std::floor(elapsed.count() * FRAMES / timing.cycle_ms);
}

}  // namespace

int frame_at(Milliseconds elapsed, const Timing& timing) {
  const auto done = steps(elapsed, timing);
  if (!done) return 0;
  // With a 1600 ms cycle, 1700 ms makes 17 steps: a single pass stays at frame 15, a repeating one
  // wraps to 1.
  if (timing.once && *done >= FRAMES) return FRAMES - 1;
  return static_cast<int>(std::fmod(*done, FRAMES));
}

std::optional<Milliseconds> next_frame_change(Milliseconds elapsed, const Timing& timing) {
  const auto done = steps(elapsed, timing);
  if (!done || (timing.once && *done >= FRAMES - 1)) return std::nullopt;
  // At 250 ms of a 1600 ms cycle two steps are done, so the change comes at 3 * 1600 / 16 = 300
  // ms.
  return Milliseconds((*done + 1) * timing.cycle_ms / FRAMES);
}

void Playback::show(Show show) {
  if (!shown_ || shown_->key != show.key) {
    started_.reset();
    // A new key shown during a pause stays paused, but at its first frame.
    if (paused_at_) paused_at_ = Milliseconds(0);
  }
  shown_ = std::move(show);
}

void Playback::clear() {
  shown_.reset();
  started_.reset();
}

Milliseconds Playback::elapsed(Clock::time_point now) const {
  if (paused_at_) return *paused_at_;
  if (!started_) return Milliseconds(0);
  return now - *started_;
}

int Playback::paint(Clock::time_point now) {
  // A first paint during a pause dates the start back by the paused time, so the clock agrees with
  // the frame shown.
  if (!started_ && shown_) started_ = paused_at_ ? now - std::chrono::duration_cast<Clock::duration>(*paused_at_) : now;
  return frame(now);
}

int Playback::frame(Clock::time_point now) const { return shown_ ? frame_at(elapsed(now), shown_->timing) : 0; }

std::optional<Clock::time_point> Playback::next_change(Clock::time_point now) const {
  if (!shown_ || !started_ || paused_at_) return std::nullopt;
  const auto change = next_frame_change(now - *started_, shown_->timing);
  if (!change) return std::nullopt;
  return *started_ + std::chrono::duration_cast<Clock::duration>(*change);
}

void Playback::pause(Clock::time_point now) {
  if (!paused_at_) paused_at_ = elapsed(now);
}

void Playback::resume(Clock::time_point now) {
  if (!paused_at_) return;
  // Moving the start leaves out the time spent paused: now minus started_ equals the paused time
  // again.
  if (started_) started_ = now - std::chrono::duration_cast<Clock::duration>(*paused_at_);
  paused_at_.reset();
}

}  // namespace pelu::shell::sprite
