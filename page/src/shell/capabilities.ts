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
