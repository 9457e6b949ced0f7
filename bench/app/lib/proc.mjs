// What a set of processes costs, read from /proc: CPU time over all their threads, and memory as
// PSS (each shared page counted once, split among its sharers), per process.
import { execFileSync } from 'node:child_process';
import { closeSync, openSync, readFileSync, readSync } from 'node:fs';

const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

// The process's own user and system time in seconds, or undefined once it is gone.
export function cpuSeconds(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // Fields after the command name, which may hold spaces: state is field 3, utime 14, stime 15.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS;
  } catch {
    return undefined;
  }
}

export function pssKiB(pid) {
  try {
    return Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
  } catch {
    return undefined;
  }
}

export function command(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return undefined;
  }
}

// The parts of a WebKitGTK program by their command names; anything else is the UI process's.
export function kind(pid) {
  const name = command(pid) ?? '';
  if (name.startsWith('WebKitWebProces')) return 'web';
  if (name.startsWith('WebKitNetworkPr')) return 'network';
  return 'ui';
}

// CPU seconds by pid, for the processes alive now.
export function cpuSnapshot(pids) {
  const snapshot = new Map();
  for (const pid of pids) {
    const seconds = cpuSeconds(pid);
    if (seconds !== undefined) snapshot.set(pid, seconds);
  }
  return snapshot;
}

// CPU time between two snapshots; a process that started in between counts from zero.
export function cpuBetween(before, after) {
  let seconds = 0;
  for (const [pid, now] of after) seconds += now - (before.get(pid) ?? 0);
  return seconds;
}

// PSS { total, ui, web, network } in MiB, as the machine has it now: pages shared with other
// programs (other WebKit users of the same libraries) count only in part.
export function pssByKind(pids) {
  const sums = { total: 0, ui: 0, web: 0, network: 0 };
  for (const pid of pids) {
    const kib = pssKiB(pid);
    if (kib === undefined) continue;
    sums.total += kib / 1024;
    sums[kind(pid)] += kib / 1024;
  }
  return sums;
}

const PAGE = 4096;
const PRESENT = 1n << 63n;
const PFN_MASK = (1n << 55n) - 1n;

// The physical frames of the resident pages of a process (/proc/<pid>/pagemap, which gives frame
// numbers to root only), read only over the mappings smaps reports something resident in.
function residentFrames(pid) {
  const frames = [];
  let smaps;
  let fd;
  try {
    smaps = readFileSync(`/proc/${pid}/smaps`, 'utf8');
    fd = openSync(`/proc/${pid}/pagemap`, 'r');
  } catch {
    return frames;
  }
  try {
    const ranges = [];
    let range = null;
    for (const line of smaps.split('\n')) {
      const head = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
      if (head) {
        range = { from: parseInt(head[1], 16) / PAGE, to: parseInt(head[2], 16) / PAGE };
        continue;
      }
      if (range && /^Rss:\s+[1-9]/.test(line)) ranges.push(range);
    }
    const chunk = Buffer.alloc(8 * 65536);
    for (const { from, to } of ranges) {
      for (let page = from; page < to; page += 65536) {
        const count = Math.min(65536, to - page);
        const got = readSync(fd, chunk, 0, count * 8, page * 8);
        for (let i = 0; i < got / 8; i++) {
          const entry = chunk.readBigUInt64LE(i * 8);
          if (entry & PRESENT) frames.push(Number(entry & PFN_MASK));
        }
      }
    }
  } catch {
    // the process ended meanwhile
  } finally {
    closeSync(fd);
  }
  return frames;
}

// PSS as it would be with nothing else running, in MiB, { total, ui, web, network }: each resident
// page split among those of `pids` that map it only. Other programs sharing a library then change
// nothing, unlike PSS, which splits its pages with them too.
export function pssAlone(pids) {
  const framesOf = pids.map((pid) => ({ pid, frames: residentFrames(pid) }));
  const sharers = new Map();
  for (const { frames } of framesOf) {
    for (const frame of new Set(frames)) sharers.set(frame, (sharers.get(frame) ?? 0) + 1);
  }
  const sums = { total: 0, ui: 0, web: 0, network: 0 };
  for (const { pid, frames } of framesOf) {
    let pages = 0;
    for (const frame of frames) pages += 1 / sharers.get(frame);
    const mib = (pages * PAGE) / 2 ** 20;
    sums.total += mib;
    sums[kind(pid)] += mib;
  }
  return sums;
}
