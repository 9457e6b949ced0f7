// Every source of time and chance the player uses, behind one seam so that tests can drive it.

export type TimerId = number;

export interface Clock {
  // Wall clock, ms since the epoch: activity and trigger due times.
  now(): number;
  // Monotonic ms: the progress of a wander glide, immune to wall-clock jumps.
  monotonic(): number;
  setTimeout(callback: () => void, ms: number): TimerId;
  clearTimeout(id: TimerId): void;
  setInterval(callback: () => void, ms: number): TimerId;
  clearInterval(id: TimerId): void;
  // Uniform in [0, 1).
  random(): number;
}

export const systemClock: Clock = {
  now: () => Date.now(),
  monotonic: () => performance.now(),
  setTimeout: (callback, ms) => window.setTimeout(callback, ms),
  clearTimeout: (id) => window.clearTimeout(id),
  setInterval: (callback, ms) => window.setInterval(callback, ms),
  clearInterval: (id) => window.clearInterval(id),
  random: () => Math.random(),
};

export function sleepFor(clock: Clock, ms: number): Promise<void> {
  return new Promise((resolve) => clock.setTimeout(resolve, ms));
}
