// The browser the AR tests play the page in: Debian's Chromium, headless,
// optionally with a fake camera for getUserMedia and with an emulated
// immersive-ar phone (iwer, and the room captures of @iwer/sem) installed
// into every page before the page's own scripts run.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { chromium } from "playwright-core";
import { findChromium } from "./browser.mjs";

const require = createRequire(import.meta.url);

// A phone held upright: one view, the screen for input, the camera seen
// through (alpha blend). Hit tests, floor space, planes and anchors as a
// phone's AR browser grants them.
export const PHONE = {
  name: "Emulated AR phone",
  controllerConfig: undefined,
  supportedSessionModes: ["inline", "immersive-ar"],
  supportedFeatures: ["viewer", "local", "local-floor", "unbounded", "anchors", "plane-detection", "hit-test", "dom-overlay"],
  supportedFrameRates: [60],
  isSystemKeyboardSupported: false,
  internalNominalFrameRate: 60,
  environmentBlendModes: { "immersive-ar": "alpha-blend" },
  interactionMode: "screen-space",
};

// In the page, before its scripts: window.nvXrDevice is the emulated phone
// (native navigator.xr replaced: Chromium has one without devices).
function installPhone({ phone, room }) {
  const device = new IWER.XRDevice({ ...phone, userAgent: navigator.userAgent }, { stereoEnabled: false, ipd: 0 });
  device.installRuntime({ forceInstall: true });
  if (room) {
    device.installSEM(IWER_SEM.SyntheticEnvironmentModule);
    device.sem.loadEnvironment(room);
  }
  window.nvXrDevice = device;
}

// A room capture shipped inside @iwer/sem (no download).
export function roomCapture(name) {
  const file = path.join(path.dirname(require.resolve("@iwer/sem/package.json")), "captures", name + ".json");
  return JSON.parse(fs.readFileSync(file, "utf8"));
}

// launch({camera: FILE|true|false, xr: false|{room, phone}}): camera true is
// Chromium's own moving test picture, a FILE (.y4m/.mjpeg) plays that file.
export async function launchAr({ camera = false, xr = false } = {}) {
  const executablePath = findChromium();
  const args = ["--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--ignore-gpu-blocklist"];
  if (camera) {
    args.push("--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream");
    if (typeof camera === "string") args.push(`--use-file-for-fake-video-capture=${camera}`);
  }
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "nv-chromium-xr-"));
  const context = await chromium.launchPersistentContext(dataDir, { executablePath, headless: true, args,
    viewport: { width: 360, height: 780 }, deviceScaleFactor: 2, hasTouch: true, isMobile: false });
  if (xr) {
    await context.addInitScript({ path: require.resolve("iwer/build/iwer.min.js") });
    await context.addInitScript({ path: require.resolve("@iwer/sem/build/iwer-sem.min.js") });
    await context.addInitScript(installPhone, { phone: xr.phone || PHONE, room: xr.room || null });
  }
  return { context, executablePath, close: async () => { await context.close(); fs.rmSync(dataDir, { recursive: true, force: true }); } };
}

// The small office of @iwer/sem: its floor's height and the wall in front
// of the window-less side (its z), as the capture's own planes put them.
export function officeSmall() {
  const room = roomCapture("office_small");
  const entity = (label, pick = () => true) => room.spatialEntities.find((e) => e.semanticLabel_META === label && pick(e));
  return { name: "office_small", room, floorY: entity("FLOOR").locatable_META.position.y,
    wallZ: entity("WALL_FACE", (e) => e.locatable_META.position.z > 1).locatable_META.position.z };
}

// Quaternions (x, y, z, w): the phone turned by `yaw` about +y, then tilted
// by `pitch` about its own x (negative: looking down).
export function orientation(yawDeg, pitchDeg) {
  const h = (d) => (d * Math.PI) / 360;
  const [sy, cy, sp, cp] = [Math.sin(h(yawDeg)), Math.cos(h(yawDeg)), Math.sin(h(pitchDeg)), Math.cos(h(pitchDeg))];
  return [cy * sp, sy * cp, -sy * sp, cy * cp];
}
export function rotate(q, v) {
  const [x, y, z, w] = q;
  const t = [2 * (y * v[2] - z * v[1]), 2 * (z * v[0] - x * v[2]), 2 * (x * v[1] - y * v[0])];
  return [v[0] + w * t[0] + (y * t[2] - z * t[1]), v[1] + w * t[1] + (z * t[0] - x * t[2]), v[2] + w * t[2] + (x * t[1] - y * t[0])];
}
export const sub = (a, b) => a.map((v, i) => v - b[i]);
export const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
export const len = (a) => Math.sqrt(dot(a, a));
// Where a ray from `o` along `d` meets the plane {p: p[axis] = at}.
export const meet = (o, d, axis, at) => o.map((v, i) => v + d[i] * ((at - o[axis]) / d[axis]));
