// Reads the operation, refused-operation and event tables of docs/bridge.md, the one list of the
// bridge's names, and writes them out for the host (a C++ header) and the page (a TypeScript module).

const OPERATIONS_HEADER = ['`cmd`', 'contract', '`args`', 'reply value', 'permission'];
const REFUSED_HEADER = ['refused `cmd`'];
const EVENTS_HEADER = ['event', 'contract', 'subscribed by', 'payload', 'sent'];

const CONTRACTS = ['base', 'newer'];
const PERMISSIONS = ['default', 'added', 'host command'];
// Lower-case words joined by dots: also what makes a C++ identifier once the dots are underscores.
const OPERATION_NAME = /^[a-z][a-z0-9_]*(\.[a-z][a-z0-9_]*)*$/;
const EVENT_NAME = /^[a-z][a-z0-9_]*$/;
// The operation that subscribes the events the page names to it; the others come with their operation.
const LISTEN = 'window.listen';

export class ContractError extends Error {}

// A table row's cells; a `|` inside a code span or written `\|` belongs to the cell.
function cells(line) {
  const found = [];
  let cell = '';
  let inCode = false;
  let escaped = false;
  for (const char of line.trim().slice(1)) {
    if (escaped) {
      cell += char;
      escaped = false;
      continue;
    }
    if (char === '\\') escaped = true;
    if (char === '`') inCode = !inCode;
    if (char === '|' && !inCode && !escaped) {
      found.push(cell.trim());
      cell = '';
    } else {
      cell += char;
    }
  }
  if (cell.trim() !== '') found.push(cell.trim());
  return found;
}

const isRow = (line) => line.trimStart().startsWith('|');

// The rows of the one table whose header is `header`, each with its line number.
function table(lines, header, title, fail) {
  const starts = [];
  lines.forEach((line, index) => {
    if (isRow(line) && JSON.stringify(cells(line)) === JSON.stringify(header)) starts.push(index);
  });
  if (starts.length !== 1)
    fail(
      0,
      `${starts.length === 0 ? 'no' : 'more than one'} ${title} table (a table headed | ${header.join(' | ')} |)`,
    );
  const rows = [];
  for (let index = starts[0] + 2; index < lines.length && isRow(lines[index]); index += 1) {
    const row = cells(lines[index]);
    if (row.length !== header.length)
      fail(index + 1, `the ${title} table: ${row.length} cells where its header has ${header.length}`);
    rows.push({ line: index + 1, row });
  }
  if (rows.length === 0) fail(starts[0] + 1, `the ${title} table has no rows`);
  return rows;
}

// The one name a cell holds, written `name` (or `"name"` for an event).
function nameIn(cell, pattern, quoted) {
  const match = quoted ? /^`"([^"`]*)"`$/.exec(cell) : /^`([^`]*)`$/.exec(cell);
  return match && pattern.test(match[1]) ? match[1] : null;
}

export function parseContract(markdown, source = 'docs/bridge.md') {
  const lines = markdown.split('\n');
  const fail = (line, message) => {
    throw new ContractError(`${source}${line ? `:${line}` : ''}: ${message}`);
  };
  const seen = new Map();
  const claim = (name, line) => {
    const identifier = name.replaceAll('.', '_');
    const earlier = seen.get(identifier);
    if (earlier !== undefined) fail(line, `"${name}" is listed already (line ${earlier.line}, "${earlier.name}")`);
    seen.set(identifier, { name, line });
  };
  const oneOf = (value, allowed, what, line) => {
    if (!allowed.includes(value))
      fail(line, `${what} "${value}" is none of ${allowed.map((item) => `"${item}"`).join(', ')}`);
    return value;
  };

  const operations = table(lines, OPERATIONS_HEADER, 'operations', fail).map(({ line, row }) => {
    const name = nameIn(row[0], OPERATION_NAME, false);
    if (!name)
      fail(
        line,
        `the operations table: ${row[0]} is not one operation name in backticks (lower-case words joined by dots)`,
      );
    claim(name, line);
    return {
      name,
      contract: oneOf(row[1], CONTRACTS, `the contract of ${name}`, line),
      permission: oneOf(row[4], PERMISSIONS, `the permission of ${name}`, line),
    };
  });
  const refused = table(lines, REFUSED_HEADER, 'refused operations', fail).map(({ line, row }) => {
    const name = nameIn(row[0], OPERATION_NAME, false);
    if (!name) fail(line, `the refused operations table: ${row[0]} is not one operation name in backticks`);
    claim(name, line);
    return name;
  });
  const eventLines = new Map();
  const events = table(lines, EVENTS_HEADER, 'events', fail).map(({ line, row }) => {
    const name = nameIn(row[0], EVENT_NAME, true);
    if (!name) fail(line, `the events table: ${row[0]} is not one event name, written \`"name"\``);
    if (eventLines.has(name)) fail(line, `"${name}" is listed already (line ${eventLines.get(name)})`);
    eventLines.set(name, line);
    const by = /^`([^`]*)`/.exec(row[2])?.[1];
    const operation = operations.find((candidate) => candidate.name === by);
    if (!operation)
      fail(line, `the events table: "${name}" is subscribed by ${row[2]}, which names no operation of the table`);
    return {
      name,
      contract: oneOf(row[1], CONTRACTS, `the contract of "${name}"`, line),
      listened: operation.name === LISTEN,
    };
  });
  return { operations, refused, events };
}

const identifier = (name) => name.replaceAll('.', '_');
const quoted = (name) => JSON.stringify(name);

export function cppHeader(contract) {
  const shell = contract.operations.filter((operation) => operation.permission !== 'host command');
  const host = contract.operations.filter((operation) => operation.permission === 'host command');
  const newerOperations = contract.operations.filter((operation) => operation.contract === 'newer');
  const newerEvents = contract.events.filter((event) => event.contract === 'newer');
  const listened = contract.events.filter((event) => event.listened);
  const enumeration = (name, items) =>
    `enum class ${name} {\n${items.map((item) => `  ${identifier(item.name)},\n`).join('')}};\n`;
  const named = (type, constant, items) =>
    `inline constexpr std::array<Named<${type}>, ${items.length}> ${constant} = {{\n` +
    items.map((item) => `    {${quoted(item.name)}, ${type}::${identifier(item.name)}},\n`).join('') +
    '}};\n';
  const names = (constant, items) =>
    `inline constexpr std::array<std::string_view, ${items.length}> ${constant} = {\n` +
    items.map((item) => `    ${quoted(typeof item === 'string' ? item : item.name)},\n`).join('') +
    '};\n';
  return `// Generated from docs/bridge.md by tools/bridge-contract: change the tables there, not this file.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace pelu::bridge {

// The window operations the page may call (permission "default" or "added").
${enumeration('ShellOperation', shell)}
// The operations the host's own dispatcher answers (permission "host command").
${enumeration('HostCommand', host)}
${enumeration('Event', contract.events)}
template <typename Id>
struct Named {
  std::string_view name;
  Id id;
};

// Each in the order of its enumeration, so that an id indexes its own entry.
${named('ShellOperation', 'SHELL_OPERATIONS', shell)}
${named('HostCommand', 'HOST_COMMANDS', host)}
${named('Event', 'EVENTS', contract.events)}
// Known, so that asking for one is refused as not allowed rather than unknown.
${names('REFUSED_OPERATIONS', contract.refused)}
// What \`window.listen\` subscribes, in the table's order.
inline constexpr std::array<Event, ${listened.length}> LISTENED_EVENTS = {${listened.map((event) => `Event::${identifier(event.name)}`).join(', ')}};

// Beyond the base contract: what \`app.capabilities\` answers.
${names('NEWER_OPERATIONS', newerOperations)}
${names('NEWER_EVENTS', newerEvents)}
constexpr std::string_view name_of(ShellOperation id) { return SHELL_OPERATIONS[static_cast<std::size_t>(id)].name; }
constexpr std::string_view name_of(HostCommand id) { return HOST_COMMANDS[static_cast<std::size_t>(id)].name; }
constexpr std::string_view name_of(Event id) { return EVENTS[static_cast<std::size_t>(id)].name; }

}  // namespace pelu::bridge
`;
}

export function tsModule(contract) {
  const list = (items) => `[${items.map((item) => quoted(typeof item === 'string' ? item : item.name)).join(', ')}]`;
  const of = (items, contractName) => items.filter((item) => item.contract === contractName);
  return `// Generated from docs/bridge.md by tools/bridge-contract: change the tables there, not this file.

export const BRIDGE_NAMES = {
  baseOperations: ${list(of(contract.operations, 'base'))},
  newerOperations: ${list(of(contract.operations, 'newer'))},
  refusedOperations: ${list(contract.refused)},
  baseEvents: ${list(of(contract.events, 'base'))},
  newerEvents: ${list(of(contract.events, 'newer'))},
  // Subscribed by \`window.listen\`, in the table's order.
  listenedEvents: ${list(contract.events.filter((event) => event.listened))},
} as const;

export type BridgeNames = { readonly [K in keyof typeof BRIDGE_NAMES]: readonly string[] };

export type BaseOperation = (typeof BRIDGE_NAMES.baseOperations)[number];
export type NewerOperation = (typeof BRIDGE_NAMES.newerOperations)[number];
export type Operation = BaseOperation | NewerOperation;
export type NewerEvent = (typeof BRIDGE_NAMES.newerEvents)[number];
export type ShellEvent = (typeof BRIDGE_NAMES.baseEvents)[number] | NewerEvent;
export type ListenedEvent = (typeof BRIDGE_NAMES.listenedEvents)[number];
`;
}
