// The page's own services in headless Chromium, in two page loads:
//   1. a scenario that saves screenshots and the marker page, with the remote
//      log on: every log message arrives at the server as one JSON POST, and
//      the run's sent/lost account counts them (one answered 503 is lost);
//      each saved picture is offered in the page under its gallery name and
//      album, a tap downloads it (this browser shares no files) or, where
//      the browser shares files, shares it.
//   2. a person's run after a reload: the device profile comes from the
//      browser's screen and pixel ratio; a second tab meanwhile does not get
//      the stored data folder; the analytics database read back
//      from the browser's storage holds both runs' reports, and the exported
//      file reads with `norvane-ar analytics` as the desktop's database of
//      the same two runs does.
// Usage: node tests/web/services.mjs --site build-web/site --native build/norvane-ar
import { execFile } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { launch } from "./browser.mjs";
import { handler } from "./server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const argv = process.argv.slice(2);
const arg = (name, fallback) => (argv.includes(name) ? argv[argv.indexOf(name) + 1] : fallback);
const site = arg("--site", path.join(root, "build-web/site"));
const nativeBin = arg("--native", path.join(root, "build/norvane-ar"));
const SCENARIO = "capture_marker_and_failures";
const REFUSED = 3;  // the collector answers this POST (by arrival) with 503
const MEMBERS = ["project", "platform", "buildName", "version", "message", "stack", "localDate", "level"];
// A phone's screen: CSS pixels and a ratio that is not a whole number.
const PHONE = { screen: { width: 412, height: 915 }, viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625 };

const run = promisify(execFile);
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "nv-web-services-"));
const problems = [];
const check = (ok, what) => { if (!ok) problems.push(what); };

// The site, and the remote log's collector on the same origin.
const posts = [];
const serveSite = handler(site);
const server = http.createServer((req, res) => {
  if (req.method !== "POST" || new URL(req.url, "http://x").pathname !== "/remote-log") return serveSite(req, res);
  const chunks = [];
  req.on("data", (c) => chunks.push(c));
  req.on("end", () => {
    posts.push({ type: req.headers["content-type"], body: Buffer.concat(chunks).toString("utf8") });
    res.writeHead(posts.length === REFUSED ? 503 : 204).end();
  });
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}`;

async function played(page, query) {
  await page.goto(`${base}/?${query}`);
  return page.evaluate(async () => {
    const s = await window.norvane.done;
    let profile = null;
    try { profile = JSON.parse(s.module.FS.readFile("/device/web.json", { encoding: "utf8" })); } catch (e) { /* none */ }
    return { exitCode: s.exitCode, lines: s.lines, errors: s.errors, profile,
      pictures: window.NorvaneServices.pictures() };
  });
}

async function native(args) {
  try {
    const { stdout, stderr } = await run(nativeBin, args, { maxBuffer: 64 << 20 });
    return { code: 0, stdout, stderr };
  } catch (e) {
    return { code: e.code, stdout: e.stdout || "", stderr: e.stderr || "" };
  }
}

const browser = await launch(PHONE);
try {
  const page = await browser.context.newPage();

  // ---- 1: the remote log and the gallery ------------------------------------
  const first = await played(page, `scenario=${SCENARIO}&persist=1&args=--remote-log`);
  check(first.exitCode === 0, `first run: exit code ${first.exitCode}: ${first.errors.slice(0, 5).join(" | ")}`);

  const account = first.errors.find((l) => l.includes("remote log:")) || "";
  const m = /remote log: (\d+) sent, (\d+) lost \(queue full (\d+), too large (\d+), unresolved (\d+), send failed (\d+), at shutdown (\d+)\)/.exec(account);
  check(m, `no sent/lost account in the reports: ${first.errors.join(" | ")}`);
  if (m) {
    const [sent, lost, , , , failed] = m.slice(1).map(Number);
    check(posts.length >= REFUSED, `only ${posts.length} POSTs arrived`);
    check(sent === posts.length - 1, `account says ${sent} sent; ${posts.length} POSTs arrived, one refused`);
    check(lost === 1 && failed === 1, `account says ${lost} lost (${failed} send failed); one POST was refused`);
  }
  // Every main-thread log line of the trace went out once, as the desktop's datagrams do.
  const logLines = first.lines.filter((l) => /^\d+\.\d{3} (info|warning|error|assert|exception) /.test(l))
    .map((l) => l.replace(/^\S+ \S+ /, ""));
  const messages = [];
  for (const [i, p] of posts.entries()) {
    let j = null;
    try { j = JSON.parse(p.body); } catch (e) { check(false, `POST ${i + 1} is not JSON: ${p.body.slice(0, 80)}`); continue; }
    check(JSON.stringify(Object.keys(j)) === JSON.stringify(MEMBERS), `POST ${i + 1} members: ${Object.keys(j)}`);
    check(/^application\/json/.test(p.type || ""), `POST ${i + 1} content type ${p.type}`);
    messages.push(j.message);
  }
  check(JSON.stringify([...messages].sort()) === JSON.stringify([...logLines].sort()),
    `POSTed messages (${messages.length}) are not the trace's log lines (${logLines.length})`);
  check(messages.some((t) => t.includes("Маркер") || /[а-я]/.test(t)) || !logLines.some((t) => /[а-я]/.test(t)),
    "Cyrillic log text did not arrive as it was logged");

  // The pictures saved, as the trace names them; the failed saves are not offered.
  const saved = first.lines.filter((l) => / platform gallery-save /.test(l)).map((l) => l.replace(/^.* gallery-save /, ""));
  const offered = first.pictures.map((p) => (p.album ? p.album + "/" : "") + p.name).reverse();
  check(saved.length === 4, `${saved.length} pictures saved, expected 3 screenshots and the marker page`);
  check(JSON.stringify(offered) === JSON.stringify(saved), `offered ${JSON.stringify(offered)}, saved ${JSON.stringify(saved)}`);

  const shot = first.pictures.find((p) => p.album === "ScreenShot");
  const marker = first.pictures.find((p) => p.album === "");
  if (shot) {
    const [download] = await Promise.all([page.waitForEvent("download"),
      page.click(`#pictures .picture[data-name="${shot.name}"]`)]);
    const file = path.join(tmp, "download.jpeg");
    await download.saveAs(file);
    const bytes = fs.readFileSync(file);
    check(download.suggestedFilename() === shot.name, `downloaded as ${download.suggestedFilename()}, saved as ${shot.name}`);
    check(bytes.length === shot.size && bytes[0] === 0xff && bytes[1] === 0xd8, `the download is not the saved JPEG (${bytes.length} bytes)`);
  }
  if (marker) {
    // A browser that shares files gets the picture through the share sheet, no download.
    await page.evaluate(() => {
      window.sharedFiles = [];
      Object.defineProperty(navigator, "canShare", { configurable: true, value: (d) => !!(d && d.files && d.files.length) });
      Object.defineProperty(navigator, "share", { configurable: true,
        value: async (d) => { for (const f of d.files) window.sharedFiles.push({ name: f.name, type: f.type, size: f.size }); } });
    });
    let downloaded = false;
    page.once("download", () => { downloaded = true; });
    await page.click(`#pictures .picture[data-name="${marker.name}"]`);
    const shared = await page.waitForFunction(() => window.sharedFiles.length && window.sharedFiles).then((h) => h.jsonValue());
    check(shared.length === 1 && shared[0].name === marker.name && shared[0].type === "image/jpeg" && shared[0].size === marker.size,
      `shared ${JSON.stringify(shared)}, expected ${marker.name}`);
    check(/^NorvaneMarker-\d{4}-\d\d-\d\d \d\d_\d\d_\d\d(-\d+)?\.jpg$/.test(marker.name), `marker page named ${marker.name}`);
    await page.waitForTimeout(200);
    check(!downloaded, "a shared picture was downloaded as well");
  }

  // ---- 2: after a reload, a person's run ------------------------------------
  const second = await played(page, "frames=30");
  check(second.exitCode === 0, `second run: exit code ${second.exitCode}: ${second.errors.slice(0, 5).join(" | ")}`);
  const dpr = PHONE.deviceScaleFactor;
  const screen = [Math.round(PHONE.screen.width * dpr), Math.round(PHONE.screen.height * dpr)];
  check(second.profile && second.profile.platform === "Web" && JSON.stringify(second.profile.screen) === JSON.stringify(screen),
    `device profile ${JSON.stringify(second.profile)}, expected platform Web and screen ${screen}`);

  // A second tab meanwhile does not get the stored folder, which the first
  // one owns: its run's data is not kept (it would overwrite the first's).
  const other = await browser.context.newPage();
  const third = await played(other, "frames=5");
  const kept = await other.evaluate(() => ({ kept: window.NorvaneServices.persistent(),
    note: !!document.getElementById("data-not-kept"), exportShown: !document.getElementById("export-analytics").hidden }));
  await other.close();
  check(third.exitCode === 0 && !kept.kept && kept.note && !kept.exportShown,
    `a second tab: exit ${third.exitCode}, ${JSON.stringify(kept)}; expected a run on a fresh folder, saying so`);

  // A page without its store shows no export, and the click fails at once.
  const [download] = await Promise.all([page.waitForEvent("download", { timeout: 10000 }),
    page.click("#export-analytics", { timeout: 5000 })]);
  const pageData = path.join(tmp, "page-data");
  fs.mkdirSync(pageData);
  await download.saveAs(path.join(pageData, "analytics.db"));
  check(download.suggestedFilename() === "analytics.db", `exported as ${download.suggestedFilename()}`);

  // The desktop's database of the same two runs.
  const deskData = path.join(tmp, "desk-data");
  const gallery = path.join(tmp, "desk-gallery");
  const profile = path.join(tmp, "web.json");
  fs.writeFileSync(profile, JSON.stringify(second.profile));
  const common = ["--assets-dir", path.join(root, "assets"), "--data-dir", deskData, "--gallery-dir", gallery];
  const d1 = await native([...common, "--scenario", path.join(root, "tests/scenarios", SCENARIO + ".json")]);
  const d2 = await native([...common, "--frames", "30", "--device", profile]);
  check(d1.code === 0 && d2.code === 0, `desktop runs: exit codes ${d1.code}, ${d2.code}: ${d1.stderr}${d2.stderr}`);
  const report = async (dir) => (await native(["analytics", "--data-dir", dir])).stdout.split("\n").slice(1).join("\n");
  const fromPage = await report(pageData);
  const fromDesk = await report(deskData);
  check(/Sessions: 2\n/.test(fromPage), `the exported database does not hold both runs:\n${fromPage}`);
  check(fromPage === fromDesk, `the exported database's report differs from the desktop's:\npage:\n${fromPage}\ndesktop:\n${fromDesk}`);
} catch (e) {
  problems.push(`stopped: ${e.message.split("\n")[0]}`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(tmp, { recursive: true, force: true });
}

if (problems.length) {
  console.log(`FAIL the page's services\n  ${problems.join("\n  ")}`);
  process.exit(1);
}
console.log(`ok   the page's services: remote log (${posts.length} POSTs, 1 refused and counted lost), ` +
  `4 pictures offered (download, share), the analytics database kept over a reload and exported (browser: ${browser.executablePath})`);
