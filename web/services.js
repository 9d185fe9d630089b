// The phone's services that a page provides in its own way:
//
//   the data folder    /data lives in memory and is kept in the browser's
//                      IndexedDB (Emscripten's IDBFS): read back before the
//                      application starts, stored after every committed
//                      analytics batch (the writer waits for it, so the
//                      database is never copied half-written). A scenario
//                      played as a test gets a fresh folder, as the desktop
//                      runner's do, unless the address says ?persist=1.
//                      One page at a time owns the stored folder (a Web
//                      Lock): a second tab of the page would otherwise
//                      overwrite the first one's database with its own. A
//                      page that cannot have it within a few seconds runs
//                      on a fresh folder and says so.
//   the analytics file the last stored database, offered for download as
//                      "analytics.db" (readable by `norvane-ar analytics`).
//   the gallery        a saved picture is shown in the page; a tap shares it
//                      where the browser shares files (the Web Share API,
//                      which needs that tap), and downloads it under its own
//                      name otherwise.
//
// The application calls in through Module.persistData and Module.offerPicture
// (platform/web/browser.cpp), on the page's thread.
"use strict";
window.NorvaneServices = (function () {
  const params = new URLSearchParams(location.search);
  const wanted = params.get("scenario") === null || params.get("persist") === "1";
  const LOCK = "norvane-data";
  const LOCK_WAIT_MS = 3000;  // a reloaded page's predecessor lets go as it unloads
  let persistent = false;  // the stored folder is this page's
  const DATA = "/data";
  const DATABASE = DATA + "/analytics.db";
  const MAX_PICTURES = 8;  // the newest are kept in the page; each holds its JPEG

  let module = null;
  let chain = Promise.resolve();
  let lastStamp = 0;
  let snapshot = null;  // the database's bytes as last stored (or read back)
  const pictures = [];  // {file, album, url, element}
  let panel = null, tray = null, exportButton = null;

  // ---- the page's elements ---------------------------------------------------

  function ensurePanel() {
    if (panel) return;
    panel = document.createElement("div");
    panel.id = "services";
    panel.style.cssText = "position:fixed;top:0;right:0;max-width:50%;z-index:10;padding:4px;" +
      "display:flex;flex-direction:column;gap:4px;align-items:flex-end;font:12px sans-serif";
    tray = document.createElement("div");
    tray.id = "pictures";
    tray.style.cssText = "display:flex;flex-wrap:wrap;gap:4px;justify-content:flex-end";
    exportButton = document.createElement("button");
    exportButton.id = "export-analytics";
    exportButton.textContent = "Скачать analytics.db";
    exportButton.addEventListener("click", exportDatabase);
    panel.append(tray, exportButton);
    document.body.appendChild(panel);
    updateExport();
  }

  function updateExport() {
    if (!exportButton) return;
    exportButton.disabled = !snapshot;
    exportButton.hidden = !persistent;
  }

  function download(blob, name) {
    const url = URL.createObjectURL(blob);
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    a.style.display = "none";
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function exportDatabase() {
    if (snapshot) download(new Blob([snapshot], { type: "application/vnd.sqlite3" }), "analytics.db");
  }

  // ---- the data folder -----------------------------------------------------------

  // Before the application starts (a preRun step): the folders, and the
  // stored data folder read back. A part file of a picture being written
  // when the page went away is left over from a run that is gone.
  function prepare(m) {
    module = m;
    m.FS.mkdir("/gallery");
    m.FS.mkdir(DATA);
    if (!wanted) return;
    m.addRunDependency("norvane-data");
    const start = () => m.removeRunDependency("norvane-data");
    own().then((owned) => {
      if (!owned) {
        console.error("page: another page of this site keeps the stored data; this run's data is not kept");
        ensurePanel();
        const note = document.createElement("span");
        note.id = "data-not-kept";
        note.textContent = "Данные этого запуска не сохраняются: страница открыта в другой вкладке";
        panel.append(note);
        start();
        return;
      }
      persistent = true;
      m.FS.mount(m.FS.filesystems.IDBFS, {}, DATA);
      m.FS.syncfs(true, (err) => {
        if (err) console.error("page: the stored data could not be read back: " + err);
        for (const name of m.FS.readdir(DATA))
          if (/^\..*\.part-\d+-\d+$/.test(name)) m.FS.unlink(DATA + "/" + name);
        try { snapshot = m.FS.readFile(DATABASE); } catch (e) { snapshot = null; }
        updateExport();
        start();
      });
    });
  }

  // Resolves true once this page holds the data folder's lock (kept until
  // the page goes), false when it cannot have it in time.
  function own() {
    if (!navigator.locks) return Promise.resolve(true);  // no locks (an old browser): as before
    return new Promise((resolve) => {
      const gaveUp = new AbortController();
      const timer = setTimeout(() => gaveUp.abort(), LOCK_WAIT_MS);
      navigator.locks.request(LOCK, { signal: gaveUp.signal }, () => {
        clearTimeout(timer);
        resolve(true);
        return new Promise(() => {});  // held for the page's life
      }).catch(() => resolve(false));
    });
  }

  function syncOut() {
    return new Promise((resolve, reject) => module.FS.syncfs(false, (err) => (err ? reject(err) : resolve())));
  }

  // After a commit: `path` changed. Its time is moved on, as the store
  // compares times to find what changed and two commits may fall in one
  // millisecond. Requests run one after another.
  function persistData(path) {
    if (!persistent) return Promise.reject(new Error("the data folder is not kept"));
    const run = () => {
      const node = module.FS.lookupPath(path).node;
      lastStamp = Math.max(Date.now(), lastStamp + 1);
      node.timestamp = lastStamp;
      const bytes = path === DATABASE ? module.FS.readFile(path) : null;
      // A picture's part file renamed while the store read the folder fails
      // one try; the next one sees the folder as it is.
      return syncOut().catch(syncOut).then(() => {
        if (bytes) snapshot = bytes;
        updateExport();
      });
    };
    const p = chain.then(run, run);
    chain = p.catch(() => {});
    return p;
  }

  // ---- the gallery -----------------------------------------------------------------

  async function offer(entry) {
    const { file } = entry;
    if (navigator.canShare && navigator.canShare({ files: [file] })) {
      try {
        await navigator.share({ files: [file], title: file.name });
        return;
      } catch (e) {
        if (e.name === "AbortError") return;  // the user closed the share sheet
        // Refused (no permission, or the tap's activation was used up): download.
      }
    }
    download(file, file.name);
  }

  function offerPicture(path, album) {
    ensurePanel();
    const name = path.slice(path.lastIndexOf("/") + 1);
    const file = new File([module.FS.readFile(path)], name, { type: "image/jpeg" });
    const entry = { file, album, url: URL.createObjectURL(file) };
    const el = document.createElement("button");
    el.className = "picture";
    el.dataset.name = name;
    el.dataset.album = album;
    el.title = (album ? album + "/" : "") + name;
    el.style.cssText = "display:flex;flex-direction:column;align-items:center;max-width:96px;padding:2px";
    const img = document.createElement("img");
    img.src = entry.url;
    img.alt = name;
    img.style.cssText = "max-width:88px;max-height:88px";
    const label = document.createElement("span");
    label.textContent = album ? album : "Маркер";
    el.append(img, label);
    el.addEventListener("click", () => offer(entry));
    entry.element = el;
    tray.prepend(el);
    pictures.unshift(entry);
    for (const old of pictures.splice(MAX_PICTURES)) {
      old.element.remove();
      URL.revokeObjectURL(old.url);
    }
  }

  // What the application's Module gets. Whether the folder is kept is known
  // once prepare's lock request is answered, before the application starts.
  function hooks() {
    return { offerPicture, persistData, hasPersistentStore: () => persistent };
  }

  if (document.body) ensurePanel();
  else document.addEventListener("DOMContentLoaded", ensurePanel);

  return { prepare, hooks, persistent: () => persistent, exportDatabase,
    pictures: () => pictures.map((p) => ({ name: p.file.name, album: p.album, size: p.file.size })) };
})();
