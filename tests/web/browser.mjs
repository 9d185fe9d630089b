// Debian's Chromium (or the one NV_CHROMIUM names), headless, driven by
// playwright-core: no browser is downloaded. Without a browser the tests
// fail; they never pass without one.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

export function findChromium() {
  if (process.env.NV_CHROMIUM) return process.env.NV_CHROMIUM;
  for (const name of ["chromium", "chromium-headless-shell", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch { /* next */ }
  }
  throw new Error("no Chromium found on PATH (scripts/deps installs Debian's chromium; NV_CHROMIUM names another)");
}

// How the page's WebGL2 is drawn. The tests use SwiftShader, Chromium's own
// software device, which needs nothing from the machine. The other two draw
// through Mesa's software rasteriser, the same one the desktop build draws
// with here, so that a page against desktop figure compares the page's own
// costs and not two rasterisers: through ANGLE on Mesa's EGL and GLES
// ("mesa-gl"), or through ANGLE on Mesa's Vulkan device, lavapipe
// ("mesa-vulkan", Debian's mesa-vulkan-drivers; Chromium's list of driver
// faults turns ES3 off on it, hence the flag that ignores that list).
// `renderer` is what the page's WEBGL_debug_renderer_info must say, so that
// a run that fell back to another device is never taken for this one.
export const PAGE_GL = {
  swiftshader: { args: ["--enable-unsafe-swiftshader", "--use-angle=swiftshader"], renderer: /SwiftShader/ },
  "mesa-gl": { args: ["--use-angle=gl-egl", "--ignore-gpu-blocklist"], renderer: /llvmpipe.*OpenGL ES/ },
  "mesa-vulkan": {
    args: ["--use-angle=vulkan", "--ignore-gpu-blocklist", "--disable-gpu-driver-bug-workarounds"],
    renderer: /Vulkan.*llvmpipe/,
    env: () => {
      const dir = "/usr/share/vulkan/icd.d";
      const icd = fs.existsSync(dir) && fs.readdirSync(dir).find((f) => /^lvp_icd\..*json$/.test(f));
      if (!icd) throw new Error(`page GL mesa-vulkan: no lavapipe device in ${dir} (Debian's mesa-vulkan-drivers)`);
      // Only lavapipe: a machine's own GPU device must not be chosen instead.
      return { VK_ICD_FILENAMES: path.join(dir, icd) };
    },
  },
};

// What the page's WebGL2 draws with, as the browser names it.
export async function pageRenderer(context) {
  const page = await context.newPage();
  try {
    return await page.evaluate(() => {
      const gl = document.createElement("canvas").getContext("webgl2");
      if (!gl) return null;
      const info = gl.getExtension("WEBGL_debug_renderer_info");
      return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
    });
  } finally {
    await page.close();
  }
}

// `contextOptions` go to the browser context (a screen, a pixel ratio);
// `gl` is one of PAGE_GL's names, by default NV_PAGE_GL's or SwiftShader
// (so that a whole browser suite can be tried on another device).
export async function launch(contextOptions = {}, gl = process.env.NV_PAGE_GL || "swiftshader") {
  const executablePath = findChromium();
  const device = PAGE_GL[gl];
  if (!device) throw new Error(`no page GL "${gl}" (one of ${Object.keys(PAGE_GL).join(", ")})`);
  // Without these, Chromium keeps trying the network, which is closed here.
  const args = ["--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", ...device.args];
  const env = { ...process.env, ...(device.env ? device.env() : {}) };
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "nv-chromium-"));
  const context = await chromium.launchPersistentContext(dataDir, { executablePath, headless: true, args, env, ...contextOptions });
  const close = async () => { await context.close(); fs.rmSync(dataDir, { recursive: true, force: true }); };
  // A browser that fell back to another device (or to none) is never taken
  // for this one.
  const renderer = await pageRenderer(context);
  if (!renderer || !device.renderer.test(renderer)) {
    await close();
    throw new Error(`page GL ${gl}: the page's WebGL2 ${renderer ? `draws with "${renderer}"` : "is missing"}, not the device asked for`);
  }
  return { context, executablePath, renderer, close };
}
