// The page's figures on this machine: the download (the .wasm and its data,
// gzip-compressed), and the start-up to the ready start menu in headless
// Chromium (startup_capable, the same run as the tests play), median of N.
//   node tests/web/figures.mjs [--site build-web/site] [--runs 5]
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";
import { launch } from "./browser.mjs";
import { serve } from "./server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const argv = process.argv.slice(2);
const opt = (k, d) => (argv.includes(k) ? argv[argv.indexOf(k) + 1] : d);
const site = opt("--site", path.resolve(here, "../../build-web/site"));
const runs = Number(opt("--runs", "5"));

let total = 0;
for (const f of ["norvane-ar.wasm", "norvane-ar.data", "norvane-ar.js", "norvane-ar.worker.js"]) {
  const raw = fs.readFileSync(path.join(site, f));
  const gz = zlib.gzipSync(raw, { level: 9 }).length;
  total += gz;
  console.log(`${f}: ${(raw.length / 1e6).toFixed(2)} MB, ${(gz / 1e6).toFixed(2)} MB gzip`);
}
console.log(`download in all: ${(total / 1e6).toFixed(2)} MB gzip`);

const server = await serve(site);
const browser = await launch();
const first = [], menu = [];
try {
  for (let i = 0; i < runs; i++) {
    const page = await browser.context.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/?scenario=startup_capable`);
    const r = await page.evaluate(async () => {
      const s = await window.norvane.done;
      const at = s.lines.findIndex((l) => l.includes("LoadingPanel Disabled"));
      return { code: s.exitCode, first: s.times[0], menu: at >= 0 ? s.times[at] : null };
    });
    await page.close();
    if (r.code !== 0 || r.menu === null) throw new Error(`startup_capable did not reach the menu in the page (exit ${r.code})`);
    first.push(r.first);
    menu.push(r.menu);
  }
} finally {
  await browser.close();
  server.close();
}
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
console.log(`page load to the first frame's trace: ${median(first).toFixed(0)} ms (median of ${runs})`);
console.log(`page load to the ready start menu (loading panel gone): ${median(menu).toFixed(0)} ms (median of ${runs})`);
