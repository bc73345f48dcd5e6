// The page: the program in a console, the map it draws, operating points,
// downloads. The program itself runs in a worker (worker.js); the module
// and the worker's script are inside the page.
import { parseAnswers, answersFragment } from "./answers.js";
import { drawMap, PATTERNS } from "./svg.js";
import { MAX_FILE } from "./limits.js";

/* global WORKER_SOURCE */
const MAX_PTS_BYTES = 64 << 20; // a larger TWOPHMAP.pts is refused
const PASTE_INLINE = 1 << 20; // a larger paste is kept aside, not shown in the box
const MAX_MARKS = 20000;
const MAX_LABELS = 2000;

const $ = (id) => document.getElementById(id);
const enc = new TextEncoder();
const dec = new TextDecoder();
const screen = $("screen");
const line = $("line");
const status = $("status");

function say(el, text, bad = false) {
  el.textContent = text;
  el.classList.toggle("bad", bad);
}

function moduleFromPage(id) {
  const el = document.getElementById(id);
  if (!el || !el.textContent.trim()) return null;
  const bin = atob(el.textContent.trim());
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return WebAssembly.compile(bytes);
}

const workerUrl = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: "text/javascript" }));
let program = null;
let pointsProgram = null;

// ---- the console ------------------------------------------------------

let shown = "";
function render(text) {
  if (text.startsWith(shown)) screen.append(text.slice(shown.length));
  else screen.textContent = text;
  shown = text;
  const box = $("console");
  box.scrollTop = box.scrollHeight;
}

function transcriptText(transcript) {
  return transcript.map(([, bytes]) => dec.decode(bytes)).join("").replace(/\r\n/g, "\n");
}

// What a terminal shows for the program's bytes: a carriage return goes
// back to the start of the line (what follows writes over it), a line feed
// or form feed goes down a line, a tab to the next multiple of eight.
function terminalText(transcript) {
  const lines = [[]];
  let row = 0, col = 0;
  for (const [, bytes] of transcript) {
    for (const ch of dec.decode(bytes)) {
      if (ch === "\r") col = 0;
      else if (ch === "\n") {
        row++;
        col = 0;
      } else if (ch === "\f" || ch === "\v") row++;
      else if (ch === "\b") col = Math.max(0, col - 1);
      else if (ch === "\t") col = (col >> 3) * 8 + 8;
      else {
        while (lines.length <= row) lines.push([]);
        const l = lines[row];
        while (l.length < col) l.push(" ");
        l[col++] = ch;
        continue;
      }
      while (lines.length <= row) lines.push([]);
    }
  }
  return lines.map((l) => l.join("")).join("\n");
}

// One run of the program: the answers typed (or linked) so far, from the
// folder the last run left. Each new answer runs it again from the start.
let session = { answers: [], files: new Map(), prefix: "", done: false, lines: [] };
let folder = new Map();
let runner = null;
let running = 0;
let runId = 0;
let stopTimer = 0;
// For the tests and the timing: when the last answer was given and the
// map drawn, how many runs have ended and how many maps were drawn.
const progress = { answered: 0, drawn: 0, ended: 0, maps: 0, placed: 0 };
window.twophmapProgress = progress;

function startRunner() {
  if (runner) runner.terminate();
  runner = new Worker(workerUrl);
  runner.postMessage({ type: "init", program });
  runner.onmessage = (ev) => onRun(ev.data);
  runner.onerror = (ev) => {
    running = 0;
    say(status, `Le programme n'a pas pu tourner : ${ev.message}`, true);
  };
}

function launch() {
  if (running) startRunner();
  running = ++runId;
  line.disabled = false;
  clearTimeout(stopTimer);
  stopTimer = setTimeout(() => {
    if (running) {
      say(status, "Calcul en cours… (Ctrl-C arrête le programme)");
      $("stop").hidden = false;
    }
  }, 400);
  runner.postMessage({ type: "run", id: runId, answers: session.answers, files: session.files });
}

function newSession(lines, note = "") {
  const answers = lines.map((l) => {
    const a = new Uint8Array(l.length + 1);
    a.set(l);
    a[l.length] = 10;
    return a;
  });
  session = { answers, files: folder, prefix: shown && !shown.endsWith("\n") ? shown + "\n" : shown, done: false };
  say(status, note, note !== "");
  launch();
}

function answer(bytes) {
  if (session.done) {
    newSession([]);
    return;
  }
  session.answers = [...session.answers, bytes];
  progress.answered = performance.now();
  launch();
}

function stop() {
  if (!running) return;
  running = 0;
  startRunner();
  session.done = true;
  render(shown + "^C\n");
  $("stop").hidden = true;
  say(status, "Programme arrêté. Entrée pour le relancer.");
}

function onRun(r) {
  if (r.id !== running) return;
  if (r.type === "partial") {
    render(session.prefix + terminalText(r.transcript));
    return;
  }
  running = 0;
  clearTimeout(stopTimer);
  $("stop").hidden = true;
  if (r.error) {
    say(status, `Le programme n'a pas pu tourner : ${r.error}`, true);
    return;
  }
  render(session.prefix + terminalText(r.transcript));
  if (r.end.how === "waiting") {
    if (!status.classList.contains("bad")) say(status, "");
    line.focus();
    return;
  }
  session.done = true;
  progress.ended++;
  folder = r.files;
  if (r.end.how === "crash") say(status, `Le programme s'est arrêté : ${r.end.message}. Entrée pour le relancer.`, true);
  else if (r.refused) say(status, `Carte non tracée : ${r.refused}. Entrée pour relancer le programme.`, true);
  else say(status, `Programme terminé (code ${r.end.code}). Entrée pour le relancer.`, r.end.code !== 0);
  if (r.tooLarge.length) {
    say(status, `${status.textContent} Écriture refusée : ${r.tooLarge.join(", ")} dépasserait ${MAX_FILE >> 20} Mo, la limite de cette page.`, true);
  }
  if (r.map) showMap(r.map, session.answers);
  line.focus();
}

line.addEventListener("keydown", (e) => {
  if (e.key === "Enter") {
    e.preventDefault();
    const v = line.value;
    line.value = "";
    answer(enc.encode(v + "\n"));
  } else if (e.ctrlKey && (e.key === "d" || e.key === "D")) {
    // Ctrl-D: the end of the input at the start of a line; after some
    // text it hands that text over without a line end, as a terminal does.
    e.preventDefault();
    const v = line.value;
    line.value = "";
    if (session.done && v === "") return;
    answer(v === "" ? null : enc.encode(v));
  } else if (e.ctrlKey && (e.key === "c" || e.key === "C") && !window.getSelection().toString()) {
    e.preventDefault();
    stop();
  }
});
$("console").addEventListener("mouseup", () => {
  if (!window.getSelection().toString()) line.focus();
});
$("stop").addEventListener("click", stop);

// ---- the map ----------------------------------------------------------

let current = null; // { map, lines, points, svg, frame }
const urls = {};

function offer(id, name, bytes, type = "application/octet-stream") {
  const a = $(id);
  if (urls[id]) URL.revokeObjectURL(urls[id]);
  if (!bytes) {
    a.hidden = true;
    a.removeAttribute("href");
    return;
  }
  urls[id] = URL.createObjectURL(new Blob([bytes], { type }));
  a.href = urls[id];
  a.download = name;
  a.hidden = false;
}

function showMap(map, answers) {
  const lines = answers.filter((a) => a !== null).map((a) => (a[a.length - 1] === 10 ? a.subarray(0, a.length - 1) : a));
  current = { map, lines, points: null };
  redraw();
  progress.drawn = performance.now();
  progress.maps++;
  offer("dl-out", "TWOPHMAP.out", map.out);
  offer("dl-plp", "TWOPHMAP.plp", map.plp);
  const href = location.href.replace(/#.*$/, "") + answersFragment(lines);
  const link = $("link");
  link.href = href;
  link.textContent = href;
  $("linkbox").hidden = false;
  try {
    history.replaceState(null, "", answersFragment(lines));
  } catch (_) {
    // Some browsers refuse it from file:; the link on the page is enough.
  }
  if (pts) placePoints();
}

function redraw() {
  const { svg, frame } = drawMap(current.map, current.points);
  $("map").innerHTML = svg;
  current.svg = svg;
  current.frame = frame;
  offer("dl-svg", "TWOPHMAP.svg", enc.encode('<?xml version="1.0" encoding="utf-8"?>\n' + svg + "\n"), "image/svg+xml");
  $("mapbox").hidden = false;
}

const sci = (v) => v.toExponential(3).toUpperCase();

// The mouse over the map: both velocities and the pattern there.
let asked = null;
let asking = false;
$("map").addEventListener("mousemove", (e) => {
  const svg = $("map").querySelector("svg");
  if (!svg || !current) return;
  const p = svg.createSVGPoint();
  p.x = e.clientX;
  p.y = e.clientY;
  const q = p.matrixTransform(svg.getScreenCTM().inverse());
  const b = current.frame.box;
  if (q.x < b.L || q.x > b.R || q.y < b.T || q.y > b.B) {
    $("readout").textContent = "";
    return;
  }
  const x = current.frame.ux(q.x), y = current.frame.uy(q.y);
  $("readout").textContent = `U_GS = ${sci(x)} m/s, U_LS = ${sci(y)} m/s`;
  asked = { x, y };
  if (!asking) classify();
});

// ---- operating points -------------------------------------------------

let pts = null; // bytes of TWOPHMAP.pts
let pointsWorker = null;
const pointsJobs = new Map();
let jobId = 0;

// The points worker keeps the map's two files; each job sends the points.
let pointsMap = null;
function pointsJob(ptsBytes) {
  if (!pointsWorker) {
    pointsWorker = new Worker(workerUrl);
    pointsWorker.postMessage({ type: "init", program, points: pointsProgram });
    pointsWorker.onmessage = (ev) => {
      const done = pointsJobs.get(ev.data.id);
      pointsJobs.delete(ev.data.id);
      if (done) done(ev.data);
    };
  }
  if (pointsMap !== current.map) {
    pointsMap = current.map;
    pointsWorker.postMessage({ type: "map", out: current.map.out, plp: current.map.plp });
  }
  const id = ++jobId;
  return new Promise((resolve) => {
    pointsJobs.set(id, resolve);
    pointsWorker.postMessage({ type: "points", id, pts: ptsBytes });
  });
}

async function classify() {
  asking = true;
  while (asked && current && pointsProgram) {
    const { x, y } = asked;
    asked = null;
    const r = await pointsJob(enc.encode(`${x} ${y}\n`));
    const row = r.ptd ? readPoints(r.ptd, null).list[0] : null;
    if (row && !asked) {
      $("readout").textContent = `U_GS = ${sci(x)} m/s, U_LS = ${sci(y)} m/s : ${PATTERNS[row.pattern][0]}`;
    }
  }
  asking = false;
}

// The points on the map, from TWOPHMAP.ptd ("U_GS U_LS pattern side
// "label"") and TWOPHMAP.ptg, which holds the labels with a quote or a
// backslash ("set label N '...' at U_GS, U_LS @ptsleft") and ptslabels.
function readPoints(ptd, ptg) {
  const script = ptg ? dec.decode(ptg) : "";
  const alone = new Map();
  for (const m of script.matchAll(/^set label \d+ '((?:[^']|'')*)' at (\S+), (\S+) @pts(left|right)$/gm)) {
    alone.set(`${m[2]} ${m[3]}`, m[1].replace(/''/g, "'"));
  }
  const labels = !/^ptslabels = 0$/m.test(script);
  const list = [];
  for (const l of dec.decode(ptd).split("\n")) {
    const m = /^(\S+) (\S+) (\d) (\d) "(.*)"$/.exec(l);
    if (!m) continue;
    const x = Number(m[1]), y = Number(m[2]);
    const label = m[5] !== "" ? m[5] : alone.get(`${m[1]} ${m[2]}`) || "";
    list.push({ x, y, pattern: Number(m[3]) - 1, label });
  }
  return { list, labels };
}

async function placePoints() {
  if (!current) {
    say($("ptsmsg"), "Les points seront placés sur la carte dès qu'elle sera tracée.");
    return;
  }
  if (!pointsProgram) {
    say($("ptsmsg"), "Cette page n'a pas le programme des points.", true);
    return;
  }
  const mine = current;
  say($("ptsmsg"), "Points en cours de classement…");
  const r = await pointsJob(pts);
  if (mine !== current) return;
  $("ptslog").textContent = r.transcript ? transcriptText(r.transcript) : "";
  offer("dl-reg", "TWOPHMAP.reg", r.reg);
  if (r.error || !r.ptd) {
    say($("ptsmsg"), `Points non placés${r.error ? " : " + r.error : ""}.`, true);
    current.points = null;
    redraw();
    progress.placed++;
    return;
  }
  const { list: rows, labels } = readPoints(r.ptd, r.ptg);
  // Markers that would fall on the same pixel in the same colour are drawn once.
  const seen = new Set();
  const list = [];
  let labelled = 0;
  for (const p of rows) {
    const key = `${Math.round(current.frame.px(p.x))},${Math.round(current.frame.py(p.y))},${p.pattern}`;
    if (seen.has(key) && !(labels && p.label)) continue;
    seen.add(key);
    if (list.length >= MAX_MARKS) break;
    if (p.label && labels) {
      if (labelled >= MAX_LABELS) p.label = "";
      else labelled++;
    }
    list.push(p);
  }
  current.points = { list, labels };
  redraw();
  let msg = `${rows.length} point(s) sur la carte.`;
  if (list.length < rows.length) msg += ` ${list.length} marqueurs dessinés : les autres se confondent avec eux ou dépassent ${MAX_MARKS} ; tous sont dans TWOPHMAP.reg.`;
  say($("ptsmsg"), msg);
  progress.placed++;
}

function takePoints(bytes, what) {
  if (bytes.length > MAX_PTS_BYTES) {
    say($("ptsmsg"), `${what} refusé : ${bytes.length} octets, plus que ${MAX_PTS_BYTES} ; la carte reste telle quelle.`, true);
    return;
  }
  pts = bytes;
  placePoints();
}

async function takeFile(file) {
  if (!file) return;
  if (file.size > MAX_PTS_BYTES) {
    say($("ptsmsg"), `${file.name} refusé : ${file.size} octets, plus que ${MAX_PTS_BYTES} ; la carte reste telle quelle.`, true);
    return;
  }
  takePoints(new Uint8Array(await file.arrayBuffer()), file.name);
}

$("ptsfile").addEventListener("change", (e) => takeFile(e.target.files[0]));
document.addEventListener("dragover", (e) => e.preventDefault());
document.addEventListener("drop", (e) => {
  e.preventDefault();
  if (e.dataTransfer && e.dataTransfer.files.length) takeFile(e.dataTransfer.files[0]);
});
$("ptstext").addEventListener("paste", (e) => {
  const text = e.clipboardData ? e.clipboardData.getData("text/plain") : "";
  if (text.length <= PASTE_INLINE) return;
  // A large paste is not put in the box (the page would crawl): it is taken
  // as the points file as it is.
  e.preventDefault();
  if (text.length > MAX_PTS_BYTES) {
    say($("ptsmsg"), `Texte collé refusé : ${text.length} caractères, plus que ${MAX_PTS_BYTES} ; la carte reste telle quelle.`, true);
    return;
  }
  say($("ptsmsg"), `Texte collé de ${text.length} caractères, pris comme TWOPHMAP.pts.`);
  takePoints(enc.encode(text), "Texte collé");
});
$("ptsplace").addEventListener("click", () => takePoints(enc.encode($("ptstext").value), "Texte"));

// ---- start ------------------------------------------------------------

function fromLink() {
  const r = parseAnswers(location.hash);
  if (r && r.error) {
    newSession([], r.error);
    return;
  }
  newSession(r ? r.lines : []);
}

window.addEventListener("hashchange", fromLink);

(async () => {
  line.focus();
  try {
    program = await moduleFromPage("twophmap-wasm");
    pointsProgram = await moduleFromPage("twophpts-wasm");
  } catch (e) {
    say(status, `Module illisible : ${e.message}`, true);
    return;
  }
  startRunner();
  fromLink();
})();
