// Marker mode through the browser's camera, in headless Chromium: its fake
// camera plays a video of the living room that the desktop build draws
// (tools/make-camera-video, a still view of the Ardena print, made here
// into the build folder); the page plays tests/scenarios/web_camera_marker
// with the camera's pictures. The pixel tracker finds the print, the buy
// button opens Ardena's page for the chosen TV, and the TV stands on the
// print within 1 % of the viewing distance of where the video's truth puts
// the print in the camera. A person's page (no scenario) in the same
// browser, without VideoFrame, runs live, takes the camera by itself and
// finds the print in pictures copied from a canvas. Usage:
//   node tests/web/marker_camera.mjs --site build-web/site --tool build/tools/make-camera-video/make-camera-video
//        [--out DIR]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchAr } from "./xr_device.mjs";
import { serve } from "./server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const argv = process.argv.slice(2);
const opt = (name, dflt) => (argv.includes(name) ? argv[argv.indexOf(name) + 1] : dflt);
const site = path.resolve(opt("--site", path.join(root, "build-web/site")));
const tool = path.resolve(opt("--tool", path.join(root, "build/tools/make-camera-video/make-camera-video")));
const out = path.resolve(opt("--out", path.join(path.dirname(path.dirname(tool)), "..", "web-camera")));
const SCENARIO = "web_camera_marker";
const PRINT = "Ardena";
const LINK = "open-url https://www.ardena.ru/product/norvane-lumina-8k-qx900-75";

const started = Date.now();
// The video shows what the scenario's phone sees: its first camera step.
const scenario = JSON.parse(fs.readFileSync(path.join(root, "tests/scenarios", SCENARIO + ".json"), "utf8"));
const view = scenario.steps.find((s) => s.camera).camera;
fs.mkdirSync(out, { recursive: true });
const video = path.join(out, "ardena.y4m");
execFileSync(tool, ["--out", video, "--from", ...view.position.map(String), "--at", ...view.look_at.map(String),
  "--frames", "2", "--assets-dir", path.join(root, "assets")], { stdio: ["ignore", "inherit", "inherit"] });
const truth = JSON.parse(fs.readFileSync(video.replace(/\.y4m$/, ".json"), "utf8"));
const seen = truth.frames[0].prints.find((p) => p.image === PRINT);
if (!seen || !seen.whole) throw new Error(`${video}: the ${PRINT} print is not wholly in view`);

const problems = [];
const server = await serve(site);
const browser = await launchAr({ camera: video });
let r, person;
try {
  const page = await browser.context.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/?scenario=${SCENARIO}&camera=on&args=--dump`);
  const result = async () => page.evaluate(async () => {
    const s = await window.norvane.done;
    const c = window.NorvaneCamera;
    return { exitCode: s.exitCode, lines: s.lines, errors: s.errors, caps: s.capabilities,
      camera: { running: c.running, width: c.width, height: c.height, pictures: c.pictures, layout: c.layout } };
  });
  r = await result();
  // A person's page (no scenario, no device: the live run) in a browser
  // with a camera and no AR takes the camera on its own and finds the
  // print; this browser has no VideoFrame, so the pictures are copied from
  // a canvas.
  await page.addInitScript(() => { delete window.VideoFrame; });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  // The live run: its frames until the print is found, at most 20 s.
  const tracked = `platform marker-engine ${PRINT}: no pose -> tracked`;
  const end = Date.now() + 20000;
  for (;;) {
    person = await page.evaluate(async (line) => {
      const s = window.norvane;
      // (A run that ended brings no more frames.)
      await (s.frames ? Promise.race([s.frames(10), s.done]) : s.done);
      const c = window.NorvaneCamera;
      return { exitCode: s.exitCode ?? 0, caps: s.capabilities, lines: s.lines.filter((l) => l.includes(line)),
        camera: { pictures: c.pictures, layout: c.layout } };
    }, tracked);
    if (person.lines.length || Date.now() > end) break;
  }
  const found = person.lines.length > 0;
  if (person.exitCode !== 0 || !person.caps || person.caps.ar || !person.caps.camera || person.camera.pictures < 1 ||
      person.camera.layout !== "RGBA" || !found)
    problems.push(`a person's page: exit ${person.exitCode}, capabilities ${JSON.stringify(person.caps)}, ` +
      `${person.camera.pictures} pictures (${person.camera.layout}), ${PRINT} ${found ? "" : "not "}tracked`);
} finally {
  await browser.close();
  server.close();
}

if (r.exitCode !== 0) problems.push(`exit code ${r.exitCode}: ${r.errors.slice(0, 6).join(" | ")}`);
if (!r.camera.running || r.camera.pictures < 1) problems.push(`the camera gave no picture: ${JSON.stringify(r.camera)}`);
if (r.camera.width !== truth.lens.width || r.camera.height !== truth.lens.height)
  problems.push(`the camera's video is ${r.camera.width} x ${r.camera.height}, the file's ${truth.lens.width} x ${truth.lens.height}`);
if (!r.lines.some((l) => l.includes(LINK))) problems.push(`no "${LINK}" in the trace`);
if (!r.lines.some((l) => l.includes(`platform marker-engine ${PRINT}: no pose -> tracked`))) problems.push(`${PRINT} never tracked`);

// The print's pose and where the TV meets it, in the camera (the page's
// camera stands at its session's origin).
const num = "(-?[0-9.e+-]+)";
const dump = r.lines.slice(r.lines.findIndex((l) => l.startsWith("== dump at")));
const target = dump.map((l) => l.match(new RegExp(`ImageTarget\\(${PRINT} status=3 \\(tracked\\) at \\(${num}, ${num}, ${num}\\) turned \\(${num}, ${num}, ${num}, ${num}\\)`))).find(Boolean);
const holderAt = dump.findIndex((l) => l.includes(`${PRINT} [ImageTarget(`));
const tv = dump.slice(holderAt).map((l) => l.match(new RegExp(`TVSceneController\\(tv=(\\S+) meets \\(${num}, ${num}, ${num}\\)`))).find(Boolean);
const dist = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
let figures = "";
if (!target || !tv) problems.push(`no tracked ${PRINT} target or no TV on it in the dump`);
else {
  const print = target.slice(1, 4).map(Number);
  const meets = tv.slice(2, 5).map(Number);
  // Quaternions [w, x, y, z], the dump's and the truth's.
  const q = target.slice(4, 8).map(Number);
  const t = seen.rotation;
  const dot = Math.abs(q[0] * t[0] + q[1] * t[1] + q[2] * t[2] + q[3] * t[3]);
  const turn = (2 * Math.acos(Math.min(1, dot)) * 180) / Math.PI;
  const off = dist(meets, seen.position);
  figures = `the TV (${tv[1]}) ${(off * 100).toFixed(2)} cm from the print at ${seen.distance.toFixed(3)} m ` +
    `(${((off / seen.distance) * 100).toFixed(2)} %), the print's pose ${(dist(print, seen.position) * 100).toFixed(2)} cm ` +
    `and ${turn.toFixed(2)}° off`;
  if (off > 0.01 * seen.distance) problems.push(`the TV stands ${off.toFixed(4)} m from the print, more than 1 % of ${seen.distance.toFixed(3)} m`);
  if (turn > 2) problems.push(`the print's pose is turned ${turn.toFixed(2)}° from the truth`);
}

const seconds = ((Date.now() - started) / 1000).toFixed(1);
if (problems.length) {
  console.log(`FAIL marker mode through the camera\n  ${problems.join("\n  ")}`);
  process.exit(1);
}
console.log(`ok   marker mode through the camera (${r.camera.width} x ${r.camera.height}, ${r.camera.pictures} pictures ` +
  `in ${r.camera.layout}): ${PRINT}'s buy link, ${figures}; a person's page found it too ` +
  `(${person.camera.pictures} pictures in ${person.camera.layout}); ${seconds} s`);
