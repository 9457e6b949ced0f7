// What the host offers beyond the base contract, asked once at start. Any rejection of the question,
// whatever its text, means a host of the base contract: it offers nothing newer.
import type { NewerEvent, NewerOperation } from "./bridge-names.generated";
import { invoke } from "./invoke";

export interface HostCapabilities {
  offers(operation: NewerOperation): boolean;
  sends(event: NewerEvent): boolean;
}

const names = (list: unknown): Set<unknown> => new Set(Array.isArray(list) ? list : []);

export async function askCapabilities(): Promise<HostCapabilities> {
  let answer: { operations?: unknown; events?: unknown } | null = null;
  try {
    answer = await invoke("app.capabilities");
  } catch {
    // a host of the base contract
  }
  const operations = names(answer?.operations);
  const events = names(answer?.events);
  return { offers: (operation) => operations.has(operation), sends: (event) => events.has(event) };
}

// Subscribes with `subscribe` where the host sends `event`; the function returned ends the
// subscription, also one still being made. A host without the event: nothing is heard, as before.
export function listenWhereSent(
  capabilities: Promise<HostCapabilities>,
  event: NewerEvent,
  subscribe: () => Promise<() => Promise<void>>,
): () => void {
  let stopped = false;
  let unlisten: (() => Promise<void>) | null = null;
  void capabilities.then((host) => {
    if (stopped || !host.sends(event)) return;
    subscribe().then(
      (stop) => {
        if (stopped) void stop().catch(() => {});
        else unlisten = stop;
      },
      () => {},
    );
  });
  return () => {
    stopped = true;
    if (unlisten) void unlisten().catch(() => {});
  };
}
