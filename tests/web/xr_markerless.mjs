// The page's AR session on the emulated phone (iwer) in a room capture of
// @iwer/sem, in headless Chromium: the session is entered and granted what
// a phone's AR browser grants; the camera's pose and lens follow the phone;
// the view-centre aim ray, where a TV is placed, meets the room's floor and
// a wall within 2 cm of where the room's geometry says; the floor and the
// walls are listed as surfaces; an anchor made at the aim holds its place.
// Usage: node tests/web/xr_markerless.mjs [--site build-web/site]
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchAr, officeSmall, orientation, rotate, sub, dot, len, meet, PHONE } from "./xr_device.mjs";
import { serve } from "./server.mjs";
import { findChromium } from "./browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const argv = process.argv.slice(2);
const site = argv.includes("--site") ? argv[argv.indexOf("--site") + 1] : path.resolve(here, "../../build-web/site");

const { name: ROOM, room, floorY, wallZ } = officeSmall();

const AIMS = [
  { name: "the floor", position: [0.3, 1.4, -0.1], q: orientation(180, -50), axis: 1, at: floorY, normal: [0, 1, 0], type: "horizontal" },
  { name: "the wall", position: [0.8, 1.4, 0.3], q: orientation(180, 0), axis: 2, at: wallZ, normal: [0, 0, -1], type: "vertical" },
];

async function play(base, phone, problems) {
const browser = await launchAr({ xr: { room, phone: phone.config } });
try {
  const page = await browser.context.newPage();
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  await page.goto(`${base}/?frames=1`);
  const started = await page.evaluate(async () => (await window.norvane.done).exitCode);
  if (started !== 0) problems.push(`the page's start-up ended with ${started}`);
  // The mode button's gesture: a tap on the page enters the session.
  await page.evaluate(() => {
    window.nvEntered = new Promise((resolve, reject) =>
      document.body.addEventListener("click", () => window.NorvaneXr.enter({ onPointer: (p) => window.nvTouches.push(p) })
        .then(resolve, reject), { once: true }));
    window.nvTouches = [];
  });
  await page.mouse.click(180, 300);
  const levels = await page.evaluate(() => window.nvEntered);
  if (JSON.stringify(levels) !== JSON.stringify({ position_tracking: 2, surface_estimation: 3, image_detection: 2 }))
    problems.push(`granted levels ${JSON.stringify(levels)}`);

  // The full-screen element takes the touches: a tap at the screen's centre
  // reaches the engine's pointer as a press and a release there.
  await page.mouse.click(180, 390);
  const touches = await page.evaluate(() => window.nvTouches.filter((t) => t.type !== "move"));
  if (touches.map((t) => t.type).join() !== "down,up" || touches.some((t) => Math.abs(t.x - 0.5) > 0.01 || Math.abs(t.y - 0.5) > 0.01))
    problems.push(`touches: ${JSON.stringify(touches)}, expected a press and a release at the centre`);
  else console.log("ok   a tap on the session's touch element reaches the pointer at the screen's centre");

  for (const a of AIMS) {
    const f = await page.evaluate(async ({ position, q }) => {
      const d = window.nvXrDevice;
      d.position.set(...position);
      d.quaternion.set(...q);
      // A few frames for the pose and the hit to follow the phone.
      const start = window.NorvaneXr.frame() ? window.NorvaneXr.frame().index : 0;
      while (!window.NorvaneXr.frame() || window.NorvaneXr.frame().index < start + 5) await new Promise((r) => setTimeout(r, 16));
      return { ...window.NorvaneXr.frame(), fovy: d.fovy, aspect: innerWidth / innerHeight };
    }, { position: a.position, q: a.q });
    const where = `aiming at ${a.name}`;
    if (f.tracking !== "tracking") problems.push(`${where}: tracking ${f.tracking}`);
    if (!f.pose || len(sub(f.pose.position, a.position)) > 0.001) problems.push(`${where}: camera at ${f.pose && f.pose.position}, phone at ${a.position}`);
    const hfov = (2 * Math.atan(Math.tan(f.fovy / 2) * f.aspect) * 180) / Math.PI;
    if (!f.lens || Math.abs(f.lens.hfov - hfov) > 0.5 || f.lens.width <= 0) problems.push(`${where}: lens ${JSON.stringify(f.lens)}, expected hfov ${hfov.toFixed(1)}`);
    const dir = rotate(a.q, [0, 0, -1]);
    const expected = meet(a.position, dir, a.axis, a.at);
    if (!f.aim) problems.push(`${where}: no hit on the aim ray`);
    else {
      const off = len(sub(f.aim.position, expected));
      if (off > 0.02) problems.push(`${where}: the aim meets it at ${f.aim.position.map((v) => v.toFixed(3))}, the room says ${expected.map((v) => v.toFixed(3))} (${(off * 100).toFixed(1)} cm off)`);
      if (dot(f.aim.normal, a.normal) < 0.98) problems.push(`${where}: hit normal ${f.aim.normal.map((v) => v.toFixed(2))}, expected ${a.normal}`);
      else console.log(`ok   the aim meets ${a.name} ${(off * 100).toFixed(2)} cm from where the room's geometry puts it`);
    }
    // The surface lies where the room's plane is: a detected plane's centre,
    // or a hit-built plane's offset along its normal.
    const onPlane = (s) => s.type === a.type &&
      (s.position ? Math.abs(s.position[a.axis] - a.at) < 0.02 : Math.abs(s.offset - dot(s.normal, expected)) < 0.02);
    if (!f.surfaces.some(onPlane)) problems.push(`${where}: no ${a.type} surface on it among ${JSON.stringify(f.surfaces).slice(0, 300)}`);
  }

  // An anchor made at the aim (the wall now) keeps its place while the phone
  // moves; let go, it leaves the frames.
  const anchor = await page.evaluate(async () => {
    const X = window.NorvaneXr;
    const frames = async (n) => { const start = X.frame().index; while (X.frame().index < start + n) await new Promise((r) => setTimeout(r, 16)); };
    const at = X.frame().aim.position;
    X.holdAnchors({ add: [{ id: 1000, position: at, orientation: [0, 0, 0, 1] }] });
    await frames(3);
    window.nvXrDevice.position.set(0, 1.2, 0);
    await frames(5);
    const a = X.frame().anchors.find((x) => x.id === 1000);
    X.holdAnchors({ remove: [1000] });
    await frames(2);
    return { at, now: a ? a.position : null, after: X.frame().anchors.length, held: !!X.anchor(1000) };
  });
  if (!anchor.now || len(sub(anchor.now, anchor.at)) > 0.02) problems.push(`anchor: ${JSON.stringify(anchor)}`);
  else console.log("ok   the anchor made at the aim stays where it was made");
  if (anchor.after !== 0 || anchor.held) problems.push(`anchor let go: still listed ${JSON.stringify(anchor)}`);
  else console.log("ok   the anchor let go leaves the frames");

  await page.evaluate(() => window.NorvaneXr.leave());
  if (await page.evaluate(() => window.NorvaneXr.active() || !!document.getElementById("xr-overlay"))) problems.push("leaving: the session or its touch element is still there");
} finally {
  await browser.close();
}
}
const server = await serve(site);
const base = `http://127.0.0.1:${server.address().port}`;
// A phone whose browser detects planes, and one that offers hit tests only
// (its surfaces are built up from the hits).
const PHONES = [
  { name: "with plane detection", config: PHONE },
  { name: "hit tests only", config: { ...PHONE, supportedFeatures: PHONE.supportedFeatures.filter((f) => f !== "plane-detection") } },
];
const problems = [];
try {
  for (const phone of PHONES) {
    console.log(`-- ${phone.name}`);
    const mine = [];
    await play(base, phone, mine);
    problems.push(...mine.map((p) => `${phone.name}: ${p}`));
  }
} finally {
  server.close();
}
for (const p of problems) console.log(`FAIL ${p}`);
console.log(`${problems.length ? "FAILED" : "passed"}: the AR session in ${ROOM} (browser: ${findChromium()})`);
process.exit(problems.length ? 1 : 0);
