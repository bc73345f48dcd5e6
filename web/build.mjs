// Builds the one-file page: node build.mjs OUT.html PROGRAM.wasm [POINTS.wasm]
// The modules go in as base64 and every script inline, so that the page
// opens from a file with no server and no network.
import * as esbuild from "esbuild";
import { readFileSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";

const here = dirname(fileURLToPath(import.meta.url));
const [out, programPath, pointsPath] = process.argv.slice(2);
if (!out || !programPath) {
  console.error("usage: node build.mjs OUT.html PROGRAM.wasm [POINTS.wasm]");
  process.exit(2);
}
const common = { bundle: true, write: false, format: "iife", minify: true, target: "es2020", legalComments: "none" };
const worker = await esbuild.build({ ...common, entryPoints: [join(here, "src/worker.js")] });
const page = await esbuild.build({
  ...common,
  entryPoints: [join(here, "src/page.js")],
  define: { WORKER_SOURCE: JSON.stringify(worker.outputFiles[0].text) },
});
const b64 = (p) => readFileSync(p).toString("base64");
let modules = `<script id="twophmap-wasm" type="application/octet-stream">${b64(programPath)}</script>`;
if (pointsPath) modules += `\n<script id="twophpts-wasm" type="application/octet-stream">${b64(pointsPath)}</script>`;
// A script's text ends at the first "</script": none may be inside it.
const script = page.outputFiles[0].text.replace(/<\/script/gi, "<\\/script");
const html = readFileSync(join(here, "src/page.html"), "utf8")
  .replace("<!--MODULES-->", () => modules)
  .replace("/*SCRIPT*/", () => script);
writeFileSync(out, html);
