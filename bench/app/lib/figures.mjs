// Runs reduced to their median with min and max, ratios to the anchors, and the printed tables.

export function spread(values) {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  if (sorted.length === 0) return null;
  const middle = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  return { median, min: sorted[0], max: sorted.at(-1), runs: sorted.length };
}

const digits = (value) => (Math.abs(value) >= 100 ? 0 : Math.abs(value) >= 10 ? 1 : 2);
export const number = (value, places = digits(value)) =>
  value === undefined || value === null ? '—' : value.toFixed(places);

// "4.91 (4.40–5.80)"; a single run prints its value alone.
export function spreadText(s, places) {
  if (!s) return '—';
  if (s.runs === 1) return number(s.median, places);
  return `${number(s.median, places)} (${number(s.min, places)}–${number(s.max, places)})`;
}

export function ratioText(value, anchor) {
  if (!value || !anchor || !anchor.median) return '—';
  return `×${number(value.median / anchor.median)}`;
}

// Columns of text, padded to their widest cell.
export function table(rows) {
  const widths = rows[0].map((_, i) => Math.max(...rows.map((row) => String(row[i]).length)));
  return rows
    .map((row) =>
      row
        .map((cell, i) => String(cell).padEnd(widths[i]))
        .join('  ')
        .trimEnd(),
    )
    .join('\n');
}
