// Runs a WebAssembly module (wasm32-wasi) under Node's WASI as a program:
//
//   node --no-warnings tools/wasi-run.mjs MODULE.wasm [ARG...]
//
// The module sees the working folder as "." (and nothing else), the
// environment, and the standard streams; its exit status is this process's.
// No command can start here: the module's command runner (the host import
// twophmap.run_command) gets -1, "could not be started". Only what Node 18's
// node:wasi offers is used.
import { readFileSync } from 'node:fs';
import { WASI } from 'node:wasi';

const [file, ...args] = process.argv.slice(2);
if (!file) {
  process.stderr.write('usage: node tools/wasi-run.mjs MODULE.wasm [ARG...]\n');
  process.exit(2);
}

const wasi = new WASI({
  version: 'preview1',
  args: [file, ...args],
  env: process.env,
  preopens: { '.': process.cwd() },
  returnOnExit: true,
});

const imports = {
  wasi_snapshot_preview1: wasi.wasiImport,
  // run_command(command, length): the launch result; nothing can start.
  twophmap: { run_command: (_ptr, _len) => -1 },
};

const module = await WebAssembly.compile(readFileSync(file));
const instance = await WebAssembly.instantiate(module, imports);
process.exitCode = wasi.start(instance) ?? 0;
