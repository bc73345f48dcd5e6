// Runs a WebAssembly module (wasm32-wasi) under Node's WASI as a program:
//
//   node --no-warnings tools/wasi-run.mjs [--result N] [--commands FILE] MODULE.wasm [ARG...]
//
// The module sees the working folder as "." (and nothing else), the
// environment and the standard streams; its exit status is this process's.
// No command can start here: the module's command runner (the host import
// twophmap.run_command: the command's address and length in, the launch
// result out) gets -1, "could not be started", or N with --result;
// --commands appends each command's bytes and a line feed to FILE.
// Only what Node 18's node:wasi offers is used.
import { appendFileSync, readFileSync } from 'node:fs';
import { WASI } from 'node:wasi';

const argv = process.argv.slice(2);
let result = -1;
let log = null;
for (;;) {
  if (argv[0] === '--result' && argv.length > 1) result = Number.parseInt(argv.splice(0, 2)[1], 10);
  else if (argv[0] === '--commands' && argv.length > 1) log = argv.splice(0, 2)[1];
  else break;
}
const [file, ...args] = argv;
if (!file || Number.isNaN(result)) {
  process.stderr.write('usage: node tools/wasi-run.mjs [--result N] [--commands FILE] MODULE.wasm [ARG...]\n');
  process.exit(2);
}

const wasi = new WASI({
  version: 'preview1',
  args: [file, ...args],
  env: process.env,
  preopens: { '.': process.cwd() },
  returnOnExit: true,
});

let memory = null;
const imports = {
  wasi_snapshot_preview1: wasi.wasiImport,
  twophmap: {
    run_command(ptr, len) {
      if (log !== null) {
        appendFileSync(log, Buffer.concat([Buffer.from(memory.buffer, ptr, len), Buffer.from('\n')]));
      }
      return result;
    },
  },
};

const module = await WebAssembly.compile(readFileSync(file));
const instance = await WebAssembly.instantiate(module, imports);
memory = instance.exports.memory;
process.exitCode = wasi.start(instance) ?? 0;
