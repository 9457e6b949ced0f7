// What a set of processes costs, read from /proc: CPU time over all their threads, and memory as
// PSS (each shared page counted once, split among its sharers), per process.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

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

// { pss, private } in KiB: private pages are the process's alone, whatever else runs on the machine.
export function memoryKiB(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)[1]);
    return { pss: field('Pss'), private: field('Private_Clean') + field('Private_Dirty') };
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

// PSS { total, ui, web, network } and the private pages of all of them, in MiB.
export function pssByKind(pids) {
  const sums = { total: 0, ui: 0, web: 0, network: 0, private: 0 };
  for (const pid of pids) {
    const kib = memoryKiB(pid);
    if (kib === undefined) continue;
    sums.total += kib.pss / 1024;
    sums[kind(pid)] += kib.pss / 1024;
    sums.private += kib.private / 1024;
  }
  return sums;
}
