// The one channel to the host: a script message with a reply, and events called back into the page.
import type { Operation, ShellEvent } from "./bridge-names.generated";

interface PeluMessageHandler {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { pelu?: PeluMessageHandler } };
    __peluShellEvent?: (name: string, payload: unknown) => void;
  }
}

type EventHandler = (payload: unknown) => void;
const eventHandlers = new Map<string, Set<EventHandler>>();

// Defined at import, before any request, so that no event the host sends is lost.
window.__peluShellEvent = (name, payload) => {
  for (const handler of eventHandlers.get(name) ?? []) handler(payload);
};

export function onShellEvent(name: ShellEvent, handler: EventHandler): () => void {
  let handlers = eventHandlers.get(name);
  if (!handlers) eventHandlers.set(name, (handlers = new Set()));
  handlers.add(handler);
  return () => handlers.delete(handler);
}

export function failureText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return typeof reason === "string" ? reason : String(reason);
}

// Resolves with the host's reply; rejects with the host's failure text as a plain string, whose wording
// is the host's own: the page shows it and never reads it.
export async function invoke<T>(cmd: Operation, args: Record<string, unknown> = {}): Promise<T> {
  const handler = window.webkit?.messageHandlers?.pelu;
  if (!handler) throw "無法連接 Pelu Pet Player 主程式";
  try {
    return (await handler.postMessage({ cmd, args })) as T;
  } catch (reason) {
    throw failureText(reason);
  }
}
