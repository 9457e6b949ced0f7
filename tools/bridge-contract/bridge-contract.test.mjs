import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parseContract } from './bridge-contract.mjs';

// A bridge document cut to its three tables, with prose between them as the real one has.
const document = ({ operations = [], refused = ['| `window.minimize` |'], events = [] } = {}) =>
  [
    '# Bridge',
    '',
    '| `cmd` | contract | `args` | reply value | permission |',
    '|---|---|---|---|---|',
    '| `load_pack_from_path` | base | `path`: string | the pack | host command |',
    '| `window.listen` | base | `event` | an id | default |',
    '| `app.set_status_menu` | newer | booleans | `null` | added |',
    ...operations,
    '',
    'Refused:',
    '',
    '| refused `cmd` |',
    '|---|',
    ...refused,
    '',
    '| event | contract | subscribed by | payload | sent |',
    '|---|---|---|---|---|',
    '| `"moved"` | base | `window.listen` with `event: "moved"` | `{id, x, y}` | on a move |',
    '| `"menu"` | newer | `app.set_status_menu` (no id) | `{item}` | on a choice \\| of the user |',
    ...events,
    '',
  ].join('\n');

test('the tables give every name with its contract, permission and subscription', () => {
  assert.deepEqual(parseContract(document()), {
    operations: [
      { name: 'load_pack_from_path', contract: 'base', permission: 'host command' },
      { name: 'window.listen', contract: 'base', permission: 'default' },
      { name: 'app.set_status_menu', contract: 'newer', permission: 'added' },
    ],
    refused: ['window.minimize'],
    events: [
      { name: 'moved', contract: 'base', listened: true },
      { name: 'menu', contract: 'newer', listened: false },
    ],
  });
});

test('a table that does not read right is refused with where and why', async (t) => {
  const cases = [
    {
      name: 'a name in capitals',
      doc: document({ operations: ['| `window.Hide` | newer | — | `null` | added |'] }),
      error: /docs\/bridge\.md:8: the operations table: `window\.Hide` is not one operation name/,
    },
    {
      name: 'two names in one cell',
      doc: document({ operations: ['| `app.name`, `app.version` | base | — | text | default |'] }),
      error: /:8: the operations table: .* is not one operation name/,
    },
    {
      name: 'a contract mistyped',
      doc: document({ operations: ['| `window.hide` | newr | — | `null` | added |'] }),
      error: /:8: the contract of window\.hide "newr" is none of "base", "newer"/,
    },
    {
      name: 'a permission that is none of the table',
      doc: document({ operations: ['| `window.hide` | newer | — | `null` | allowed |'] }),
      error: /:8: the permission of window\.hide "allowed" is none of "default", "added", "host command"/,
    },
    {
      name: 'a row short of a cell',
      doc: document({ operations: ['| `window.hide` | newer | `null` | added |'] }),
      error: /:8: the operations table: 4 cells where its header has 5/,
    },
    {
      name: 'a name listed twice, once as refused',
      doc: document({ refused: ['| `window.listen` |'] }),
      error: /:13: "window\.listen" is listed already \(line 6, "window\.listen"\)/,
    },
    {
      name: 'two names that would make one identifier',
      doc: document({ operations: ['| `window_listen` | newer | — | `null` | added |'] }),
      error: /:8: "window_listen" is listed already \(line 6, "window\.listen"\)/,
    },
    {
      name: 'an event of no operation',
      doc: document({ events: ['| `"dropped"` | newer | `window.drop_listen` | `{id}` | on a drop |'] }),
      error: /the events table: "dropped" is subscribed by .*, which names no operation of the table/,
    },
    {
      name: 'an event name without its quotes',
      doc: document({ events: ['| `dropped` | newer | `window.listen` | `{id}` | on a drop |'] }),
      error: /the events table: `dropped` is not one event name/,
    },
    {
      name: 'a table gone',
      doc: document().replace('| refused `cmd` |', '| `cmd` refused |'),
      error: /docs\/bridge\.md: no refused operations table \(a table headed \| refused `cmd` \|\)/,
    },
  ];
  for (const { name, doc, error } of cases) await t.test(name, () => assert.throws(() => parseContract(doc), error));
});
