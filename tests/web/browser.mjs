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

// `contextOptions` go to the browser context (a screen, a pixel ratio).
export async function launch(contextOptions = {}) {
  const executablePath = findChromium();
  // Without these, Chromium keeps trying the network, which is closed here.
  const args = ["--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--enable-unsafe-swiftshader", "--use-angle=swiftshader"];
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "nv-chromium-"));
  const context = await chromium.launchPersistentContext(dataDir, { executablePath, headless: true, args, ...contextOptions });
  return { context, executablePath, close: async () => { await context.close(); fs.rmSync(dataDir, { recursive: true, force: true }); } };
}
