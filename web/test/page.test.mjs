// The page in headless Chromium, opened from its file: the program's files
// byte for byte against the native program on the same answers, typed or
// linked; the curves by tube width; operating points and TWOPHMAP.reg
// against the native points program; failure reports; downloads; input
// the page must refuse or survive.
//   TW_PAGE      the built page (build-wasm/twophmap.html)
//   TW_NATIVE    the native program (build/twophmap)
//   TW_NATIVE_POINTS  the native points program (build/twophmap-points)
//   TW_PAGE_POINTS    0 when the page was built without the points program
//   TW_PAGE_ONLY      a pattern: only the checks whose names match it
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { launch } from "./browser.mjs";

const PAGE = pathToFileURL(resolve(process.env.TW_PAGE || "build-wasm/twophmap.html")).href;
const NATIVE = resolve(process.env.TW_NATIVE || "build/twophmap");
const NATIVE_POINTS = resolve(process.env.TW_NATIVE_POINTS || "build/twophmap-points");
// The desktop's colours of the patterns (TWOPHMAP.plt).
const COLOURS = { "bulles dispersées": "#17becf", bulles: "#8c564b", bouchons: "#e377c2", agité: "#000000", annulaire: "#bcbd22" };

// One browser for all the checks below, each a subtest of this one.
let browser;
const temps = [];
const checks = [];
const check = (name, options, fn) => checks.push([name, fn ? options : {}, fn || options]);

function tempDir() {
  const d = mkdtempSync(join(tmpdir(), "tw-page-"));
  temps.push(d);
  return d;
}

// The native program in an empty folder, on these answer lines; no command
// can start (PATH leads nowhere), which changes none of its files.
function native(lines) {
  const dir = tempDir();
  const r = spawnSync(NATIVE, [], { cwd: dir, input: lines.map((l) => l + "\n").join(""), env: { PATH: dir },
    maxBuffer: 1 << 26 });
  const file = (n) => (existsSync(join(dir, n)) ? readFileSync(join(dir, n)) : null);
  return { dir, status: r.status, stdout: r.stdout, stderr: r.stderr.toString(), out: file("TWOPHMAP.out"), plp: file("TWOPHMAP.plp") };
}

function nativePoints(dir, pts) {
  writeFileSync(join(dir, "TWOPHMAP.pts"), pts);
  const r = spawnSync(NATIVE_POINTS, [], { cwd: dir, maxBuffer: 1 << 26 });
  return { stderr: r.stderr.toString(), reg: readFileSync(join(dir, "TWOPHMAP.reg")) };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const hasTmux = spawnSync("tmux", ["-V"]).status === 0;

// What a terminal shows of the native program given these answers (null:
// Ctrl-D), each typed at its prompt: tmux runs it, and its screen and
// history are read back.
async function terminal(lines) {
  const dir = tempDir();
  const tm = (...a) => spawnSync("tmux", ["-L", `twpage${process.pid}`, ...a], { encoding: "utf8" });
  const screen = () => tm("capture-pane", "-p", "-S", "-", "-E", "-").stdout;
  const seen = async (pred) => {
    for (let i = 0; i < 200 && !pred(screen()); i++) await sleep(50);
  };
  tm("new-session", "-d", "-x", "200", "-y", "80", "-c", dir, `env PATH=${dir} ${NATIVE}; sleep 60`);
  try {
    for (let i = 0; i < lines.length; i++) {
      await seen((s) => s.split("arreter  --->").length > i + 1);
      if (lines[i] === null) tm("send-keys", "C-d");
      else tm("send-keys", "-l", lines[i]), tm("send-keys", "Enter");
    }
    await seen((s) => s.includes("Retour DOS"));
    return screen();
  } finally {
    tm("kill-server");
  }
}

// Lines without their trailing blanks, and no blank lines at the end.
const lines = (text) => text.split("\n").map((l) => l.trimEnd()).join("\n").trimEnd();

async function open(fragment = "") {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(PAGE + fragment);
  await page.waitForFunction(() => document.getElementById("screen").textContent.includes("--->"));
  return page;
}

const progress = (page) => page.evaluate(() => ({ ...window.twophmapProgress }));
const until = (page, key, n, timeout = 60000) =>
  page.waitForFunction(([k, v]) => window.twophmapProgress[k] >= v, [key, n], { timeout });

// A download link's bytes, through a real download.
async function download(page, id) {
  const [d] = await Promise.all([page.waitForEvent("download"), page.click(`#${id}`)]);
  const path = await d.path();
  return { name: d.suggestedFilename(), bytes: readFileSync(path) };
}

async function curves(page) {
  return page.$$eval("#map svg g.curve > title", (ts) => ts.map((t) => t.textContent[0]));
}

const fragmentOf = (lines) => "#answers=" + lines.map((l) => encodeURIComponent(l)).join(";");

check("typed answers and linked answers give the native files; E only in a wide tube", async () => {
  const cases = [
    { how: "typed", lines: ["6,50", "0,0", "0,0"], curves: ["E", "F", "G", "H", "J"] },
    { how: "typed", lines: ["0,0", "2,100", "0,0"], curves: ["F", "G", "H", "J"] },
    { how: "link", lines: ["6,50", "0,0", "0,0"], curves: ["E", "F", "G", "H", "J"] },
    { how: "link", lines: ["0,0", "1,0.05", "5,7", "0,0"], curves: ["F", "G", "H", "J"] },
  ];
  for (const c of cases) {
    const what = `${c.how} ${c.lines.join(" ")}`;
    const page = await open(c.how === "link" ? fragmentOf(c.lines) : "");
    if (c.how === "typed") {
      for (const l of c.lines) {
        await page.keyboard.type(l);
        await page.keyboard.press("Enter");
      }
    }
    await until(page, "maps", 1);
    const want = native(c.lines);
    const out = await download(page, "dl-out");
    const plp = await download(page, "dl-plp");
    assert.equal(out.name, "TWOPHMAP.out");
    assert.equal(plp.name, "TWOPHMAP.plp");
    assert.ok(out.bytes.equals(want.out), `${what}: TWOPHMAP.out`);
    assert.ok(plp.bytes.equals(want.plp), `${what}: TWOPHMAP.plp`);
    assert.deepEqual(await curves(page), c.curves, what);
    // The screens, with each answer echoed after its prompt.
    const screen = await page.textContent("#screen");
    for (const l of c.lines) assert.ok(screen.includes(`--->${l}\n`), `${what}: ${l} echoed`);
    assert.ok(screen.includes("PARAMETRES DE LA CARTE"), what);
    // The link of the map on the page, and the map it opens is the same.
    const href = await page.getAttribute("#link", "href");
    assert.ok(href.endsWith(fragmentOf(c.lines)), `${what}: ${href}`);
    const svg = await download(page, "dl-svg");
    assert.equal(svg.name, "TWOPHMAP.svg");
    assert.match(svg.bytes.toString(), /^<\?xml[^]*<svg xmlns="http:\/\/www.w3.org\/2000\/svg"[^]*<title>J : /);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

check("the console shows what a terminal shows, answers typed and Ctrl-D", { skip: !hasTmux && "tmux not installed" }, async () => {
  const answers = ["6,50", "7,3", "0,0", "5,40", null];
  const page = await open();
  for (const a of answers) {
    if (a === null) await page.keyboard.press("Control+D");
    else await page.keyboard.type(a + "\n");
  }
  await until(page, "ended", 1);
  assert.equal(lines(await page.textContent("#screen")), lines(await terminal(answers)));
  await page.close();
});

check("the console: waits when linked answers run out, Ctrl-D ends the input, a malformed link is refused", async () => {
  let page = await open(fragmentOf(["6,50"]));
  await page.waitForFunction(() => document.getElementById("screen").textContent.includes("--->6,50\n"));
  assert.equal(await page.evaluate(() => document.activeElement.id), "line");
  await page.keyboard.press("Control+D");
  await until(page, "ended", 1);
  assert.match(await page.textContent("#screen"), /Retour DOS/);
  assert.equal((await progress(page)).maps, 0);
  await page.close();

  page = await open("#answers=6%2C50;0%2G0");
  assert.match(await page.textContent("#status"), /Lien refusé : « %2G »/);
  assert.ok(!(await page.textContent("#screen")).includes("6,50"), "no answer taken from a refused link");
  await page.close();
});

// Reports as the native program gives them, in the console, while the map
// drawn before stays.
async function failures(cases) {
  const page = await open(fragmentOf(["0,0", "0,0"]));
  await until(page, "maps", 1);
  let ended = (await progress(page)).ended;
  for (const lines of cases) {
    await page.evaluate((f) => { location.hash = f; }, fragmentOf(lines));
    await until(page, "ended", ++ended, 120000);
    const want = native(lines);
    const screen = await page.textContent("#screen");
    const report = want.stderr.trim().split(/\r?\n/)[0];
    assert.ok(report && screen.includes(report), `${lines}: ${want.stderr} in\n${screen.slice(-600)}`);
    assert.match(await page.textContent("#status"), new RegExp(`code ${want.status}`));
    assert.equal((await progress(page)).maps, 1, "the map drawn before stays");
    assert.equal(await page.locator("#map svg g.curve").count(), 4);
  }
  await page.close();
}

check("a failure the program finds itself: its report in the console", () => failures([["0,0", "5,-1", "0,0"]]));

// Files the page cannot draw (a range below zero has no place on a
// logarithmic axis): the program is told 1 and says so, the page says why.
check("a map the page cannot draw: the launch message with 1, the reason, the map drawn before stays", async () => {
  const page = await open(fragmentOf(["0,0", "0,0"]));
  await until(page, "maps", 1);
  await page.evaluate((f) => { location.hash = f; }, fragmentOf(["0,0", "4,-1", "0,0"]));
  await until(page, "ended", 2);
  assert.match(await page.textContent("#screen"), /\nGnuplot script launch was not successful :  1\n?$/);
  assert.match(await page.textContent("#status"), /Carte non tracée : TWOPHMAP.plp : domaine hors d'une échelle logarithmique/);
  assert.equal((await progress(page)).maps, 1);
  assert.equal(await page.locator("#map svg g.curve").count(), 4);
  await page.close();
});

// Division by zero and a runaway E curve that overflows: WebAssembly has
// neither traps nor flags, and the program finds them itself.
check("floating-point failures: their reports in the console",
  () => failures([["0,0", "5,0", "0,0"], ["0,0", "3,-1", "0,0"]]));

const noPoints = process.env.TW_PAGE_POINTS === "0" && "the page was built without the points program";

check("operating points: markers where they belong in their pattern's colour, TWOPHMAP.reg as on the desktop", { skip: noPoints }, async () => {
  const lines = ["6,50", "0,0", "0,0"];
  const pts = Buffer.from("\ufeff# U_GS U_LS label\n0.5 0.2 Pompe 2, été\n12 0.05\n0.05 0.01 bulle\n0.3 5 \"quoted\"\n" +
    "1,5 0.2\n-1 1\n500 1 hors\n50 1e-1 anneau\n");
  const page = await open(fragmentOf(lines));
  await until(page, "maps", 1);
  await page.setInputFiles("#ptsfile", { name: "TWOPHMAP.pts", mimeType: "text/plain", buffer: pts });
  await until(page, "placed", 1);
  const want = native(lines);
  const reg = await download(page, "dl-reg");
  assert.equal(reg.name, "TWOPHMAP.reg");
  const desk = nativePoints(want.dir, pts);
  assert.ok(reg.bytes.equals(desk.reg), `TWOPHMAP.reg:\n${reg.bytes}\nwanted:\n${desk.reg}`);
  assert.equal((await page.textContent("#ptslog")).trim(), desk.stderr.trim());
  // Each point of TWOPHMAP.reg on the map: a marker at its place (from the
  // plot frame and the ranges) in its pattern's colour.
  const plp = want.plp.toString();
  const range = (a) => new RegExp(`${a}range\\[ *([^:]+): *([^\\]]+)\\]`).exec(plp).slice(1).map(Number);
  const [x0, x1] = range("x"), [y0, y1] = range("y");
  const frame = await page.$eval("#map svg rect[stroke=black]", (r) => ["x", "y", "width", "height"].map((a) => Number(r.getAttribute(a))));
  const marks = await page.$$eval("#map svg circle.point", (cs) => cs.map((c) => [Number(c.getAttribute("cx")), Number(c.getAttribute("cy")), c.getAttribute("fill")]));
  const rows = reg.bytes.toString().split("\n").filter((l) => l && !l.startsWith("#"));
  const onMap = rows.filter((l) => !l.includes("hors carte"));
  assert.equal(rows.length, 6);
  assert.equal(marks.length, onMap.length);
  for (const l of onMap) {
    const x = Number(l.slice(0, 14)), y = Number(l.slice(14, 28));
    const pattern = Object.keys(COLOURS).filter((p) => l.slice(30).startsWith(p)).sort((a, b) => b.length - a.length)[0];
    const cx = frame[0] + (Math.log(x / x0) / Math.log(x1 / x0)) * frame[2];
    const cy = frame[1] + frame[3] - (Math.log(y / y0) / Math.log(y1 / y0)) * frame[3];
    const m = marks.find(([mx, my]) => Math.abs(mx - cx) < 0.2 && Math.abs(my - cy) < 0.2);
    assert.ok(m, `a marker at ${cx},${cy} for ${l}`);
    assert.equal(m[2], COLOURS[pattern], l);
  }
  assert.ok(await page.locator("#map svg text", { hasText: "Pompe 2, été" }).count() === 1);
  assert.ok(await page.locator("#map svg text", { hasText: '"quoted"' }).count() === 1);
  // The mouse over the map: both velocities and the pattern there.
  const [mx, my] = marks[0];
  const box = await page.locator("#map svg").boundingBox();
  await page.mouse.move(box.x + (mx * box.width) / 960, box.y + (my * box.height) / 720);
  await page.waitForFunction(() => / : \S/.test(document.getElementById("readout").textContent));
  assert.match(await page.textContent("#readout"), /^U_GS = \S+ m\/s, U_LS = \S+ m\/s : /);
  await page.close();
});

check("a dense map (36 MB): the page stays responsive, the file is exact, the drawing thinned", async () => {
  const lines = ["0,0", "5,100000", "6,100000", "0,0"];
  const page = await open(fragmentOf(lines));
  // While the program computes, the page answers at once.
  const t = Date.now();
  await page.evaluate(() => 1);
  assert.ok(Date.now() - t < 1000);
  await until(page, "maps", 1, 120000);
  const want = native(lines);
  assert.equal(want.out.length, 36179425);
  assert.ok((await download(page, "dl-out")).bytes.equals(want.out), "the dense map's TWOPHMAP.out");
  assert.ok((await page.$eval("#map svg", (s) => s.outerHTML.length)) < 2e6, "the drawing is thinned");
  assert.deepEqual(page.errors, []);
  await page.close();
});

check("bad points: a million lines, binary bytes, a 100 MB paste; the page stays responsive and keeps its map", { skip: noPoints }, async () => {
  const page = await open(fragmentOf(["0,0", "0,0"]));
  await until(page, "maps", 1);

  const big = Buffer.alloc(1e6 * 14);
  for (let i = 0; i < 1e6; i++) big.write(`${(0.1 + (i % 1000) * 0.01).toFixed(2).padStart(5)} ${(0.01 + (i % 997) * 0.001).toFixed(3)}\n`.padStart(14), i * 14);
  await page.setInputFiles("#ptsfile", { name: "big.pts", mimeType: "text/plain", buffer: big });
  await page.waitForFunction(() => document.getElementById("ptsmsg").textContent.includes("en cours"));
  const t2 = Date.now();
  await page.evaluate(() => 1);
  assert.ok(Date.now() - t2 < 1000);
  await until(page, "placed", 1, 120000);
  assert.match(await page.textContent("#ptsmsg"), /1000000 point\(s\) sur la carte\. \d+ marqueurs dessinés/);

  const binary = Buffer.alloc(1 << 16);
  for (let i = 0; i < binary.length; i++) binary[i] = (i * 7919) % 256;
  await page.setInputFiles("#ptsfile", { name: "binary.pts", mimeType: "application/octet-stream", buffer: binary });
  await until(page, "placed", 2, 120000);
  assert.match(await page.textContent("#ptslog"), /ligne illisible, ignorée/);

  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.setData("text/plain", "0.5 0.2\n".repeat(100 * (1 << 20) / 8 + 1));
    document.getElementById("ptstext").dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));
  });
  assert.match(await page.textContent("#ptsmsg"), /Texte collé refusé/);
  assert.equal(await page.$eval("#ptstext", (t) => t.value), "");
  assert.equal(await page.locator("#map svg g.curve").count(), 4, "the map stays");
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("the page in Chromium", async (t) => {
  browser = await launch();
  try {
    const only = process.env.TW_PAGE_ONLY ? new RegExp(process.env.TW_PAGE_ONLY) : null;
    for (const [name, options, fn] of checks) {
      if (!only || only.test(name)) await t.test(name, options, fn);
    }
  } finally {
    await browser.close();
    for (const d of temps) rmSync(d, { recursive: true, force: true });
  }
});
