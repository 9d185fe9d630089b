// A static server for the built site on 127.0.0.1, with the headers a page
// that shares memory between threads needs (COOP/COEP: SharedArrayBuffer).
import http from "node:http";
import fs from "node:fs";
import path from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".wasm": "application/wasm",
  ".data": "application/octet-stream", ".json": "application/json", ".png": "image/png",
};

// The request handler, for an HTTP or an HTTPS server.
export function handler(root) {
  const base = path.resolve(root);
  return (req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const file = path.resolve(base, "." + decodeURIComponent(url.pathname === "/" ? "/index.html" : url.pathname));
    const headers = {
      "Cross-Origin-Opener-Policy": "same-origin",
      "Cross-Origin-Embedder-Policy": "require-corp",
      "Cache-Control": "no-store",
    };
    if (!file.startsWith(base + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, headers).end("not found");
      return;
    }
    headers["Content-Type"] = TYPES[path.extname(file)] || "application/octet-stream";
    res.writeHead(200, headers);
    fs.createReadStream(file).pipe(res);
  };
}

export function serve(root, port = 0) {
  const server = http.createServer(handler(root));
  return new Promise((resolve) => server.listen(port, "127.0.0.1", () => resolve(server)));
}

// node tests/web/server.mjs SITE [PORT]: serves the page for a person's browser.
if (import.meta.url === `file://${process.argv[1]}`) {
  const [root = "build-web/site", port = "8080"] = process.argv.slice(2);
  const s = await serve(root, Number(port));
  console.log(`serving ${root} on http://127.0.0.1:${s.address().port}/`);
}
