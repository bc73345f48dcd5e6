// Runs a WASI command module over an in-memory working folder, with the
// console as a terminal: standard input and output are character devices,
// and each read of standard input takes one answer (one typed line).
import { MAX_FILE } from "./limits.js";
import { WASI, WASIProcExit, Fd, File, OpenFile, PreopenDirectory, wasi } from "@bjorn3/browser_wasi_shim";

// Thrown by a read when every answer has been taken: the run stops there and
// waits for the next line, to be run again from the start with it.
export const OUT_OF_ANSWERS = Symbol("out of answers");

function charDevice(rights) {
  const st = new wasi.Fdstat(wasi.FILETYPE_CHARACTER_DEVICE, 0);
  st.fs_rights_base = BigInt(rights);
  return { ret: 0, fdstat: st };
}

// The terminal's keyboard. An answer is a byte array (a line with its line
// feed) or null for Ctrl-D at the start of a line: an empty read, the end
// of the input. Each answer is echoed into the transcript when it is read.
class Keyboard extends Fd {
  constructor(answers, echo, onLast) {
    super();
    this.answers = answers;
    this.next = 0;
    this.rest = null;
    this.echo = echo;
    this.onLast = onLast;
  }
  fd_fdstat_get() { return charDevice(wasi.RIGHTS_FD_READ); }
  fd_filestat_get() { return { ret: 0, filestat: new wasi.Filestat(0n, wasi.FILETYPE_CHARACTER_DEVICE, 0n) }; }
  fd_read(size) {
    if (this.rest === null) {
      if (this.next >= this.answers.length) throw OUT_OF_ANSWERS;
      const a = this.answers[this.next++];
      if (a !== null) this.echo(a);
      if (this.next === this.answers.length) this.onLast();
      if (a === null) return { ret: 0, data: new Uint8Array(0) };
      this.rest = a;
    }
    const data = this.rest.subarray(0, size);
    this.rest = size < this.rest.length ? this.rest.subarray(size) : null;
    return { ret: 0, data };
  }
}

class Screen extends Fd {
  constructor(write) {
    super();
    this.write = write;
  }
  fd_fdstat_get() { return charDevice(wasi.RIGHTS_FD_WRITE); }
  fd_filestat_get() { return { ret: 0, filestat: new wasi.Filestat(0n, wasi.FILETYPE_CHARACTER_DEVICE, 0n) }; }
  fd_write(data) {
    this.write(data);
    return { ret: 0, nwritten: data.byteLength };
  }
}


// A file whose buffer grows by doubling: the shim's own copies the whole
// file at every write, which a map of tens of megabytes cannot afford.
class GrowingOpenFile extends OpenFile {
  fd_write(data) {
    const f = this.file;
    const pos = Number(this.file_pos);
    const end = pos + data.byteLength;
    if (end > MAX_FILE) {
      f.refused = true;
      return { ret: wasi.ERRNO_FBIG, nwritten: 0 };
    }
    if (end > f.data.byteLength) {
      let buf = f.data.buffer;
      if (end > buf.byteLength || f.data.byteOffset !== 0) {
        const grown = new Uint8Array(Math.min(MAX_FILE, Math.max(end, 2 * f.data.byteLength, 4096)));
        grown.set(f.data);
        buf = grown.buffer;
      }
      f.data = new Uint8Array(buf, 0, end);
    }
    f.data.set(data, pos);
    this.file_pos = BigInt(end);
    return { ret: 0, nwritten: data.byteLength };
  }
}

class GrowingFile extends File {
  path_open(oflags, rights, fdflags) {
    const r = super.path_open(oflags, rights, fdflags);
    if (r.fd_obj === null) return r;
    const fd = new GrowingOpenFile(this);
    fd.file_pos = r.fd_obj.file_pos;
    return { ret: r.ret, fd_obj: fd };
  }
}

// The working folder: every file in it, new ones too, is a growing file.
function folderOf(files) {
  const dir = new PreopenDirectory(".", new Map());
  for (const [name, bytes] of files) dir.dir.contents.set(name, new GrowingFile(bytes));
  const create = dir.dir.create_entry_for_path.bind(dir.dir);
  dir.dir.create_entry_for_path = (path, isDir) => {
    const r = create(path, isDir);
    if (r.entry instanceof File) {
      const f = new GrowingFile(new ArrayBuffer(0));
      for (const [name, e] of dir.dir.contents) if (e === r.entry) dir.dir.contents.set(name, f);
      r.entry = f;
    }
    return r;
  };
  return dir;
}

// The folder's files as name -> bytes (copies).
export function filesOf(dir) {
  const out = new Map();
  for (const [name, e] of dir.dir.contents) if (e instanceof File) out.set(name, e.data.slice());
  return out;
}

// One run: answers (see Keyboard), the folder's files at the start
// (name -> bytes), the host's imports beside WASI's. Returns the transcript
// (a list of [kind, bytes], kind "o" output, "e" error output, "i" echoed
// input), how the run ended and the folder afterwards. onLast(transcript)
// is told the transcript when the last answer has been read, before the
// program goes on with it.
export function run(module, { args, answers, files, imports = {}, onLast = () => {} }) {
  const transcript = [];
  const put = (kind) => (bytes) => {
    const last = transcript[transcript.length - 1];
    if (last && last[0] === kind) last[1].push(bytes.slice());
    else transcript.push([kind, [bytes.slice()]]);
  };
  const dir = folderOf(files);
  const joined = () => transcript.map(([k, parts]) => [k, concat(parts)]);
  const keyboard = new Keyboard(answers, put("i"), () => onLast(joined()));
  const shim = new WASI(args, [], [keyboard, new Screen(put("o")), new Screen(put("e")), dir], { debug: false });
  const host = {};
  for (const [mod, fns] of Object.entries(imports)) {
    host[mod] = {};
    for (const [name, fn] of Object.entries(fns)) host[mod][name] = (...a) => fn(shim.inst.exports.memory, dir, ...a);
  }
  const instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: shim.wasiImport, ...host });
  let end;
  try {
    end = { how: "exit", code: shim.start(instance) };
  } catch (e) {
    if (e === OUT_OF_ANSWERS) end = { how: "waiting" };
    else if (e instanceof WASIProcExit) end = { how: "exit", code: e.code };
    else end = { how: "crash", message: String(e && e.message ? e.message : e) };
  }
  const tooLarge = [...dir.dir.contents].filter(([, e]) => e.refused).map(([name]) => name);
  return { transcript: joined(), end, dir, tooLarge };
}

export function concat(parts) {
  let n = 0;
  for (const p of parts) n += p.length;
  const out = new Uint8Array(n);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}
