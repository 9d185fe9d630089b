// Each AR mode's pictures drawn in the page (WebGL2, headless Chromium)
// against the desktop build's pictures of the same frames (OpenGL on Mesa):
// one page load a mode, its scenario's snapshots written in the page's
// file system and read back by the driver. Usage:
//   node tests/web/pictures.mjs --site build-web/site --native build/norvane-ar [--out DIR]
// --out keeps both builds' pictures and a difference picture of each.
// Without a browser, or without GL in either build, it fails.
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { PNG } from "pngjs";
import { launch } from "./browser.mjs";
import { serve } from "./server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");

// A scenario a mode, and the snapshots it takes. The markers are seen
// from the room's geometry: read from the camera's pixels, every frame of
// the Marker run would be drawn and read back (over a minute in each build),
// where the pictures alone cost three drawn frames.
export const MODES = [
  { mode: "Marker", scenario: "marker_snapshots", args: ["--marker-engine", "geometric"],
    pictures: ["marker-standing", "marker-hanging", "marker-hanging-portrait"] },
  { mode: "Markerless", scenario: "markerless_place_floor", pictures: ["markerless_wireframe", "markerless_standing"] },
  { mode: "Portal", scenario: "portal_snapshots", pictures: ["portal-standing", "portal-hanging"] },
];

// Two renderers may differ in the last bits of filtering, blending and
// where an edge's pixels fall; per channel, the pictures agree when no more
// than SHARE of their pixels differ by more than LEVELS, and the mean
// difference stays within MEAN levels.
export const TOLERANCE = { levels: 8, share: 0.01, mean: 1.5 };

function options(argv) {
  const o = { site: path.join(root, "build-web/site"), native: path.join(root, "build/norvane-ar"), out: null };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--site") o.site = argv[++i];
    else if (a === "--native") o.native = argv[++i];
    else if (a === "--out") o.out = argv[++i];
    else throw new Error(`unknown option ${a}`);
  }
  return o;
}

function native(bin, scenario, extra, framesOut) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "nv-web-pictures-"));
  fs.mkdirSync(path.join(tmp, "data"));
  fs.mkdirSync(path.join(tmp, "gallery"));
  const args = ["--assets-dir", path.join(root, "assets"), "--data-dir", path.join(tmp, "data"), "--gallery-dir",
    path.join(tmp, "gallery"), "--scenario", path.join(root, "tests/scenarios", scenario + ".json"), "--frames-out", framesOut,
    ...extra];
  const t0 = Date.now();
  return new Promise((resolve) => {
    execFile(bin, args, { maxBuffer: 256 << 20 }, (err, stdout, stderr) => {
      fs.rmSync(tmp, { recursive: true, force: true });
      resolve({ exitCode: err ? (typeof err.code === "number" ? err.code : 128) : 0, errors: stderr, ms: Date.now() - t0 });
    });
  });
}

async function inPage(context, base, c) {
  const page = await context.newPage();
  try {
    const t0 = Date.now();
    await page.goto(`${base}/?scenario=${c.scenario}&args=${encodeURIComponent(["--frames-out", "/frames", ...(c.args || [])].join(" "))}`);
    const r = await page.evaluate(async (names) => {
      const s = await window.norvane.done;
      const pictures = {};
      if (s.exitCode === 0)
        for (const n of names) {
          try { pictures[n] = s.readFile(`/frames/${n}.png`); } catch (e) { pictures[n] = null; }
        }
      return { exitCode: s.exitCode, errors: s.errors, pictures };
    }, c.pictures);
    r.ms = Date.now() - t0;
    return r;
  } finally {
    await page.close();
  }
}

// Per channel (R, G, B, A): the share of pixels differing by more than the
// tolerance's levels, the mean and the largest difference; and a picture of
// where they differ (the largest channel's difference, amplified).
export function compare(a, b) {
  if (a.width !== b.width || a.height !== b.height)
    return { size: `${a.width}x${a.height} against ${b.width}x${b.height}` };
  const n = a.width * a.height;
  const over = [0, 0, 0, 0], sum = [0, 0, 0, 0], max = [0, 0, 0, 0];
  const diff = new PNG({ width: a.width, height: a.height });
  for (let p = 0; p < n; p++) {
    let worst = 0;
    for (let c = 0; c < 4; c++) {
      const d = Math.abs(a.data[p * 4 + c] - b.data[p * 4 + c]);
      sum[c] += d;
      if (d > max[c]) max[c] = d;
      if (d > TOLERANCE.levels) over[c]++;
      if (d > worst) worst = d;
    }
    const v = Math.min(255, worst * 8);
    diff.data.set([v, v, v, 255], p * 4);
  }
  return { share: over.map((x) => x / n), mean: sum.map((x) => x / n), max, diff };
}

const CHANNELS = "RGBA";
const within = (r) => r.share.every((s) => s <= TOLERANCE.share) && r.mean.every((m) => m <= TOLERANCE.mean);
const describe = (r) => [0, 1, 2, 3].map((c) =>
  `${CHANNELS[c]} ${(r.share[c] * 100).toFixed(3)}% >${TOLERANCE.levels}, mean ${r.mean[c].toFixed(3)}, max ${r.max[c]}`).join("; ");

async function main() {
  const o = options(process.argv.slice(2));
  for (const f of ["norvane-ar.js", "norvane-ar.wasm", "index.html"])
    if (!fs.existsSync(path.join(o.site, f))) throw new Error(`${o.site}/${f} is missing (scripts/build web makes it)`);
  if (!fs.existsSync(o.native)) throw new Error(`${o.native} is missing (scripts/build release makes it)`);
  const nativeOut = fs.mkdtempSync(path.join(os.tmpdir(), "nv-web-pictures-native-"));
  if (o.out) fs.mkdirSync(o.out, { recursive: true });
  const server = await serve(o.site);
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await launch();
  let failed = 0, checked = 0;
  try {
    for (const c of MODES) {
      const dir = path.join(nativeOut, c.mode);
      fs.mkdirSync(dir);
      const [web, desk] = await Promise.all([inPage(browser.context, base, c), native(o.native, c.scenario, c.args || [], dir)]);
      const problems = [];
      if (web.exitCode !== 0) problems.push(`page: exit ${web.exitCode}: ${web.errors.slice(0, 5).join(" | ")}`);
      if (desk.exitCode !== 0) problems.push(`desktop: exit ${desk.exitCode}: ${desk.errors.split("\n").slice(0, 5).join(" | ")}`);
      const lines = [];
      if (!problems.length)
        for (const name of c.pictures) {
          const file = path.join(dir, name + ".png");
          if (!web.pictures[name]) { problems.push(`${name}: the page wrote no picture`); continue; }
          if (!fs.existsSync(file)) { problems.push(`${name}: the desktop wrote no picture`); continue; }
          const pageBytes = Buffer.from(web.pictures[name], "base64");
          const a = PNG.sync.read(pageBytes), b = PNG.sync.read(fs.readFileSync(file));
          const r = compare(a, b);
          checked++;
          if (r.size) { problems.push(`${name}: page ${r.size}`); continue; }
          (within(r) ? lines : problems).push(`${name} ${a.width}x${a.height}: ${describe(r)}`);
          if (o.out) {
            fs.writeFileSync(path.join(o.out, `${name}.page.png`), pageBytes);
            fs.copyFileSync(file, path.join(o.out, `${name}.desktop.png`));
            fs.writeFileSync(path.join(o.out, `${name}.diff.png`), PNG.sync.write(r.diff));
          }
        }
      const timing = `page ${web.ms} ms, desktop ${desk.ms} ms`;
      if (problems.length) {
        failed++;
        console.log(`FAIL ${c.mode} (${c.scenario}; ${timing})\n  ${problems.concat(lines).join("\n  ")}`);
      } else {
        console.log(`ok   ${c.mode} (${c.scenario}; ${timing})\n  ${lines.join("\n  ")}`);
      }
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(nativeOut, { recursive: true, force: true });
  }
  console.log(`${MODES.length - failed} of ${MODES.length} modes' pictures as on the desktop, ${checked} pictures compared ` +
    `(per channel at most ${TOLERANCE.share * 100}% of pixels over ${TOLERANCE.levels} levels, mean at most ${TOLERANCE.mean})`);
  process.exit(failed ? 1 : 0);
}

if (import.meta.url === `file://${process.argv[1]}`)
  main().catch((e) => { console.error(`tests/web/pictures: ${e.stack || e}`); process.exit(1); });
