// A clock for tests: time moves only when told, timers fire in due order, and random draws are scripted.
import type { Clock, TimerId } from "../../src/clock";

interface PendingTimer {
  id: TimerId;
  due: number;
  // Order among timers due at the same moment: the one armed first fires first.
  seq: number;
  callback: () => void;
  every: number | null;
}

// Lets promise continuations (shell replies, awaited waits) run before the next timer fires.
async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await new Promise<void>((resolve) => setImmediate(resolve));
}

export class FakeClock implements Clock {
  private wall: number;
  private mono = 0;
  private nextId = 1;
  private nextSeq = 1;
  private timers: PendingTimer[] = [];
  private draws: number[] = [];
  fallbackDraw = 0.5;

  constructor(startWall = Date.UTC(2026, 0, 1)) {
    this.wall = startWall;
  }

  now(): number {
    return this.wall;
  }

  monotonic(): number {
    return this.mono;
  }

  setTimeout(callback: () => void, ms: number): TimerId {
    return this.add(callback, ms, null);
  }

  setInterval(callback: () => void, ms: number): TimerId {
    return this.add(callback, ms, ms);
  }

  clearTimeout(id: TimerId): void {
    this.timers = this.timers.filter((timer) => timer.id !== id);
  }

  clearInterval(id: TimerId): void {
    this.clearTimeout(id);
  }

  random(): number {
    return this.draws.shift() ?? this.fallbackDraw;
  }

  // The next draws of `random`, in order; afterwards `fallbackDraw`.
  scriptRandom(...values: number[]): void {
    this.draws.push(...values);
  }

  pendingTimers(): number {
    return this.timers.length;
  }

  // Moves time forward by `ms`, firing every timer that falls due on the way, in due order.
  async advance(ms: number): Promise<void> {
    const end = this.mono + ms;
    await settle();
    for (;;) {
      const next = this.earliest();
      if (!next || next.due > end) break;
      this.moveTo(next.due);
      if (next.every === null) this.timers = this.timers.filter((timer) => timer !== next);
      else {
        next.due += next.every;
        next.seq = this.nextSeq++;
      }
      next.callback();
      await settle();
    }
    this.moveTo(end);
  }

  private add(callback: () => void, ms: number, every: number | null): TimerId {
    const id = this.nextId++;
    this.timers.push({
      id,
      due: this.mono + Math.max(0, ms),
      seq: this.nextSeq++,
      callback,
      every: every === null ? null : Math.max(1, every),
    });
    return id;
  }

  // Ties go to the timer set first, as in a browser.
  private earliest(): PendingTimer | undefined {
    let best: PendingTimer | undefined;
    for (const timer of this.timers)
      if (!best || timer.due < best.due || (timer.due === best.due && timer.seq < best.seq)) best = timer;
    return best;
  }

  private moveTo(mono: number): void {
    this.wall += mono - this.mono;
    this.mono = mono;
  }
}
