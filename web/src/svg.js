// The map as SVG, drawn like the desktop's picture (960 x 720): logarithmic
// axes over the settings' ranges, the curves in their colours, E only in a
// wide tube, the region names, the legend, and the operating points.

export const W = 960;
export const H = 720;
export const PATTERNS = [
  ["bulles dispersées", "#17becf"],
  ["bulles", "#8c564b"],
  ["bouchons", "#e377c2"],
  ["agité", "#000000"],
  ["annulaire", "#bcbd22"],
];
const CURVES = [
  ["E", "#1f77b4", "E : bulles → bouchons", ["E : bulles → bouchons"]],
  ["F", "#2ca02c", "F : bulles dispersées (U_GS+U_LS = U_MT)", ["F : bulles dispersées (U", ["GS"], "+U", ["LS"], " = U", ["MT"], ")"]],
  ["G", "#d62728", "G : limite des bulles dispersées (α = 0,52)", ["G : limite des bulles dispersées (α = 0,52)"]],
  ["H", "#9467bd", "H : bouchons → agité", ["H : bouchons → agité"]],
  ["J", "#ff7f0e", "J : → annulaire", ["J : → annulaire"]],
];

const esc = (s) => String(s).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
const f1 = (v) => (Math.round(v * 10) / 10).toString();

// Text with subscripts: pieces are strings, or [string] for a subscript.
function rich(pieces) {
  return pieces.map((p) => (typeof p === "string" ? esc(p) : `<tspan baseline-shift="sub" font-size="10">${esc(p[0])}</tspan>`)).join("");
}

// Where things go, for a map of these settings and this many legend rows.
export function frame(settings, rows) {
  const legendTop = H - 4 - (8 + 19 * rows);
  const box = { L: 76, R: 932, T: 68, B: legendTop - 65 };
  const [x0, x1] = settings.x;
  const [y0, y1] = settings.y;
  const lx0 = Math.log(x0), lxs = (box.R - box.L) / (Math.log(x1) - lx0);
  const ly0 = Math.log(y0), lys = (box.B - box.T) / (Math.log(y1) - ly0);
  return {
    box, legendTop,
    px: (x) => box.L + (Math.log(x) - lx0) * lxs,
    py: (y) => box.B - (Math.log(y) - ly0) * lys,
    ux: (px) => Math.exp(lx0 + (px - box.L) / lxs),
    uy: (py) => Math.exp(ly0 + (box.B - py) / lys),
  };
}

function ticks(lo, hi) {
  const a = Math.min(lo, hi), b = Math.max(lo, hi);
  const major = [], minor = [];
  for (let k = Math.floor(Math.log10(a)) - 1; k <= Math.ceil(Math.log10(b)) + 1; k++) {
    for (let m = 1; m <= 9; m++) {
      const v = m * Math.pow(10, k);
      if (v < a * (1 - 1e-12) || v > b * (1 + 1e-12)) continue;
      (m === 1 ? major : minor).push([v, k, m]);
    }
  }
  return { major, minor };
}

const sup = (k) => `10<tspan dy="-7" font-size="10">${k}</tspan>`;

// Region names, placed from where the curves meet.
function regions(settings, c) {
  const [xlo, xhi] = settings.x, [ylo, yhi] = settings.y;
  const gm = (a, b) => (a > 0 && b > 0 ? Math.sqrt(a * b) : a > 0 ? a : b > 0 ? b : 1.0);
  const clamp = (v, lo, hi) => (v < lo ? lo : v > hi ? hi : v);
  const inx = (x) => clamp(x, xlo * 1.3, xhi / 1.3);
  const iny = (y) => clamp(y, ylo * 1.3, yhi / 1.3);
  const UGSE = c.E.maxx, ULSE = c.E.maxy, UMT = c.F.mean, UGSFG = c.G.minx, UMH = c.H.mean, ULSHE = c.H.maxy, UGSJ = c.J.minx;
  const U0 = (4.0 * UGSE - UMT) / Math.pow(0.75, 1.5);
  const xE = (y) => (U0 * Math.pow(0.75, 1.5) + y) / 3.0;
  const yS = gm(ylo, ULSHE > ylo ? ULSHE : ylo * 10);
  const wide = settings.larg === 3;
  const xSL = wide ? xE(yS) : xlo;
  const xSR = UMH - yS;
  const slug = xSR > 1.5 * xSL;
  const xS = gm(xSL, xSR);
  const xC = gm(slug ? xSR : xlo, UGSJ);
  const yB = gm(ylo, ULSE > ylo ? ULSE : ylo * 10);
  const out = [[["Bulles dispersées"], inx(gm(xlo, UGSFG)), iny(gm(UMT, yhi))]];
  if (slug) out.push([["Bouchons"], inx(xS), iny(yS)]);
  out.push([["Agité", "(churn)"], inx(xC), iny(yS)]);
  out.push([["Annulaire"], inx(gm(UGSJ, xhi)), iny(gm(ylo, yhi))]);
  if (wide) out.push([["Bulles"], inx(gm(xlo, xE(yB))), iny(yB)]);
  return out;
}

// points: null, or { list: [{x, y, pattern (index), label}], labels: bool }
// with only the points on the map; at most maxMarks markers and maxLabels
// labels are drawn (the caller says so).
export function drawMap(map, points) {
  const s = map.settings;
  const c = map.curves;
  const wide = s.larg === 3;
  const curves = CURVES.filter(([k]) => k !== "E" || wide);
  const counts = [0, 0, 0, 0, 0];
  if (points) for (const p of points.list) counts[p.pattern]++;
  const legend = curves.map(([k, colour, , pieces]) => ({ kind: "line", colour, text: rich(pieces), k }));
  PATTERNS.forEach(([name, colour], i) => {
    if (counts[i] > 0) legend.push({ kind: "mark", colour, text: esc(name) });
  });
  const cols = 2;
  const rows = Math.ceil(legend.length / cols);
  const f = frame(s, rows);
  const { L, R, T, B } = f.box;
  const o = [];
  o.push(`<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${W} ${H}" width="${W}" height="${H}" font-family="Sans, Arial, Helvetica, sans-serif" font-size="11" role="img" aria-labelledby="map-title">`);
  const tube = wide ? "tube large : écoulement à bulles possible" : "tube étroit : pas d'écoulement à bulles";
  o.push(`<title id="map-title">Carte d'écoulement de Taitel et Dukler, ${esc(tube)}</title>`);
  o.push(`<rect width="${W}" height="${H}" fill="white"/>`);
  o.push(`<defs><clipPath id="plotarea"><rect x="${L}" y="${T}" width="${R - L}" height="${B - T}"/></clipPath></defs>`);
  // Grid and tics.
  const tx = ticks(s.x[0], s.x[1]), ty = ticks(s.y[0], s.y[1]);
  const g = [];
  for (const [v] of tx.minor) g.push(`<path d="M${f1(f.px(v))},${T}V${B}" stroke="#e6e6e6"/>`);
  for (const [v] of ty.minor) g.push(`<path d="M${L},${f1(f.py(v))}H${R}" stroke="#e6e6e6"/>`);
  for (const [v] of tx.major) g.push(`<path d="M${f1(f.px(v))},${T}V${B}" stroke="#bdbdbd"/>`);
  for (const [v] of ty.major) g.push(`<path d="M${L},${f1(f.py(v))}H${R}" stroke="#bdbdbd"/>`);
  o.push(`<g class="grid" stroke-width="1">${g.join("")}</g>`);
  const t = [];
  for (const [v, , m] of [...tx.major, ...tx.minor]) {
    const x = f1(f.px(v)), n = m === 1 ? 9 : 4.5;
    t.push(`M${x},${B}v-${n}M${x},${T}v${n}`);
  }
  for (const [v, , m] of [...ty.major, ...ty.minor]) {
    const y = f1(f.py(v)), n = m === 1 ? 9 : 4.5;
    t.push(`M${L},${y}h${n}M${R},${y}h-${n}`);
  }
  o.push(`<path class="tics" d="${t.join("")}" stroke="black" fill="none"/>`);
  const lab = [];
  const xl = tx.major.length ? tx.major : tx.minor;
  const yl = ty.major.length ? ty.major : ty.minor;
  for (const [v, k, m] of xl) lab.push(`<text x="${f1(f.px(v))}" y="${B + 24}" text-anchor="middle">${m === 1 ? sup(k) : esc(v.toPrecision(1))}</text>`);
  for (const [v, k, m] of yl) lab.push(`<text x="${L - 8}" y="${f1(f.py(v) + 5)}" text-anchor="end">${m === 1 ? sup(k) : esc(v.toPrecision(1))}</text>`);
  o.push(`<g class="ticlabels" font-size="14">${lab.join("")}</g>`);
  // Curves, each with its title beginning with its letter.
  const lines = [];
  for (const [k, colour, title] of curves) {
    const cv = c[k];
    const d = [];
    for (let i = 0; i < cv.xs.length; i++) d.push(`${i ? "L" : "M"}${f1(f.px(cv.xs[i]))},${f1(f.py(cv.ys[i]))}`);
    lines.push(`<g class="curve" data-curve="${k}"><title>${esc(title)}</title><path d="${d.join("")}" stroke="${colour}" stroke-width="2.5" fill="none" stroke-linejoin="round"/></g>`);
  }
  o.push(`<g clip-path="url(#plotarea)">${lines.join("")}</g>`);
  o.push(`<rect x="${L}" y="${T}" width="${R - L}" height="${B - T}" fill="none" stroke="black"/>`);
  // Region names.
  const names = [];
  for (const [text, x, y] of regions(s, c)) {
    const px = f.px(x), py = f.py(y) + 4 - (text.length - 1) * 7.5;
    const spans = text.map((l, i) => `<tspan x="${f1(px)}" dy="${i ? 15 : 0}">${esc(l)}</tspan>`).join("");
    names.push(`<text class="region" x="${f1(px)}" y="${f1(py)}" text-anchor="middle" font-size="14">${spans}</text>`);
  }
  o.push(`<g class="regions">${names.join("")}</g>`);
  // Operating points: markers in their pattern's colour, then the labels.
  if (points && points.list.length) {
    const m = [];
    const lb = [];
    for (const p of points.list) {
      const x = f.px(p.x), y = f.py(p.y);
      const colour = PATTERNS[p.pattern][1];
      m.push(`<circle class="point" cx="${f1(x)}" cy="${f1(y)}" r="4" fill="${colour}" data-pattern="${esc(PATTERNS[p.pattern][0])}"><title>${esc((p.label ? p.label + " : " : "") + PATTERNS[p.pattern][0])}</title></circle>`);
      if (points.labels && p.label) {
        const left = (x - L) / (R - L) > 0.7;
        lb.push(`<text x="${f1(left ? x - 8 : x + 8)}" y="${f1(y + 4)}" text-anchor="${left ? "end" : "start"}" font-size="13">${esc(p.label)}</text>`);
      }
    }
    o.push(`<g class="points" clip-path="url(#plotarea)">${m.join("")}</g><g class="labels">${lb.join("")}</g>`);
  }
  // Titles and the legend.
  o.push(`<text x="${W / 2}" y="31" text-anchor="middle" font-size="14">Carte d'écoulement de Taitel et Dukler</text>`);
  o.push(`<text x="${W / 2}" y="49" text-anchor="middle" font-size="11.5">écoulement ascendant gaz-liquide en tube vertical, ${esc(tube)}</text>`);
  o.push(`<text x="${(L + R) / 2}" y="${B + 50}" text-anchor="middle" font-size="14">Vitesse superficielle du gaz U<tspan baseline-shift="sub" font-size="10">GS</tspan> (m/s)</text>`);
  o.push(`<text transform="translate(22,${(T + B) / 2}) rotate(-90)" text-anchor="middle" font-size="14">Vitesse superficielle du liquide U<tspan baseline-shift="sub" font-size="10">LS</tspan> (m/s)</text>`);
  const lw = 904, colw = lw / cols;
  // Filled column by column, as the desktop's legend.
  const items = legend.map((e, i) => {
    const x = 52 + 10 + Math.floor(i / rows) * colw, y = f.legendTop + 8 + 19 * (i % rows) + 10;
    const sample = e.kind === "line"
      ? `<path d="M${f1(x)},${y}h36" stroke="${e.colour}" stroke-width="2.5"/>`
      : `<circle cx="${f1(x + 18)}" cy="${y}" r="4" fill="${e.colour}"/>`;
    return `${sample}<text x="${f1(x + 46)}" y="${y + 5}" font-size="14">${e.text}</text>`;
  });
  o.push(`<g class="legend"><rect x="52" y="${f.legendTop}" width="${lw}" height="${8 + 19 * rows}" fill="white" stroke="#999999"/>${items.join("")}</g>`);
  o.push(`</svg>`);
  return { svg: o.join(""), frame: f };
}
