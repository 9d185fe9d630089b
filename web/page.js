// Starts the application in the page. Without parameters it runs live: in
// real time, driven by touch and mouse on the canvas, in the simulated room
// or, once an AR mode is chosen on a phone that offers it, in the phone's own
// AR session. ?scenario=NAME plays tests/scenarios/NAME.json (or the
// runner's failure cases, or assets/scenarios/NAME.json, or the timed frame
// of tests/web/figures.mjs) frame-stepped, as the desktop runner does;
// ?frames=N runs the start-up for N frames headless. ?device=NAME picks a device profile.
//
// The trace lines go to the console as the desktop run prints them on its
// standard output, the runner's reports to console.error. The driver reads
// window.norvane: {lines, times, errors, exitCode, done (a promise of the result)};
// in a live run also report (the application's last frame report, see
// app/page_live.hpp), frames (a promise of the report of a later frame:
// frames(n)) and watch (names of objects whose poses and states the
// reports carry); readFile(path): a file the run wrote (its pictures, under
// ?args=--frames-out DIR), base64, from the module's file system, which
// lives on the page's thread. The application draws into the canvas
// (#canvas), handed to its worker.
"use strict";
(function () {
  const params = new URLSearchParams(location.search);
  const status = document.getElementById("status");
  const trace = document.getElementById("trace");
  const canvas = document.getElementById("canvas");
  // times[i]: milliseconds from the page's navigation to lines[i].
  const state = { lines: [], times: [], errors: [], exitCode: null, startedAt: performance.now(), report: null, watch: [] };
  let finish;
  state.done = new Promise((resolve) => { finish = resolve; });
  window.norvane = state;

  const name = params.get("scenario");
  const live = name === null && params.get("frames") === null;
  const args = ["--assets-dir", "/assets", "--data-dir", "/data", "--gallery-dir", "/gallery"];
  if (name !== null) {
    if (!/^[A-Za-z0-9_.-]{1,100}$/.test(name)) {
      state.errors.push("page: bad scenario name: " + name);
      state.exitCode = 2;
      finish(state);
      return;
    }
    args.push("--scenario", "/scenario/" + name + ".json");
  } else if (live) {
    args.push("--live");
  } else {
    args.push("--frames", params.get("frames"));
  }
  const device = params.get("device");
  if (device !== null) args.push("--device", device);
  const extra = params.get("args");
  if (extra) args.push(...extra.split(" ").filter((a) => a.length));

  // A run without a named device or scenario is a person's: the profile is
  // what this browser offers (web/xr.js).
  // Then Marker mode through the browser's camera (web/camera.js): the run starts once its video plays.
  const probe = (name === null && device === null && window.NorvaneXr ? window.NorvaneXr.capabilities() : Promise.resolve(null))
    .then(async (caps) => { if (window.NorvaneCamera) args.push(...(await window.NorvaneCamera.prepare(params, caps))); return caps; });

  const show = (text) => { trace.textContent += text + "\n"; };

  // ---- The live run ----------------------------------------------------------
  //
  // The page paces the application's frames: one at each animation frame,
  // or at each of the AR session's frames while one runs, and never a second
  // before the first has reported back. What happened in between goes with
  // the frame: the pointer's presses, moves and releases in fractions of the
  // canvas (x from the left, y from the top), the back key, the AR session
  // beginning and ending, and the session's latest frame.
  const link = { module: null, events: [], inFlight: false, last: 0, xr: false, wantsXr: false, waiters: [], lastBack: 0,
    held: new Set() };

  function takeInput() {
    const now = performance.now();
    const dt = link.last ? (now - link.last) / 1000 : 1 / 60;
    link.last = now;
    const xrFrame = link.xr && window.NorvaneXr ? window.NorvaneXr.frame() : null;
    const input = { dt, events: link.events.splice(0), watch: state.watch, xr: xrFrame, held: Array.from(link.held) };
    return JSON.stringify(input);
  }

  function tick() {
    if (link.inFlight || !link.module) return;
    link.inFlight = true;
    link.module._nv_page_tick();
  }

  function animationFrame() {
    if (link.xr) return;  // the session's frames pace the run now
    tick();
    requestAnimationFrame(animationFrame);
  }

  function fromApp(text) {
    link.inFlight = false;
    const r = JSON.parse(text);
    state.report = r;
    // The canvas takes the screen's shape, so that the touches land where
    // the screen's controls are; its pixels are the application's (handed to
    // its worker at the start), so the shape is the page's style's.
    if (canvas && r.screen && !canvas.style.aspectRatio) canvas.style.aspectRatio = `${r.screen[0]} / ${r.screen[1]}`;
    // Leaving the AR mode ends the AR session.
    if (link.wantsXr && !r.wantsXr && link.xr) window.NorvaneXr.leave();
    // The anchors the application asks for or lets go (placing a TV or a portal).
    if (r.anchors && link.xr) window.NorvaneXr.holdAnchors(r.anchors);
    link.wantsXr = r.wantsXr;
    for (const w of link.waiters.splice(0)) {
      if (r.frame >= w.frame) w.resolve(r);
      else link.waiters.push(w);
    }
  }

  // The report of a frame at least n frames on.
  state.frames = (n = 1) => new Promise((resolve) => {
    link.waiters.push({ frame: (state.report ? state.report.frame : 0) + n, resolve });
  });

  const inRect = (p, r) => p.x >= r[0] && p.x <= r[2] && p.y >= r[1] && p.y <= r[3];

  // The AR session begins inside the touch that chose an AR mode: a browser
  // grants it only within the user's own gesture.
  function enterXr() {
    window.NorvaneXr.enter({
      content: canvas,
      onPointer: (p) => link.events.push({ t: p.type === "cancel" ? "up" : p.type, x: p.x, y: p.y }),
      onFrame: () => tick(),
      onEnd: () => {
        link.xr = false;
        link.events.push({ t: "xr-end" });
        requestAnimationFrame(animationFrame);
      },
    }).then((levels) => {
      link.xr = true;
      link.events.push({ t: "xr-begin", levels, anchors: window.NorvaneXr.granted().includes("anchors") });
    }, (e) => {
      console.error("page: the AR session was refused: " + e);
    });
  }

  function pointer(e) {
    if (!canvas) return;
    const b = canvas.getBoundingClientRect();
    if (b.width <= 0 || b.height <= 0) return;
    const p = { x: (e.clientX - b.left) / b.width, y: (e.clientY - b.top) / b.height };
    const type = e.type === "pointercancel" ? "up" : e.type.slice(7);
    if (type === "down") {
      e.preventDefault();
      canvas.setPointerCapture(e.pointerId);
    } else if (!(e.buttons & 1) && type === "move") {
      return;  // a mouse moving without its button is no finger on the screen
    }
    link.events.push({ t: type, x: p.x, y: p.y });
    if (type === "up" && state.capabilities && state.capabilities.ar && !link.xr && state.report &&
        state.report.arButtons.some((r) => inRect(p, r)))
      enterXr();
  }

  function startLive(m) {
    link.module = m;
    if (canvas) {
      canvas.style.touchAction = "none";
      for (const type of ["pointerdown", "pointermove", "pointerup", "pointercancel"]) canvas.addEventListener(type, pointer);
    }
    // Escape and the browser's back are the phone's back key. The page keeps
    // a history entry of its own to come back to; two backs within half a
    // second leave the page, as two back presses leave the application.
    // W/S/A/D, R/F and the arrow keys held walk and turn the simulated
    // phone, as in the desktop's window.
    const walking = new Set(["w", "s", "a", "d", "r", "f", "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"]);
    window.addEventListener("keydown", (e) => {
      if (e.key === "Escape" && !e.repeat) link.events.push({ t: "key", key: "Escape" });
      const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
      if (walking.has(k)) { link.held.add(k); e.preventDefault(); }
    });
    window.addEventListener("keyup", (e) => link.held.delete(e.key.length === 1 ? e.key.toLowerCase() : e.key));
    window.addEventListener("blur", () => link.held.clear());
    history.replaceState({ norvane: "start" }, "");
    history.pushState({ norvane: "app" }, "");
    window.addEventListener("popstate", () => {
      const now = performance.now();
      if (now - link.lastBack < 500) { history.back(); return; }
      link.lastBack = now;
      link.events.push({ t: "key", key: "Escape" });
      history.pushState({ norvane: "app" }, "");
    });
    status.textContent = "Работает";
    requestAnimationFrame(animationFrame);
  }

  probe.then((caps) => {
  state.capabilities = caps;
  if (caps) args.push("--device", "/device/web.json");
  return NorvaneAr({
    canvas,
    ...window.NorvaneServices.hooks(),  // the data folder's store, the gallery's offer (web/services.js)
    print: (line) => { state.lines.push(line); state.times.push(performance.now()); console.log(line); if (state.lines.length <= 2000) show(line); },
    printErr: (line) => { state.errors.push(line); console.error(line); show(line); },
    nvTakeInput: takeInput,
    nvFromApp: fromApp,
    nvLive: () => startLive(state.module),
    preRun: [(m) => {
      window.NorvaneServices.prepare(m);  // /data (kept in the browser's storage) and /gallery
      if (caps) {
        m.FS.mkdir("/device");
        m.FS.writeFile("/device/web.json", JSON.stringify(window.NorvaneXr.profileOf(caps)));
      }
      // The scenario by its name: the tests' folder first, then the shipped ones.
      if (name !== null) {
        m.FS.mkdir("/scenario");
        for (const dir of ["/tests/scenarios", "/tests/runner_cases", "/assets/scenarios", "/bench"]) {
          try { m.FS.stat(dir + "/" + name + ".json"); m.FS.symlink(dir + "/" + name + ".json", "/scenario/" + name + ".json"); break; } catch (e) { /* next */ }
        }
      }
    }],
    onRunEnded: (code) => {
      state.exitCode = code;
      state.elapsedMs = performance.now() - state.startedAt;
      status.textContent = "Готово, код " + code;
      finish(state);
    },
    onAbort: (what) => {
      state.errors.push("page: aborted: " + what);
      state.exitCode = state.exitCode ?? 134;
      finish(state);
    },
  }).then((m) => {
    state.module = m;
    state.readFile = (path) => {
      const bytes = m.FS.readFile(path);
      let text = "";
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(text);
    };
    status.textContent = "Работает…";
    m.callMain(args);
  });
  });
})();
