// Pack archives written on the spot: a ZIP writer small enough to read, and the packs that need one.
import { randomBytes } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { deflateRawSync, deflateSync } from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

export function crc32(bytes, crc = 0) {
  let c = ~crc >>> 0;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

// `entries`: [name, Buffer] pairs. Small entries are deflated, large ones stored (as a maximum pack's
// noise would not shrink anyway).
export function writeZip(path, entries) {
  const parts = [];
  const directory = [];
  let offset = 0;
  for (const [name, data] of entries) {
    const nameBytes = Buffer.from(name, 'utf8');
    const deflate = data.length < 1 << 20;
    const body = deflate ? deflateRawSync(data) : data;
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6); // UTF-8 names
    local.writeUInt16LE(deflate ? 8 : 0, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(body.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt16LE(deflate ? 8 : 0, 10);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(body.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    parts.push(local, nameBytes, body);
    directory.push(central, nameBytes);
    offset += local.length + nameBytes.length + body.length;
  }
  const directorySize = directory.reduce((sum, part) => sum + part.length, 0);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directorySize, 12);
  end.writeUInt32LE(offset, 16);
  writeFileSync(path, Buffer.concat([...parts, ...directory, end]));
  return path;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const EDGE = 1024;

function header() {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(EDGE, 0);
  ihdr.writeUInt32BE(EDGE, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  return chunk('IHDR', ihdr);
}

// Transparent rows of `width` pixels, each behind its filter byte.
const rows = (width, height) => deflateSync(Buffer.alloc(height * (1 + width * 4)));

// A 1024 × 1024 sheet whose pixel (x, y) is `pixel(x, y)`, straight RGBA 0 to 255.
export function drawnSheet(pixel) {
  const raw = Buffer.alloc(EDGE * (1 + EDGE * 4));
  for (let y = 0; y < EDGE; y++)
    for (let x = 0; x < EDGE; x++) {
      const [r, g, b, a] = pixel(x, y);
      const at = y * (1 + EDGE * 4) + 1 + x * 4;
      raw[at] = r;
      raw[at + 1] = g;
      raw[at + 2] = b;
      raw[at + 3] = a;
    }
  return Buffer.concat([SIGNATURE, header(), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// A sheet whose 16 frames no two look alike: a disc of radius 80 round the cell's centre, soft at its
// rim, in the frame's colour (and the sheet's tint), with a dark square left of its centre, lower in each
// frame, so that a flip shows too. Nothing of any frame lies outside the disc.
export const DISC_RADIUS = 80.5;
export function distinctFramesSheet(tint = 0) {
  return drawnSheet((x, y) => {
    const frame = (y >> 8) * 4 + (x >> 8);
    const u = (x % 256) - 127.5;
    const v = (y % 256) - 127.5;
    const alpha = Math.max(0, Math.min(1, DISC_RADIUS - Math.hypot(u, v)));
    if (alpha === 0) return [0, 0, 0, 0];
    if (u > -56 && u < -24 && v > -40 + 4 * frame && v < -8 + 4 * frame) return [20, 24, 30, 255];
    return [40 + 13 * frame, 200 - 9 * frame - 60 * tint, 60 + 40 * (frame % 4) + 50 * tint, Math.round(255 * alpha)];
  });
}

// A plain transparent 1024 × 1024 sheet.
export const blankSheet = () =>
  Buffer.concat([SIGNATURE, header(), chunk('IDAT', rows(EDGE, EDGE)), chunk('IEND', Buffer.alloc(0))]);

export function manifest({ packageName = 'e2e-pack', displayName = 'E2E', actions = [] } = {}) {
  return Buffer.from(
    JSON.stringify({
      schema_version: '1.0',
      package_name: packageName,
      display_name: displayName,
      custom_actions: actions.map((id) => ({
        id,
        display_name: id,
        playback: 'loop',
        duration_ms: 1000,
        sprite_path: `sprites/actions/${id}.png`,
      })),
    }),
  );
}

export function writePack(path, { packageName, displayName, idle = blankSheet(), sheets = [], actions = [] } = {}) {
  return writeZip(path, [
    ['manifest.json', manifest({ packageName, displayName, actions: actions.map(([id]) => id) })],
    ['sprites/idle.png', idle],
    ...sheets.map(([state, data]) => [`sprites/${state}.png`, data]),
    ...actions.map(([id, data]) => [`sprites/actions/${id}.png`, data]),
  ]);
}

// Every limit reached: four state sheets of 32 MiB and four action sheets of 16 MiB, each a valid
// PNG header for 1024 × 1024 followed by noise.
export function writeMaximumPack(path) {
  const sheet = (size) => {
    const bytes = randomBytes(size);
    Buffer.concat([SIGNATURE, header()]).copy(bytes, 0, 0, 24);
    return bytes;
  };
  const MIB = 1 << 20;
  return writePack(path, {
    packageName: 'maximum',
    displayName: 'Maximum',
    idle: sheet(32 * MIB),
    sheets: ['sleeping', 'walking', 'dragging'].map((state) => [state, sheet(32 * MIB)]),
    actions: ['a', 'b', 'c', 'd'].map((id) => [id, sheet(16 * MIB)]),
  });
}
