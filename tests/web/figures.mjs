// The page's figures on this machine: the download (the .wasm and its data,
// gzip-compressed); the start-up to the ready start menu in headless
// Chromium (startup_capable, the same run as the tests play), and the same
// with every frame drawn (WebGL2); and one drawn Markerless frame at
// 1080 x 2340 with the TV placed (bench/process/markerless_placed.json) in
// the page against the same frame drawn by the desktop build on Mesa, both
// timed here in this run: the scenario with and without extra drawn frames
// after its last step, the difference divided by their number. Medians of N.
//   node tests/web/figures.mjs [--site build-web/site] [--native build/norvane-ar] [--runs 5] [--frames 120]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";
import { launch } from "./browser.mjs";
import { serve } from "./server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const argv = process.argv.slice(2);
const opt = (k, d) => (argv.includes(k) ? argv[argv.indexOf(k) + 1] : d);
const site = opt("--site", path.resolve(here, "../../build-web/site"));
const nativeBin = opt("--native", path.join(root, "build/norvane-ar"));
const runs = Number(opt("--runs", "5"));
const extraFrames = Number(opt("--frames", "120"));

let total = 0;
for (const f of ["norvane-ar.wasm", "norvane-ar.data", "norvane-ar.js", "norvane-ar.worker.js"]) {
  const raw = fs.readFileSync(path.join(site, f));
  const gz = zlib.gzipSync(raw, { level: 9 }).length;
  total += gz;
  console.log(`${f}: ${(raw.length / 1e6).toFixed(2)} MB, ${(gz / 1e6).toFixed(2)} MB gzip`);
}
console.log(`download in all: ${(total / 1e6).toFixed(2)} MB gzip`);

const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const server = await serve(site);
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await launch();

// One page run: its exit code, trace times (ms from the page's navigation)
// and the time its run ended.
async function inPage(query) {
  const page = await browser.context.newPage();
  try {
    await page.goto(`${base}/?${query}`);
    return await page.evaluate(async () => {
      const s = await window.norvane.done;
      return { code: s.exitCode, lines: s.lines, times: s.times, end: s.elapsedMs, errors: s.errors.slice(0, 5) };
    });
  } finally {
    await page.close();
  }
}

// The desktop build's wall time for the same run, in milliseconds.
function onDesktop(args) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "nv-web-figures-"));
  try {
    const t0 = process.hrtime.bigint();
    execFileSync(nativeBin, ["--assets-dir", path.join(root, "assets"), "--data-dir", tmp, "--gallery-dir", tmp, ...args],
      { stdio: "ignore" });
    return Number(process.hrtime.bigint() - t0) / 1e6;
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

const ready = (r) => r.lines.findIndex((l) => l.includes("LoadingPanel Disabled"));
// The first trace line of a later frame than the first: frame one has been
// drawn by then (a frame draws after its update).
const afterFirstFrame = (r) => r.lines.findIndex((l) => !l.startsWith("0.000 "));

const first = [], menu = [], drawnFirst = [], drawnMenu = [];
const pageFrame = [], deskFrame = [];
const framed = "scenario=markerless_placed&device=/bench/phone-1080x2340.json&args=";
const frameArgs = (n) => encodeURIComponent(`--draw --marker-engine geometric --frames ${n}`);
const deskArgs = (n) => ["--scenario", path.join(root, "bench/process/markerless_placed.json"), "--device",
  path.join(root, "bench/process/phone-1080x2340.json"), "--draw", "--marker-engine", "geometric", "--frames", String(n)];
try {
  for (let i = 0; i < runs; i++) {
    const r = await inPage("scenario=startup_capable");
    if (r.code !== 0 || ready(r) < 0) throw new Error(`startup_capable did not reach the menu in the page (exit ${r.code})`);
    first.push(r.times[0]);
    menu.push(r.times[ready(r)]);
    const d = await inPage("scenario=startup_capable&args=--draw");
    if (d.code !== 0 || ready(d) < 0 || afterFirstFrame(d) < 0)
      throw new Error(`startup_capable drawn did not reach the menu in the page (exit ${d.code}: ${d.errors.join(" | ")})`);
    drawnFirst.push(d.times[afterFirstFrame(d)]);
    drawnMenu.push(d.times[ready(d)]);
  }
  if (!fs.existsSync(nativeBin)) throw new Error(`${nativeBin} is missing (scripts/build release makes it)`);
  for (let i = 0; i < runs; i++) {
    const short = await inPage(framed + frameArgs(0)), long = await inPage(framed + frameArgs(extraFrames));
    if (short.code !== 0 || long.code !== 0)
      throw new Error(`the drawn Markerless frame failed in the page (exit ${short.code}, ${long.code}: ${long.errors.join(" | ")})`);
    // The two runs differ only in the extra frames: the page's load, its
    // start-up and the scenario's own steps cancel out.
    pageFrame.push((long.end - short.end) / extraFrames);
    deskFrame.push((onDesktop(deskArgs(extraFrames)) - onDesktop(deskArgs(0))) / extraFrames);
  }
} finally {
  await browser.close();
  server.close();
}
console.log(`page load to the first frame's trace: ${median(first).toFixed(0)} ms (median of ${runs})`);
console.log(`page load to the ready start menu (loading panel gone): ${median(menu).toFixed(0)} ms (median of ${runs})`);
console.log(`every frame drawn (--draw): page load to the first line after the first drawn frame ${median(drawnFirst).toFixed(0)} ms, ` +
  `to the ready start menu ${median(drawnMenu).toFixed(0)} ms (median of ${runs})`);
const p = median(pageFrame), n = median(deskFrame);
console.log(`a drawn Markerless frame at 1080x2340, TV placed: page (WebGL2, headless Chromium) ${p.toFixed(1)} ms, ` +
  `desktop (Mesa) ${n.toFixed(1)} ms, page/desktop ${(p / n).toFixed(2)} (median of ${runs}, ${extraFrames} frames each, wall time)`);
