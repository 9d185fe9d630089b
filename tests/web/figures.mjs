// The page's figures on this machine: the download (the .wasm and its data,
// gzip-compressed); the start-up to the ready start menu in headless
// Chromium (startup_capable, the same run as the tests play), and the same
// with every frame drawn (WebGL2); and one drawn Markerless frame at
// 1080 x 2340 with the TV placed (bench/process/markerless_placed.json) in
// the page against the same frame drawn by the desktop build on Mesa.
//
// The frame: each build plays the scenario without drawing, then draws one
// frame untimed and times the next ones (--time-frames) until the device has
// drawn the last of them (read back), so that neither build is timed before
// its device has done the work. Both run on the same CPUs (taskset on the
// whole browser, whose GPU process draws, and on the desktop run), one at a
// time, in turns (the first to go alternates), and both report what they
// drew: the frame counts, draw and state calls must agree, and the last
// frame's pictures must match within the pictures test's tolerance.
// The page draws on SwiftShader as the tests do, or through Mesa as the
// desktop does (--page-gl, a list: each one is timed in every turn against
// the same desktop run; see PAGE_GL in browser.mjs), and each browser's
// WebGL2 must name the device asked for. SwiftShader sizes its thread pool
// from the machine's CPUs, not the set given ("swiftshader@4" sets it
// through its SwiftShader.ini, next to a linked copy of Debian's browser);
// Mesa's is LP_NUM_THREADS, for the desktop and for a page on Mesa alike,
// the number of CPUs in the set unless --lp-threads says otherwise.
//   node tests/web/figures.mjs [--site build-web/site] [--native build/norvane-ar] [--runs 7] [--frames 120]
//                              [--cpus 8-11] [--lp-threads N] [--startup-runs 3]
//                              [--page-gl swiftshader,mesa-gl,mesa-vulkan,swiftshader@4]
import { execFile, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";
import { PNG } from "pngjs";
import { findChromium, launch, PAGE_GL } from "./browser.mjs";
import { compare, TOLERANCE } from "./pictures.mjs";
import { serve } from "./server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const argv = process.argv.slice(2);
const opt = (k, d) => (argv.includes(k) ? argv[argv.indexOf(k) + 1] : d);
const site = opt("--site", path.resolve(here, "../../build-web/site"));
const nativeBin = opt("--native", path.join(root, "build/norvane-ar"));
const runs = Number(opt("--runs", "7"));
const startupRuns = Number(opt("--startup-runs", "3"));
const timedFrames = Number(opt("--frames", "120"));
const cpuCount = os.cpus().length;
const cpus = opt("--cpus", cpuCount >= 8 ? `${cpuCount - 4}-${cpuCount - 1}` : `0-${cpuCount - 1}`);
// The CPUs of a list such as "8-11" or "0,2,4-5".
const cpuList = cpus.split(",").flatMap((r) => {
  const [a, b] = r.split("-").map(Number);
  return Array.from({ length: (b ?? a) - a + 1 }, (_, i) => a + i);
});
const lpThreads = Number(opt("--lp-threads", String(cpuList.length)));
// Each page GL is a name of PAGE_GL, SwiftShader's with its pool's size
// after an @ where it is given ("swiftshader@4").
const pageGl = opt("--page-gl", "swiftshader,mesa-gl,mesa-vulkan").split(",");
const device = (g) => g.split("@")[0];
const swThreads = (g) => (g.includes("@") ? g.split("@")[1] : null);
for (const g of pageGl) {
  if (!PAGE_GL[device(g)]) throw new Error(`--page-gl ${g}: not one of ${Object.keys(PAGE_GL).join(", ")}`);
  if (swThreads(g) !== null && (device(g) !== "swiftshader" || !(Number(swThreads(g)) > 0)))
    throw new Error(`--page-gl ${g}: only SwiftShader's pool is given after @, as a number of threads`);
}
if (!cpuList.length || cpuList.some((c) => !Number.isInteger(c) || c < 0 || c >= cpuCount))
  throw new Error(`--cpus ${cpus}: not a list of this machine's CPUs (0-${cpuCount - 1})`);

let total = 0;
for (const f of ["norvane-ar.wasm", "norvane-ar.data", "norvane-ar.js", "norvane-ar.worker.js"]) {
  const raw = fs.readFileSync(path.join(site, f));
  const gz = zlib.gzipSync(raw, { level: 9 }).length;
  total += gz;
  console.log(`${f}: ${(raw.length / 1e6).toFixed(2)} MB, ${(gz / 1e6).toFixed(2)} MB gzip`);
}
console.log(`download in all: ${(total / 1e6).toFixed(2)} MB gzip`);

const sorted = (a) => [...a].sort((x, y) => x - y);
const median = (a) => {
  const s = sorted(a), m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const spread = (a, digits = 1) => `median ${median(a).toFixed(digits)}, ${sorted(a)[0].toFixed(digits)}–${sorted(a).at(-1).toFixed(digits)}`;

// The whole browser on the CPU set: its GPU process, which draws, inherits
// it, and the environment its drawing device reads.
const wrapDir = fs.mkdtempSync(path.join(os.tmpdir(), "nv-web-figures-"));
const chromiumBin = findChromium();
// The executable for a page GL, through a script that sets the CPUs and
// Mesa's threads.
function wrapperFor(g) {
  let executable = chromiumBin;
  const threads = swThreads(g);
  const own = path.join(wrapDir, `chromium-${threads ?? "own"}`);
  if (threads !== null && !fs.existsSync(own)) {
    // SwiftShader reads its SwiftShader.ini from the working folder while the
    // GPU process stands in the browser's own folder (to load its drawing
    // libraries): a folder of links to Debian's, with the executable itself
    // linked hard so that the browser takes this folder for its own.
    const lib = "/usr/lib/chromium";
    if (!fs.existsSync(path.join(lib, "chromium"))) throw new Error(`--page-gl ${g}: no ${lib}/chromium (Debian's chromium)`);
    fs.mkdirSync(own);
    for (const f of fs.readdirSync(lib)) {
      const from = path.join(lib, f), to = path.join(own, f);
      if (f !== "chromium") fs.symlinkSync(from, to);
      else try { fs.linkSync(from, to); } catch { fs.copyFileSync(from, to); fs.chmodSync(to, 0o755); }
    }
    fs.writeFileSync(path.join(own, "SwiftShader.ini"), `[Processor]\nThreadCount=${threads}\n`);
  }
  if (threads !== null) executable = path.join(own, "chromium");
  const wrapper = path.join(wrapDir, `run-chromium-${threads ?? "own"}`);
  fs.writeFileSync(wrapper, `#!/bin/sh\nLP_NUM_THREADS=${lpThreads} exec taskset -c ${cpus} ${executable} "$@"\n`, { mode: 0o755 });
  return wrapper;
}

const server = await serve(site);
const base = `http://127.0.0.1:${server.address().port}`;

// The GPU processes among this process's descendants.
function gpuProcesses() {
  const rows = execFileSync("ps", ["-eo", "pid=,ppid=,args="], { encoding: "utf8" }).split("\n")
    .map((l) => l.trim().match(/^(\d+)\s+(\d+)\s+(.*)$/)).filter(Boolean).map((m) => ({ pid: +m[1], ppid: +m[2], args: m[3] }));
  const mine = new Set([process.pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const r of rows) if (!mine.has(r.pid) && mine.has(r.ppid)) { mine.add(r.pid); grew = true; }
  }
  return rows.filter((r) => mine.has(r.pid) && r.args.includes("--type=gpu-process")).map((r) => r.pid);
}
// A GPU process's CPUs and threads.
function gpuStatus(pid) {
  try {
    const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
    return { cpus: status.match(/Cpus_allowed_list:\s*(\S+)/)[1], threads: Number(status.match(/Threads:\s*(\d+)/)[1]) };
  } catch { return null; }
}

// A browser for each page GL (launch checks that it draws with the device
// asked for), and its GPU process.
const browsers = {};
try {
  for (const g of pageGl) {
    const before = new Set(gpuProcesses());
    process.env.NV_CHROMIUM = wrapperFor(g);
    const b = await launch({}, device(g));
    browsers[g] = b;
    b.gpuPid = gpuProcesses().find((pid) => !before.has(pid));
    console.log(`page GL ${g}: ${b.renderer} (GPU process ${b.gpuPid})`);
  }
} catch (e) {
  for (const b of Object.values(browsers)) await b.close();
  server.close();
  throw e;
}

// One page run: its exit code, trace times (ms from the page's navigation),
// the time its run ended, its reports and (when asked) one picture.
async function inPage(browser, query, picture) {
  const page = await browser.context.newPage();
  try {
    await page.goto(`${base}/?${query}`);
    return await page.evaluate(async (picture) => {
      const s = await window.norvane.done;
      let png = null;
      if (picture && s.exitCode === 0) try { png = s.readFile(picture); } catch (e) { /* none */ }
      return { code: s.exitCode, lines: s.lines, times: s.times, end: s.elapsedMs, errors: s.errors, png };
    }, picture);
  } finally {
    await page.close();
  }
}

// The desktop build on the same CPUs: its exit code, reports and picture.
function onDesktop(args) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "nv-web-figures-"));
  return new Promise((resolve) => {
    execFile("taskset", ["-c", cpus, nativeBin, "--assets-dir", path.join(root, "assets"), "--data-dir", tmp,
      "--gallery-dir", tmp, "--frames-out", tmp, ...args],
    { env: { ...process.env, LP_NUM_THREADS: String(lpThreads) }, maxBuffer: 64 << 20 }, (err, stdout, stderr) => {
      const file = path.join(tmp, "timed-last.png");
      const png = fs.existsSync(file) ? fs.readFileSync(file).toString("base64") : null;
      fs.rmSync(tmp, { recursive: true, force: true });
      resolve({ code: err ? (typeof err.code === "number" ? err.code : 128) : 0, errors: stderr.split("\n"), png });
    });
  });
}

// "norvane-ar: timed frames: 120 in 2400.0 ms, 20.00 ms a frame; drawn 120 (gl backend, 1080x2340), ..."
function timed(side, r) {
  const line = r.errors.find((l) => l.includes("timed frames:"));
  const m = line && line.match(/timed frames: (\d+) in ([\d.]+) ms, [\d.]+ ms a frame; (.*)$/);
  if (r.code !== 0 || !m)
    throw new Error(`${side}: the timed frames did not run (exit ${r.code}): ${r.errors.filter(Boolean).slice(0, 5).join(" | ")}`);
  if (!r.png) throw new Error(`${side}: no picture of the last timed frame`);
  return { frames: Number(m[1]), ms: Number(m[2]) / Number(m[1]), work: m[3], png: PNG.sync.read(Buffer.from(r.png, "base64")) };
}

const ready = (r) => r.lines.findIndex((l) => l.includes("LoadingPanel Disabled"));
// The first trace line of a later frame than the first: frame one has been
// drawn by then (a frame draws after its update).
const afterFirstFrame = (r) => r.lines.findIndex((l) => !l.startsWith("0.000 "));

const first = [], menu = [], drawnFirst = [], drawnMenu = [];
const deskFrame = [];
const pageFrame = Object.fromEntries(pageGl.map((g) => [g, []]));
const ratio = Object.fromEntries(pageGl.map((g) => [g, []]));
const gpu = {}, pictures = {};
const timedArgs = ["--marker-engine", "geometric", "--frames", String(timedFrames + 1), "--time-frames"];
const framed = "scenario=markerless_placed&device=/bench/phone-1080x2340.json&args=" +
  encodeURIComponent(["--frames-out", "/frames", ...timedArgs].join(" "));
const deskArgs = ["--scenario", path.join(root, "bench/process/markerless_placed.json"), "--device",
  path.join(root, "bench/process/phone-1080x2340.json"), ...timedArgs];
let work = null;
try {
  const startupBrowser = browsers[pageGl[0]];
  for (let i = 0; i < startupRuns; i++) {
    const r = await inPage(startupBrowser, "scenario=startup_capable");
    if (r.code !== 0 || ready(r) < 0) throw new Error(`startup_capable did not reach the menu in the page (exit ${r.code})`);
    first.push(r.times[0]);
    menu.push(r.times[ready(r)]);
    const d = await inPage(startupBrowser, "scenario=startup_capable&args=--draw");
    if (d.code !== 0 || ready(d) < 0 || afterFirstFrame(d) < 0)
      throw new Error(`startup_capable drawn did not reach the menu in the page (exit ${d.code}: ${d.errors.slice(0, 5).join(" | ")})`);
    drawnFirst.push(d.times[afterFirstFrame(d)]);
    drawnMenu.push(d.times[ready(d)]);
  }
  if (!fs.existsSync(nativeBin)) throw new Error(`${nativeBin} is missing (scripts/build release makes it)`);
  for (let i = 0; i < runs; i++) {
    // In turns, one at a time: no side always runs on a machine another has
    // just warmed or loaded. The desktop goes first or last by turns, and
    // the pages' order turns round.
    const order = pageGl.map((_, k) => pageGl[(k + i) % pageGl.length]);
    const sides = i % 2 === 0 ? [...order, "desktop"] : ["desktop", ...order];
    const got = {};
    for (const side of sides) {
      if (side === "desktop") { got.desktop = timed("desktop", await onDesktop(deskArgs)); continue; }
      got[side] = timed(`page (${side})`, await inPage(browsers[side], framed, "/frames/timed-last.png"));
      // The pool as it stands after a drawn run (SwiftShader makes it at its first draw).
      if (!gpu[side] && browsers[side].gpuPid) gpu[side] = gpuStatus(browsers[side].gpuPid);
    }
    const d = got.desktop;
    deskFrame.push(d.ms);
    const line = [];
    for (const g of pageGl) {
      const p = got[g];
      // The same work on both sides, or the times say nothing.
      if (p.work !== d.work) throw new Error(`the builds drew different work: page (${g}) "${p.work}", desktop "${d.work}"`);
      work = p.work;
      const c = compare(p.png, d.png);
      if (c.size) throw new Error(`the last timed frame: page (${g}) ${c.size}`);
      if (!c.share.every((x) => x <= TOLERANCE.share) || !c.mean.every((x) => x <= TOLERANCE.mean))
        throw new Error(`the last timed frame differs, page (${g}) against desktop: share over ${TOLERANCE.levels} levels ` +
          `${c.share.map((x) => (x * 100).toFixed(3))} %, mean ${c.mean.map((x) => x.toFixed(2))}`);
      pictures[g] = c;
      pageFrame[g].push(p.ms);
      ratio[g].push(p.ms / d.ms);
      line.push(`page ${g} ${p.ms.toFixed(2)} ms (${(p.ms / d.ms).toFixed(2)})`);
    }
    console.log(`  turn ${i + 1} (${sides.join(", ")}): desktop ${d.ms.toFixed(2)} ms, ${line.join(", ")}`);
  }
} finally {
  for (const b of Object.values(browsers)) await b.close();
  server.close();
  fs.rmSync(wrapDir, { recursive: true, force: true });
}
const load = os.loadavg()[0].toFixed(1);
if (startupRuns > 0) {
  console.log(`page (${pageGl[0]}) load to the first frame's trace: ${median(first).toFixed(0)} ms (median of ${startupRuns})`);
  console.log(`page load to the ready start menu (loading panel gone): ${median(menu).toFixed(0)} ms (median of ${startupRuns})`);
  console.log(`every frame drawn (--draw): page load to the first line after the first drawn frame ${median(drawnFirst).toFixed(0)} ms, ` +
    `to the ready start menu ${median(drawnMenu).toFixed(0)} ms (median of ${startupRuns})`);
}
if (runs > 0) {
  console.log(`a drawn Markerless frame at 1080x2340, TV placed, ${timedFrames} frames a run, ${runs} turns, ` +
    `CPUs ${cpus} for every side (LP_NUM_THREADS=${lpThreads}), ` +
    `load average ${load}:`);
  console.log(`  the work, the same on every side: ${work}`);
  console.log(`  desktop (OpenGL, Mesa llvmpipe): ${spread(deskFrame, 2)} ms a frame`);
  for (const g of pageGl) {
    const c = pictures[g], s = gpu[g];
    console.log(`  page on ${g} (${browsers[g].renderer}; GPU process CPUs ${s ? s.cpus : "?"}, ${s ? s.threads : "?"} threads): ` +
      `${spread(pageFrame[g], 2)} ms a frame; page/desktop, each turn's pair: ${spread(ratio[g], 2)}; last frame: worst channel ` +
      `${(Math.max(...c.share) * 100).toFixed(3)} % of pixels over ${TOLERANCE.levels} levels, mean ${Math.max(...c.mean).toFixed(3)}`);
  }
}
