// Figures of the page (a benchmark, not a test):
//   node web/bench.mjs PAGE.html [RUNS]
// its size, gzipped, and the time from the last answer (the second 0,0,
// typed) to the drawn default map in headless Chromium: the median and the
// extremes over RUNS page loads (default 10).
import { readFileSync } from "node:fs";
import { gzipSync } from "node:zlib";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { launch } from "./test/browser.mjs";

const [file, runs = "10"] = process.argv.slice(2);
const html = readFileSync(file);
console.log(`page: ${html.length} bytes, ${gzipSync(html, { level: 9 }).length} gzipped`);
const browser = await launch();
const times = [];
for (let i = 0; i < Number(runs); i++) {
  const page = await browser.context.newPage();
  await page.goto(pathToFileURL(resolve(file)).href);
  await page.waitForFunction(() => document.getElementById("screen").textContent.includes("--->"));
  await page.keyboard.type("0,0");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.getElementById("screen").textContent.includes("PARAMETRES"));
  await page.keyboard.type("0,0");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.twophmapProgress.maps > 0);
  times.push(await page.evaluate(() => window.twophmapProgress.drawn - window.twophmapProgress.answered));
  await page.close();
}
await browser.close();
times.sort((a, b) => a - b);
const ms = (v) => `${v.toFixed(0)} ms`;
console.log(`last answer to drawn map: median ${ms(times[times.length >> 1])}, ${ms(times[0])} to ${ms(times[times.length - 1])} (${times.length} runs)`);
