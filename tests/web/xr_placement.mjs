// The application in the page's live run on an emulated AR phone (iwer) in
// a room capture of @iwer/sem, driven as a person would: taps on the
// canvas, the phone moved and turned. One page load plays Markerless mode
// and then Portal mode, each in an AR session that the mode button's tap
// enters and the home button's tap ends, and checks the placed TV and
// portal against the room's own geometry:
// - Markerless: a press with the view centre on the floor stands the
//   55-inch TV where the centre's ray meets the floor (2 cm), upright, at
//   its true size (the drawn screen's diagonal within 2 cm); aimed at a wall
//   it hangs, flat on the wall, where the ray meets it.
// - Portal, in a session with hit tests only (no plane detection): a press
//   puts the portal on the floor where the ray meets it, facing the phone;
//   a tap on the TV inside hangs it, a second stands it.
// - The placed TV and portal are held by anchors the browser makes at their
//   poses; the TV follows its anchor when the browser moves it, and a new
//   placement deletes the old anchor.
// Usage: node tests/web/xr_placement.mjs [--site build-web/site] [--picture FILE.png]
// (--picture: the page as it looks with the TV standing, for the README)
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchAr, officeSmall, orientation, rotate, sub, dot, len, meet, PHONE } from "./xr_device.mjs";
import { serve } from "./server.mjs";
import { findChromium } from "./browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const argv = process.argv.slice(2);
const site = argv.includes("--site") ? argv[argv.indexOf("--site") + 1] : path.resolve(here, "../../build-web/site");
const picture = argv.includes("--picture") ? argv[argv.indexOf("--picture") + 1] : null;

const { name: ROOM, room, floorY, wallZ } = officeSmall();
const unit = (a) => a.map((v) => v / len(a));
const cm = (d) => `${(d * 100).toFixed(2)} cm`;
const fmt = (v) => `(${v.map((x) => x.toFixed(3)).join(", ")})`;
// The application's session axes mirror the XR floor space's z.
const xrOf = (v) => [v[0], v[1], -v[2]];
// Looking from `from` at `to`: the yaw and pitch of orientation().
function lookAt(from, to) {
  const d = unit(sub(to, from));
  return orientation((Math.atan2(-d[0], -d[2]) * 180) / Math.PI, (Math.asin(d[1]) * 180) / Math.PI);
}

const FLOOR_AIM = { position: [0.3, 1.4, -0.1], q: orientation(180, -50) };
const WALL_AIM = { position: [0.8, 1.4, 0.3], q: orientation(180, 0) };
const PORTAL_AIM = { position: [-0.2, 1.4, -0.3], q: orientation(170, -45) };
// The Portal scene's cards over the floor, which keep the taps made on them.
const TIP_CARDS = ["PhoneMovingTutorial", "ShortLegend", "WaitingForFloor"];
// The first line the catalogue shows, the Lumina QL800, at 55 inches.
const LINE = "Lumina QL800";
const TV = "Lumina_55_QL80055";
const DIAGONAL = 55 * 0.0254;

const problems = [];
const debugLines = [];
const check = (ok, good, bad) => { if (!ok) problems.push(bad); else if (good) console.log(`ok   ${good}`); return ok; };

const server = await serve(site);
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await launchAr({ xr: { room, phone: PHONE } });
const started = Date.now();
try {
  const page = await browser.context.newPage();
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("console", (m) => { if (m.type() === "error") console.log(`console: ${m.text()}`); else debugLines.push(m.text()); });
  await page.goto(`${base}/`);
  await page.evaluate((names) => { window.norvane.watch = names; }, [LINE, "55\"", "HomeButton",
    "TVController", "Panel/Screen", "MarkerlessTips", "PortalTips", "Portal", TV, "PortalTouchArea", "Surface", "TouchArea", "ARCamera", ...TIP_CARDS]);

  const report = (n = 1) => page.evaluate((k) => window.norvane.frames(k), n);
  // Frames until `pred(report)` holds, at most `seconds` of the page's time.
  async function until(pred, what, seconds = 20) {
    const end = Date.now() + seconds * 1000;
    let r = await report();
    while (!pred(r)) {
      if (Date.now() > end) throw new Error(`${what}: not within ${seconds} s (last report ${JSON.stringify(r).slice(0, 600)})`);
      r = await report(5);
    }
    return r;
  }
  const centreOf = (r) => [(r[0] + r[2]) / 2, (r[1] + r[3]) / 2];
  // A finger on the canvas at fractions of it; held for `frames` frames.
  async function touch([fx, fy], frames = 3) {
    const b = await page.evaluate(() => { const r = document.getElementById("canvas").getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; });
    await page.mouse.move(b[0] + fx * b[2], b[1] + fy * b[3]);
    await page.mouse.down();
    await report(frames);
    await page.mouse.up();
    await report(2);
  }
  // A finger down low on the screen (clear of the TV the view centre
  // places): the report of a few frames on, the finger still down.
  async function press() {
    const b = await page.evaluate(() => { const r = document.getElementById("canvas").getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; });
    await page.mouse.move(b[0] + 0.5 * b[2], b[1] + 0.75 * b[3]);
    await page.mouse.down();
    return report(6);
  }
  const tapNamed = async (name) => {
    const r = await until((x) => x.watch[name] && x.watch[name].rect, `${name} on the screen`);
    await touch(centreOf(r.watch[name].rect), 1);
  };
  // The phone held still there for a few of the session's frames, and the
  // application's frames after them.
  async function holdPhone({ position, q }) {
    await page.evaluate(async ({ position, q }) => {
      window.nvXrDevice.position.set(...position);
      window.nvXrDevice.quaternion.set(...q);
      const start = window.NorvaneXr.frame().index;
      while (window.NorvaneXr.frame().index < start + 4) await new Promise((r) => setTimeout(r, 10));
    }, { position, q });
    await report(2);
    return report(2);
  }
  // The application's anchor on an object (its describe: "ArAnchor(anchor=N)"), and the
  // browser's pose of it in the frames: {id, position} or null.
  const anchorOf = (o) => { const m = o && /ArAnchor\(anchor=(\d+)\)/.exec(o.describe); return m ? Number(m[1]) : 0; };
  const xrAnchor = (id) => page.evaluate((i) => {
    const a = window.NorvaneXr.frame().anchors.find((x) => x.id === i);
    return a ? { id: a.id, position: a.position, made: !!window.NorvaneXr.anchor(i) } : { id: i, position: null, made: !!window.NorvaneXr.anchor(i) };
  }, id);
  // The placed object held by its anchor, made in the browser at the object's pose.
  async function anchored(name, what) {
    const r = await until((x) => anchorOf(x.watch[name]) && x.watch[name], `${what}: an anchor`);
    const id = anchorOf(r.watch[name]);
    const end = Date.now() + 10000;
    let a = await xrAnchor(id);
    while (!a.position && Date.now() < end) { await report(2); a = await xrAnchor(id); }
    const obj = (await report()).watch[name];
    if (check(a.position, "", `${what}: the browser has no anchor ${id} (${JSON.stringify(a)})`)) {
      const off = len(sub(a.position, xrOf(obj.position)));
      check(off < 0.001, `${what}: held by an anchor the browser made at its pose (${cm(off)} off)`,
        `${what}: the anchor at ${fmt(a.position)}, the object at ${fmt(xrOf(obj.position))}`);
    }
    return id;
  }

  // A mode: its button's tap enters the AR session, then the TV is chosen.
  async function openMode(button, tips, done) {
    const r = await until((x) => x.arButtons.length === 2 && !x.xr, "the start menu's AR buttons");
    await touch(centreOf(r.arButtons[button]), 1);
    await until((x) => x.xr, "the AR session");
    console.log(`ok   the ${button ? "Portal" : "Markerless"} button's tap entered the AR session`);
    // The browser shows the camera: the application draws no picture under its own.
    check(!(await report(2)).cameraPicture, "the camera's frames bring no picture in the session",
      "the camera's frames bring a picture in the AR session");
    await holdPhone(FLOOR_AIM);
    await tapNamed(LINE);
    await tapNamed("55\"");
    return until((x) => x.watch[tips] && x.watch[tips].describe.includes(done), "the tips' legend", 40);
  }

  // ---- Markerless ----
  let standingAnchor = 0;
  await openMode(0, "MarkerlessTips", "legend=shown");
  await holdPhone(FLOOR_AIM);
  {
    const r = await press();
    const tv = r.watch.TVController, screen = r.watch["Panel/Screen"];
    const at = meet(FLOOR_AIM.position, rotate(FLOOR_AIM.q, [0, 0, -1]), 1, floorY);
    if (check(tv, "", "standing: no TV placed")) {
      const off = len(sub(xrOf(tv.position), at));
      check(off < 0.02, `standing: the TV stands ${cm(off)} from where the view centre meets the floor`,
        `standing: the TV at ${fmt(xrOf(tv.position))}, the view centre meets the floor at ${fmt(at)} (${cm(off)})`);
      check(dot(xrOf(tv.up), [0, 1, 0]) > 0.999, "standing: upright", `standing: the TV's up is ${fmt(xrOf(tv.up))}`);
      check(tv.describe.includes(`diagonal=${DIAGONAL.toFixed(4)}m`), "standing: the 55-inch TV's diagonal", `standing: ${tv.describe}`);
    }
    if (check(screen && screen.corners, "", "standing: no drawn screen")) {
      const d = len(sub(screen.corners[1], screen.corners[0]));
      check(Math.abs(d - DIAGONAL) < 0.02, `standing: the drawn screen's diagonal ${d.toFixed(4)} m (true ${DIAGONAL.toFixed(4)} m)`,
        `standing: the drawn screen's diagonal is ${d.toFixed(4)} m, the model's ${DIAGONAL.toFixed(4)} m`);
    }
    await page.mouse.up();
    await report(2);
    // The browser refines the anchor (here: the emulator's anchor moved 10 cm
    // along x, as a phone's tracking corrects itself): the TV goes with it.
    const id = await anchored("TVController", "standing");
    const before = xrOf((await report()).watch.TVController.position);
    await page.evaluate((i) => {
      const space = window.NorvaneXr.anchor(i).anchorSpace;
      const own = Object.getOwnPropertySymbols(space).map((k) => space[k]).find((v) => v && v.offsetMatrix);
      own.offsetMatrix[12] += 0.1;
    }, id);
    await report(6);
    const moved = xrOf((await report()).watch.TVController.position);
    const shift = sub(moved, before);
    check(Math.abs(shift[0] - 0.1) < 0.001 && Math.abs(shift[1]) < 0.001 && Math.abs(shift[2]) < 0.001,
      `standing: the TV follows its anchor moved 10 cm (${cm(shift[0])})`, `standing: the anchor moved 10 cm along x, the TV by ${fmt(shift)}`);
    standingAnchor = id;
    if (picture && tv) {
      // Stepped back, looking at the TV's screen from across the room.
      const from = [0.3, 1.3, -0.9], at = xrOf(tv.position).map((v, i) => v + (i === 1 ? 0.6 : 0));
      await holdPhone({ position: from, q: lookAt(from, at) });
      await report(10);
      await page.screenshot({ path: picture });
      console.log(`the page with the TV standing: ${picture}`);
    }
  }
  await holdPhone(WALL_AIM);
  {
    const r = await press();
    const old = await xrAnchor(standingAnchor);
    check(!old.made && !old.position, "moved again: the TV's anchor is deleted", `moved again: anchor ${standingAnchor} is still there`);
    const tv = r.watch.TVController, screen = r.watch["Panel/Screen"];
    const at = meet(WALL_AIM.position, rotate(WALL_AIM.q, [0, 0, -1]), 2, wallZ);
    if (check(tv, "", "hanging: no TV placed")) {
      const off = len(sub(xrOf(tv.position), at));
      check(off < 0.02, `hanging: the TV hangs ${cm(off)} from where the view centre meets the wall`,
        `hanging: the TV at ${fmt(xrOf(tv.position))}, the view centre meets the wall at ${fmt(at)} (${cm(off)})`);
      // Flat on the wall: the holder's up is the wall's normal, towards the room.
      check(dot(xrOf(tv.up), [0, 0, -1]) > 0.999, "hanging: flat on the wall", `hanging: the TV's up is ${fmt(xrOf(tv.up))}`);
    }
    if (screen && screen.corners) {
      const [a, c] = screen.corners.map(xrOf);
      check(Math.abs(a[2] - c[2]) < 0.01 && Math.abs(a[2] - wallZ) < 0.15,
        `hanging: the screen's corners lie parallel to the wall, ${cm(Math.abs(a[2] - wallZ))} in front of it`,
        `hanging: the screen's corners ${fmt(a)} ${fmt(c)}, the wall at z ${wallZ}`);
    }
    await page.mouse.up();
    await report(2);
    if (tv) await anchored("TVController", "hanging");
  }
  // The browser's back is the back key: the page stays.
  await page.goBack();
  const still = await report(3);
  check(still.xr && page.url().endsWith("/"), "the browser's back keeps the page and its session", `after the browser's back: ${page.url()}, session ${still.xr}`);
  await tapNamed("HomeButton");
  await until((x) => !x.xr, "leaving Markerless mode ends the AR session");
  console.log("ok   the home button ends the AR session");

  // ---- Portal, on a browser that detects no planes ----
  // Chrome on Android grants plane detection only behind a flag: this
  // session asks for hit tests alone, and the floor is what its hits build up.
  await page.evaluate(() => { const o = window.NorvaneXr.optional; o.splice(o.indexOf("plane-detection"), 1); });
  await openMode(1, "PortalTips", "legend-done");
  await holdPhone(PORTAL_AIM);
  const built = await page.evaluate(() => window.NorvaneXr.frame().surfaces);
  check(built.length > 0 && built.every((x) => x.points > 0), `portal: ${built.length} surface(s), built up from the hits`,
    `portal: the surfaces are not the hits' own: ${JSON.stringify(built).slice(0, 300)}`);
  // The tips' cards take the taps made on them (the portal is placed once
  // they end), and the legend is still fading out when the tips report it
  // shown: tap once the cards are gone, as the user does.
  await until((x) => !TIP_CARDS.some((n) => x.watch[n]), "the tips' cards gone from the screen", 30);
  await touch([0.5, 0.71], 1);
  {
    const r = await report(3);
    const portal = r.watch.Portal;
    const at = meet(PORTAL_AIM.position, rotate(PORTAL_AIM.q, [0, 0, -1]), 1, floorY);
    if (check(portal, "", "portal: not placed")) {
      const off = len(sub(xrOf(portal.position), at));
      check(off < 0.02, `portal: on the floor ${cm(off)} from where the view centre meets it`,
        `portal: at ${fmt(xrOf(portal.position))}, the view centre meets the floor at ${fmt(at)} (${cm(off)})`);
      const toPhone = unit([PORTAL_AIM.position[0] - at[0], 0, PORTAL_AIM.position[2] - at[2]]);
      check(dot(xrOf(portal.up), toPhone) > 0.999 && dot(xrOf(portal.forward), [0, 1, 0]) > 0.999, "portal: facing the phone",
        `portal: up ${fmt(xrOf(portal.up))}, forward ${fmt(xrOf(portal.forward))}, the phone lies ${fmt(toPhone)} from it`);
    }
    if (portal) await anchored("Portal", "portal");
    const tv = r.watch[TV];
    if (check(tv && r.watch.PortalTouchArea.describe.includes("standing active"), "", `portal: no TV standing in it (${JSON.stringify(r.watch.PortalTouchArea)})`)) {
      // The phone aimed at the TV's middle: a tap on it hangs it, another stands it.
      const mid = xrOf(tv.position).map((v, i) => v + (i === 1 ? 0.4 : 0));
      const from = [PORTAL_AIM.position[0], 1.4, PORTAL_AIM.position[2]];
      await holdPhone({ position: from, q: lookAt(from, mid) });
      await touch([0.5, 0.5], 1);
      let s = (await report(2)).watch.PortalTouchArea.describe;
      check(s.includes("hanging active"), "portal: a tap on the TV hangs it", `portal: after a tap on the TV: ${s}`);
      const hung = xrOf((await report()).watch[TV].position);
      await holdPhone({ position: from, q: lookAt(from, hung) });
      await touch([0.5, 0.5], 1);
      s = (await report(2)).watch.PortalTouchArea.describe;
      check(s.includes("standing active"), "portal: a second tap stands it again", `portal: after the second tap: ${s}`);
    }
  }
  await tapNamed("HomeButton");
  await until((x) => !x.xr, "leaving Portal mode ends the AR session");
  console.log("ok   the home button ends the second AR session");
} catch (e) {
  problems.push(String(e.stack || e));
} finally {
  await browser.close();
  server.close();
}
if (process.env.NV_DEBUG) for (const l of debugLines) console.log(l);
for (const p of problems) console.log(`FAIL ${p}`);
console.log(`${problems.length ? "FAILED" : "passed"}: placement in the live page's AR session in ${ROOM}, ${((Date.now() - started) / 1000).toFixed(1)} s (browser: ${findChromium()})`);
process.exit(problems.length ? 1 : 0);
