// The program runs here, off the page's thread: each run starts anew on the
// answers typed so far and stops where they run out. The launch of the plot
// command comes back to us (the host import twophmap.run_command): the map
// is drawn when both files can be read, and the program is told 0; else it
// gets 1 and prints its launch message.
import { run, filesOf } from "./wasi.js";
import { readPlp, readOut } from "./mapfiles.js";

let program = null;
let points = null;

function snapshot(dir, name) {
  const f = dir.dir.contents.get(name);
  return f && f.data ? f.data.slice() : null;
}

function runProgram({ id, answers, files }) {
  let map = null;
  let refused = null;
  const imports = {
    twophmap: {
      run_command(memory, dir, ptr, len) {
        const command = new TextDecoder().decode(new Uint8Array(memory.buffer, ptr, len));
        const out = snapshot(dir, "TWOPHMAP.out");
        const plp = snapshot(dir, "TWOPHMAP.plp");
        if (!out || !plp) {
          refused = "TWOPHMAP.out ou TWOPHMAP.plp manquant";
          return 1;
        }
        const p = readPlp(plp);
        const c = p.error ? p : readOut(out, p);
        if (c.error) {
          refused = c.error;
          return 1;
        }
        map = { command, out, plp, settings: p, curves: c.curves };
        return 0;
      },
    },
  };
  // The screens up to the last answer are shown while the map is computed.
  const onLast = (transcript) => self.postMessage({ type: "partial", id, transcript });
  const r = run(program, { args: ["twophmap"], answers, files, imports, onLast });
  return { transcript: r.transcript, end: r.end, map, refused, tooLarge: r.tooLarge, files: filesOf(r.dir) };
}

// The operating points: the points program over the map's two files and
// TWOPHMAP.pts. It writes TWOPHMAP.reg (every point, with its pattern),
// TWOPHMAP.ptd (the points on the map), TWOPHMAP.ptg (whether labels are
// shown, and the labels set one by one) and prints its lines.
let mapFiles = null;

function runPoints({ pts }) {
  const files = new Map([["TWOPHMAP.out", mapFiles.out], ["TWOPHMAP.plp", mapFiles.plp], ["TWOPHMAP.pts", pts]]);
  const r = run(points, { args: ["twophmap-points"], answers: [], files });
  const after = filesOf(r.dir);
  const get = (name) => after.get(name) || null;
  return { transcript: r.transcript, end: r.end, reg: get("TWOPHMAP.reg"), ptd: get("TWOPHMAP.ptd"), ptg: get("TWOPHMAP.ptg") };
}

function transfers(o) {
  const list = [];
  const walk = (v) => {
    if (v instanceof Uint8Array || v instanceof Float64Array) list.push(v.buffer);
    else if (v instanceof Map) for (const x of v.values()) walk(x);
    else if (Array.isArray(v)) v.forEach(walk);
    else if (v && typeof v === "object") Object.values(v).forEach(walk);
  };
  walk(o);
  return [...new Set(list)];
}

self.onmessage = (ev) => {
  const m = ev.data;
  let reply;
  try {
    if (m.type === "init") {
      program = m.program;
      points = m.points || null;
      return;
    }
    if (m.type === "map") {
      mapFiles = { out: m.out, plp: m.plp };
      return;
    }
    if (m.type === "run") reply = { type: "run", id: m.id, ...runProgram(m) };
    else if (m.type === "points") {
      reply = points ? { type: "points", id: m.id, ...runPoints(m) } : { type: "points", id: m.id, missing: true };
    }
  } catch (e) {
    reply = { type: m.type, id: m.id, error: String(e && e.message ? e.message : e) };
  }
  self.postMessage(reply, transfers(reply));
};
