// Plays the scenarios in the web page in headless Chromium and requires the
// results of the desktop build: the same exit code, the same trace lines and
// the same reports. Usage:
//   node tests/web/run.mjs --site build-web/site --native build/norvane-ar [--jobs N] [NAME...]
// Without names it plays every tests/scenarios/*.json but those listed in
// NATIVE_ONLY with the reason.
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launch } from "./browser.mjs";
import { serve } from "./server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");

// Scenarios the page does not play, and why (none today).
export const NATIVE_ONLY = {};

// The runner's own failures, reported by the page as the desktop reports them.
const RUNNER_CASES = ["failing_expect", "malformed", "bad_device", "bad_room", "missing_room"];

function scenarioFile(name) {
  const inCases = path.join(root, "tests/app/runner_cases", name + ".json");
  return RUNNER_CASES.includes(name) ? inCases : path.join(root, "tests/scenarios", name + ".json");
}

function options(argv) {
  const o = { site: path.join(root, "build-web/site"), native: path.join(root, "build/norvane-ar"), jobs: 2, names: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--site") o.site = argv[++i];
    else if (a === "--native") o.native = argv[++i];
    else if (a === "--jobs") o.jobs = Math.max(1, Number(argv[++i]));
    else if (a.startsWith("--")) throw new Error(`unknown option ${a}`);
    else o.names.push(a);
  }
  if (!o.names.length)
    o.names = fs.readdirSync(path.join(root, "tests/scenarios")).filter((f) => f.endsWith(".json"))
      .map((f) => f.slice(0, -5)).filter((n) => !(n in NATIVE_ONLY)).sort().concat(RUNNER_CASES);
  return o;
}

function native(bin, name) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "nv-web-native-"));
  const dirs = { "/assets": path.join(root, "assets"), "/data": path.join(tmp, "data"), "/gallery": path.join(tmp, "gallery") };
  fs.mkdirSync(dirs["/data"]);
  fs.mkdirSync(dirs["/gallery"]);
  const scenario = scenarioFile(name);
  const args = ["--assets-dir", dirs["/assets"], "--data-dir", dirs["/data"], "--gallery-dir", dirs["/gallery"], "--scenario", scenario];
  // The page's folders stand where the desktop's are, so the lines compare as they are.
  const same = (text) => {
    let t = text.replaceAll(scenario, `/scenario/${name}.json`);
    for (const [page, here] of Object.entries(dirs)) t = t.replaceAll(here, page);
    return t;
  };
  return new Promise((resolve) => {
    execFile(bin, args, { maxBuffer: 256 << 20 }, (err, stdout, stderr) => {
      fs.rmSync(tmp, { recursive: true, force: true });
      const code = err ? (typeof err.code === "number" ? err.code : 128) : 0;
      resolve({ exitCode: code, lines: lines(same(stdout)), errors: lines(same(stderr)) });
    });
  });
}

function lines(text) {
  const l = text.split("\n");
  if (l.length && l[l.length - 1] === "") l.pop();
  return l;
}

async function inPage(context, base, name) {
  const page = await context.newPage();
  try {
    const t0 = Date.now();
    await page.goto(`${base}/?scenario=${encodeURIComponent(name)}`);
    const r = await page.evaluate(async () => {
      const s = await window.norvane.done;
      return { exitCode: s.exitCode, lines: s.lines, errors: s.errors };
    });
    r.ms = Date.now() - t0;
    return r;
  } finally {
    await page.close();
  }
}

// A saved picture's name holds the wall clock's date and time, which the
// two runs cannot share, and so does the counter that two pictures saved in
// one second get.
const clockInName = /\d{4}-\d\d-\d\d \d\d_\d\d_\d\d(-\d+)?(?=\.jpe?g)/g;
const comparable = (line) => line.replace(clockInName, "<date time>");

function firstDifference(a, b) {
  a = a.map(comparable);
  b = b.map(comparable);
  for (let i = 0; i < Math.max(a.length, b.length); i++)
    if (a[i] !== b[i]) return `line ${i + 1}:\n    page:    ${a[i] ?? "(none)"}\n    desktop: ${b[i] ?? "(none)"}`;
  return null;
}

async function main() {
  const o = options(process.argv.slice(2));
  for (const f of ["norvane-ar.js", "norvane-ar.wasm", "norvane-ar.data", "index.html"])
    if (!fs.existsSync(path.join(o.site, f))) throw new Error(`${o.site}/${f} is missing (scripts/build web makes it)`);
  if (!fs.existsSync(o.native)) throw new Error(`${o.native} is missing (scripts/build release makes it)`);
  const server = await serve(o.site);
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await launch();
  let failed = 0;
  const queue = [...o.names];
  const worker = async () => {
    while (queue.length) {
      const name = queue.shift();
      const [web, desk] = await Promise.all([inPage(browser.context, base, name), native(o.native, name)]);
      const problems = [];
      if (web.exitCode !== desk.exitCode) problems.push(`exit code: page ${web.exitCode}, desktop ${desk.exitCode}`);
      const dl = firstDifference(web.lines, desk.lines);
      if (dl) problems.push(`trace differs at ${dl}`);
      const de = firstDifference(web.errors, desk.errors);
      if (de) problems.push(`reports differ at ${de}`);
      if (problems.length) {
        failed++;
        console.log(`FAIL ${name} (${web.ms} ms)\n  ${problems.join("\n  ")}`);
        if (web.errors.length) console.log("  page's reports:\n    " + web.errors.slice(0, 20).join("\n    "));
      } else {
        console.log(`ok   ${name} (exit ${web.exitCode}, ${web.lines.length} lines, ${web.ms} ms in the page)`);
      }
    }
  };
  try {
    await Promise.all(Array.from({ length: o.jobs }, worker));
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`${o.names.length - failed} of ${o.names.length} scenarios as on the desktop (browser: ${browser.executablePath})`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => { console.error(`tests/web: ${e.stack || e}`); process.exit(1); });
