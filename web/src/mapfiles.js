// Reading back the two files the program writes, for the drawing:
// TWOPHMAP.plp (the ranges and larg) and TWOPHMAP.out (blocks E, G, F, H,
// J: a title line, one line of two numbers a point, two empty lines).

const NUM = /^[ \t]*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)/;

function num(s) {
  const m = NUM.exec(s);
  return m ? Number(m[1]) : NaN;
}

function range(text, axis) {
  const m = new RegExp(`set ${axis}range\\[([^:\\]]*):([^\\]]*)\\]`).exec(text);
  return m ? [num(m[1]), num(m[2])] : null;
}

// The settings, or a reason why the map cannot be drawn from them.
export function readPlp(bytes) {
  const text = new TextDecoder("latin1").decode(bytes);
  const x = range(text, "x");
  const y = range(text, "y");
  const l = /larg=(\d+)/.exec(text);
  if (!x || !y) return { error: "TWOPHMAP.plp : pas de domaine à tracer" };
  for (const v of [...x, ...y]) {
    if (!Number.isFinite(v) || v <= 0) return { error: "TWOPHMAP.plp : domaine hors d'une échelle logarithmique" };
  }
  if (x[0] === x[1] || y[0] === y[1]) return { error: "TWOPHMAP.plp : domaine vide" };
  return { x, y, larg: l ? Number(l[1]) : 1 };
}

// The curves, each thinned for drawing: a point is kept when it lies at
// least a tenth of a pixel (of a 1000-pixel plot) from the last kept one, in
// the logarithmic plane, so that a dense map draws like the plain one. The
// measures the labels are placed by come from every point.
export function readOut(bytes, plp) {
  const n = bytes.length;
  const curves = [];
  let cur = null;
  let blanks = 0;
  const lx = Math.log(plp.x[1] / plp.x[0]) / 10000;
  const ly = Math.log(plp.y[1] / plp.y[0]) / 10000;
  let i = 0;
  const dec = new TextDecoder("latin1");
  while (i < n) {
    let j = bytes.indexOf(10, i);
    if (j < 0) j = n;
    let e = j;
    if (e > i && bytes[e - 1] === 13) e--;
    const line = dec.decode(bytes.subarray(i, e));
    i = j + 1;
    if (line.trim() === "") {
      blanks++;
      continue;
    }
    const first = line.trimStart()[0];
    if (!/[-+.\d]/.test(first)) {
      const letter = /([A-Z])\s*$/.exec(line);
      cur = { letter: letter ? letter[1] : "?", title: line.trim(), xs: [], ys: [], count: 0,
        minx: Infinity, maxx: -Infinity, maxy: -Infinity, sum: 0, lastx: NaN, lasty: NaN };
      curves.push(cur);
      blanks = 0;
      continue;
    }
    if (!cur || blanks > 0) return { error: "TWOPHMAP.out : ligne hors d'une courbe" };
    const m = /^\s*(\S+)\s+(\S+)\s*$/.exec(line);
    const x = m ? num(m[1]) : NaN;
    const y = m ? num(m[2]) : NaN;
    if (!Number.isFinite(x) || !Number.isFinite(y)) return { error: `TWOPHMAP.out : valeur illisible dans ${cur.title}` };
    cur.count++;
    cur.endx = x;
    cur.endy = y;
    cur.sum += x + y;
    if (x < cur.minx) cur.minx = x;
    if (x > cur.maxx) cur.maxx = x;
    if (y > cur.maxy) cur.maxy = y;
    if (x > 0 && y > 0) {
      const px = Math.log(x), py = Math.log(y);
      if (!(Math.abs(px - cur.lastx) < lx && Math.abs(py - cur.lasty) < ly)) {
        cur.xs.push(x);
        cur.ys.push(y);
        cur.lastx = px;
        cur.lasty = py;
      }
    }
  }
  const by = {};
  for (const c of curves) {
    // The end of a curve is drawn where it is, thinned or not.
    const k = c.xs.length;
    if (c.count && c.endx > 0 && c.endy > 0 && (k === 0 || c.xs[k - 1] !== c.endx || c.ys[k - 1] !== c.endy)) {
      c.xs.push(c.endx);
      c.ys.push(c.endy);
    }
    by[c.letter] = { title: c.title, xs: Float64Array.from(c.xs), ys: Float64Array.from(c.ys), count: c.count,
      minx: c.minx, maxx: c.maxx, maxy: c.maxy, mean: c.count ? c.sum / c.count : NaN };
  }
  for (const k of ["E", "G", "F", "H", "J"]) {
    if (!by[k]) return { error: `TWOPHMAP.out : courbe ${k} absente` };
  }
  return { curves: by };
}
