// What the page offers from what the browser has, in headless Chromium:
// immersive-ar (the emulated phone) → the full start menu; a camera without
// AR → Marker mode only; neither → the incompatible screen, with no store
// link and no Marker button. Usage:
//   node tests/web/xr_capability.mjs [--site build-web/site]
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchAr } from "./xr_device.mjs";
import { serve } from "./server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const argv = process.argv.slice(2);
const site = argv.includes("--site") ? argv[argv.indexOf("--site") + 1] : path.resolve(here, "../../build-web/site");

const CASES = [
  { name: "immersive-ar offered", browser: { xr: {} }, caps: { ar: true, camera: true }, active: "StartMenuScene",
    profile: { surface_estimation: 3, position_tracking: 2, image_detection: 2 } },
  { name: "a camera, no AR", browser: { camera: true }, caps: { ar: false, camera: true }, active: "MarkerScene",
    profile: { surface_estimation: 0, position_tracking: 0, image_detection: 2 } },
  { name: "no camera, no AR", browser: {}, caps: { ar: false, camera: false }, active: "IncompatibleScene",
    profile: { surface_estimation: 0, position_tracking: 0, image_detection: 0 },
    shown: ["NoticeText [Text(Ваше устройство не поддерживает отслеживание поверхностей.)]"],
    hidden: ["StoreLink", "MarkerModeButton"] },
];

// The dump's active scene and its objects (those inactive are not listed).
function dumpOf(lines) {
  const at = lines.findIndex((l) => l.startsWith("== dump at"));
  if (at < 0) return null;
  const rest = lines.slice(at + 1);
  const active = rest.find((l) => / \(active\)$/.test(l));
  return { active: active ? active.replace(/^scene /, "").replace(/ \(active\)$/, "") : null, text: rest.join("\n") };
}

const server = await serve(site);
const base = `http://127.0.0.1:${server.address().port}`;
let failed = 0;
for (const c of CASES) {
  const browser = await launchAr(c.browser);
  try {
    const page = await browser.context.newPage();
    await page.goto(`${base}/?frames=90&args=--dump`);
    const r = await page.evaluate(async () => {
      const s = await window.norvane.done;
      const profile = s.module ? JSON.parse(s.module.FS.readFile("/device/web.json", { encoding: "utf8" })) : null;
      return { exitCode: s.exitCode, lines: s.lines, errors: s.errors, caps: s.capabilities, profile };
    });
    const problems = [];
    if (r.exitCode !== 0) problems.push(`exit code ${r.exitCode}: ${r.errors.slice(0, 5).join(" | ")}`);
    if (JSON.stringify(r.caps) !== JSON.stringify(c.caps)) problems.push(`capabilities ${JSON.stringify(r.caps)}, expected ${JSON.stringify(c.caps)}`);
    for (const [k, v] of Object.entries(c.profile))
      if (!r.profile || r.profile[k] !== v) problems.push(`profile ${k}: ${r.profile && r.profile[k]}, expected ${v}`);
    if (r.profile && r.profile.platform !== "Web") problems.push(`profile platform ${r.profile.platform}`);
    const d = dumpOf(r.lines);
    if (!d) problems.push("no dump at the end of the run");
    else {
      if (d.active !== c.active) problems.push(`active scene ${d.active}, expected ${c.active}`);
      for (const s of c.shown || []) if (!d.text.includes(s)) problems.push(`not shown: ${s}`);
      for (const s of c.hidden || []) if (d.text.includes(s + " [")) problems.push(`shown, expected hidden: ${s}`);
    }
    if (problems.length) {
      failed++;
      console.log(`FAIL ${c.name}\n  ${problems.join("\n  ")}`);
    } else console.log(`ok   ${c.name}: ${d.active}`);
  } finally {
    await browser.close();
  }
}
server.close();
console.log(`${CASES.length - failed} of ${CASES.length} capability cases (browser: ${(await import("./browser.mjs")).findChromium()})`);
process.exit(failed ? 1 : 0);
