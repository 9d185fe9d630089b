// Starts the application in the page. Without parameters it runs the
// start-up in the simulated room; ?scenario=NAME plays
// tests/scenarios/NAME.json (or the runner's failure cases, or
// assets/scenarios/NAME.json) frame-stepped,
// as the desktop runner does. ?device=NAME picks a device profile.
//
// The trace lines go to the console as the desktop run prints them on its
// standard output, the runner's reports to console.error. The driver reads
// window.norvane: {lines, times, errors, exitCode, done (a promise of the result)}.
"use strict";
(function () {
  const params = new URLSearchParams(location.search);
  const status = document.getElementById("status");
  const trace = document.getElementById("trace");
  // times[i]: milliseconds from the page's navigation to lines[i].
  const state = { lines: [], times: [], errors: [], exitCode: null, startedAt: performance.now() };
  let finish;
  state.done = new Promise((resolve) => { finish = resolve; });
  window.norvane = state;

  const name = params.get("scenario");
  const args = ["--assets-dir", "/assets", "--data-dir", "/data", "--gallery-dir", "/gallery"];
  if (name !== null) {
    if (!/^[A-Za-z0-9_.-]{1,100}$/.test(name)) {
      state.errors.push("page: bad scenario name: " + name);
      state.exitCode = 2;
      finish(state);
      return;
    }
    args.push("--scenario", "/scenario/" + name + ".json");
  } else {
    args.push("--frames", params.get("frames") || "60");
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
  probe.then((caps) => {
  state.capabilities = caps;
  if (caps) args.push("--device", "/device/web.json");
  return NorvaneAr({
    ...window.NorvaneServices.hooks(),  // the data folder's store, the gallery's offer (web/services.js)
    print: (line) => { state.lines.push(line); state.times.push(performance.now()); console.log(line); if (state.lines.length <= 2000) show(line); },
    printErr: (line) => { state.errors.push(line); console.error(line); show(line); },
    preRun: [(m) => {
      window.NorvaneServices.prepare(m);  // /data (kept in the browser's storage) and /gallery
      if (caps) {
        m.FS.mkdir("/device");
        m.FS.writeFile("/device/web.json", JSON.stringify(window.NorvaneXr.profileOf(caps)));
      }
      // The scenario by its name: the tests' folder first, then the shipped ones.
      if (name !== null) {
        m.FS.mkdir("/scenario");
        for (const dir of ["/tests/scenarios", "/tests/runner_cases", "/assets/scenarios"]) {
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
    status.textContent = "Работает…";
    m.callMain(args);
  });
  });
})();
