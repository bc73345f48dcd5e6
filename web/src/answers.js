// Answers in a link: "#answers=" then the answer lines separated by ";",
// each percent-encoded (split first, then decode to bytes).

const enc = new TextEncoder();

// The answers as byte lines (without their line feeds), or { error }.
export function parseAnswers(hash) {
  const m = /^#?answers=(.*)$/s.exec(hash);
  if (!m) return null;
  if (m[1] === "") return { lines: [] };
  const lines = [];
  const parts = m[1].split(";");
  for (let n = 0; n < parts.length; n++) {
    const p = parts[n];
    const bytes = [];
    for (let i = 0; i < p.length; i++) {
      if (p[i] === "%") {
        const h = p.slice(i + 1, i + 3);
        if (!/^[0-9A-Fa-f]{2}$/.test(h)) {
          return { error: `Lien refusé : « %${h} » n'est pas un échappement valable (réponse ${n + 1}, « ${p} »).` };
        }
        bytes.push(parseInt(h, 16));
        i += 2;
      } else {
        const cp = p.codePointAt(i);
        const ch = String.fromCodePoint(cp);
        for (const b of enc.encode(ch)) bytes.push(b);
        i += ch.length - 1;
      }
    }
    lines.push(Uint8Array.from(bytes));
  }
  return { lines };
}

// The link's fragment for these answer lines (bytes, without line feeds).
export function answersFragment(lines) {
  const one = (bytes) => {
    let s = "";
    for (const b of bytes) {
      const c = String.fromCharCode(b);
      s += /[A-Za-z0-9\-_.~!*'()]/.test(c) ? c : "%" + b.toString(16).toUpperCase().padStart(2, "0");
    }
    return s;
  };
  return "#answers=" + lines.map(one).join(";");
}
