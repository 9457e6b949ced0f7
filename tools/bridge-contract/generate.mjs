#!/usr/bin/env node
// generate.mjs BRIDGE_MD [--cpp HEADER] [--ts MODULE]: the bridge's names for the host and the page.
// A file is written only when its text changes, so that what depends on it is not rebuilt for nothing.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ContractError, cppHeader, parseContract, tsModule } from './bridge-contract.mjs';

function writeIfChanged(path, text) {
  let old = null;
  try {
    old = readFileSync(path, 'utf8');
  } catch {
    // not there yet
  }
  if (old === text) return;
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
}

const [source, ...options] = process.argv.slice(2);
const outputs = { '--cpp': cppHeader, '--ts': tsModule };
if (!source || options.length % 2 !== 0 || options.some((option, i) => i % 2 === 0 && !(option in outputs))) {
  console.error('usage: generate.mjs BRIDGE_MD [--cpp HEADER] [--ts MODULE]');
  process.exit(2);
}
try {
  const repository = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
  const contract = parseContract(readFileSync(source, 'utf8'), relative(repository, resolve(source)));
  for (let i = 0; i < options.length; i += 2) writeIfChanged(options[i + 1], outputs[options[i]](contract));
} catch (error) {
  if (!(error instanceof ContractError) && error.code !== 'ENOENT') throw error;
  console.error(`bridge-contract: ${error.message}`);
  process.exit(1);
}
