// Serves the built site over HTTPS for a phone on the same network: a
// phone's browser allows the camera and WebXR only on a secure origin. The
// certificate is made once (openssl, self-signed, for the addresses served)
// into CERT_DIR; the phone's browser asks to accept it.
//   node tests/web/serve_phone.mjs SITE CERT_DIR [--host ADDRESS] [--port N]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { handler } from "./server.mjs";

// The machine's first non-internal IPv4 address, or 127.0.0.1.
export function networkAddress() {
  for (const list of Object.values(os.networkInterfaces()))
    for (const a of list || []) if (a.family === "IPv4" && !a.internal) return a.address;
  return "127.0.0.1";
}

// A certificate for `host` (and 127.0.0.1), made when missing or for another host.
export function certificate(dir, host) {
  fs.mkdirSync(dir, { recursive: true });
  const key = path.join(dir, "key.pem"), cert = path.join(dir, "cert.pem"), forHost = path.join(dir, "host");
  if (!fs.existsSync(cert) || !fs.existsSync(key) || !fs.existsSync(forHost) || fs.readFileSync(forHost, "utf8") !== host) {
    execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-keyout", key, "-out", cert,
      "-subj", "/CN=Norvane AR (local)", "-addext", `subjectAltName=IP:${host},IP:127.0.0.1`], { stdio: "ignore" });
    fs.writeFileSync(forHost, host);
  }
  return { key: fs.readFileSync(key), cert: fs.readFileSync(cert) };
}

export function servePhone(site, certDir, host, port = 0) {
  const server = https.createServer(certificate(certDir, host), handler(site));
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const argv = process.argv.slice(2);
  const opt = (k, d) => (argv.includes(k) ? argv[argv.indexOf(k) + 1] : d);
  const [site, certDir] = argv;
  if (!site || !certDir) { console.error("usage: serve_phone.mjs SITE CERT_DIR [--host ADDRESS] [--port N]"); process.exit(2); }
  const host = opt("--host", networkAddress());
  const s = await servePhone(site, certDir, host, Number(opt("--port", "8443")));
  const address = `https://${host}:${s.address().port}/`;
  console.log(`serving ${site} on ${address}`);
  try {
    console.log(execFileSync("qrencode", ["-t", "ANSIUTF8", address], { encoding: "utf8" }));
  } catch {
    console.log("(qrencode is missing: scripts/deps installs it)");
  }
}
