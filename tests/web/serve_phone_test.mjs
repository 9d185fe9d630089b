// scripts/phone's server: HTTPS with the certificate it made for the
// address, the page's cross-origin isolation headers, the page itself, and
// the same certificate again on the next start.
//   node tests/web/serve_phone_test.mjs [--site build-web/site]
import fs from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { servePhone } from "./serve_phone.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const argv = process.argv.slice(2);
const site = argv.includes("--site") ? argv[argv.indexOf("--site") + 1] : path.resolve(here, "../../build-web/site");
const certDir = fs.mkdtempSync(path.join(os.tmpdir(), "nv-phone-cert-"));
const problems = [];
const get = (port, ca, file) => new Promise((resolve, reject) => {
  https.get({ host: "127.0.0.1", port, path: file, ca }, (res) => {
    let body = "";
    res.on("data", (d) => { body += d; });
    res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body }));
  }).on("error", reject);
});
try {
  let first;
  for (const round of [1, 2]) {
    const server = await servePhone(site, certDir, "127.0.0.1");
    const ca = fs.readFileSync(path.join(certDir, "cert.pem"));
    if (round === 1) first = ca.toString();
    else if (ca.toString() !== first) problems.push("a second start made another certificate");
    try {
      // Trusting only the made certificate: a wrong name or a plain HTTP answer fails here.
      const page = await get(server.address().port, ca, "/");
      if (page.status !== 200 || !page.body.includes("xr.js")) problems.push(`the page: ${page.status}`);
      if (page.headers["cross-origin-opener-policy"] !== "same-origin" || page.headers["cross-origin-embedder-policy"] !== "require-corp")
        problems.push("the page lacks the cross-origin isolation headers");
      const outside = await get(server.address().port, ca, "/../package.json");
      if (outside.status !== 404) problems.push(`a file outside the site: ${outside.status}`);
    } finally {
      server.close();
    }
  }
} finally {
  fs.rmSync(certDir, { recursive: true, force: true });
}
for (const p of problems) console.log(`FAIL ${p}`);
console.log(problems.length ? "FAILED: the phone's HTTPS server" : "passed: the phone's HTTPS server");
process.exit(problems.length ? 1 : 0);
