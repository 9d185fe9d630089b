// The phone's own AR for the page: what the browser offers, as the device
// profile the application starts with.
//
//   immersive-ar offered   → full capabilities (Marker, Markerless, Portal)
//   a camera, no AR        → Marker mode only, through the camera
//   neither                → the incompatible screen
//
// Before a session the browser tells only whether immersive-ar is offered,
// not which of its features (hit-test, plane-detection, anchors) a session
// will grant; those are read from the session once it runs (grantedLevels).
"use strict";
window.NorvaneXr = (function () {
  // The features an AR session asks for: hit tests are the least a mode
  // needs; the others refine what the session can do where granted.
  const required = ["hit-test", "local-floor"];
  const optional = ["plane-detection", "anchors", "dom-overlay"];

  async function arOffered() {
    try {
      return !!(navigator.xr && await navigator.xr.isSessionSupported("immersive-ar"));
    } catch (e) {
      return false;  // a browser that refuses the question offers nothing
    }
  }

  async function cameraPresent() {
    try {
      if (!navigator.mediaDevices || !navigator.mediaDevices.enumerateDevices) return false;
      return (await navigator.mediaDevices.enumerateDevices()).some((d) => d.kind === "videoinput");
    } catch (e) {
      return false;
    }
  }

  // The capability levels from what a running session was granted: planes
  // found by the browser or built up from hits on floors and walls both give
  // horizontal and vertical surfaces; without hit tests nothing is found.
  function grantedLevels(features) {
    const has = (f) => features.includes(f);
    const surfaces = has("plane-detection") || has("hit-test");
    return {
      position_tracking: has("local-floor") || has("local") ? 2 : 0,
      surface_estimation: surfaces ? 3 : 0,
      image_detection: 2,  // the camera is there: the session shows it
    };
  }

  // The device profile for the page: the screen in device pixels, portrait.
  function profileOf(caps) {
    const dpr = window.devicePixelRatio || 1;
    const w = Math.round(Math.min(screen.width, screen.height) * dpr);
    const h = Math.round(Math.max(screen.width, screen.height) * dpr);
    const p = {
      model: "Web browser",
      platform: "Web",
      position_tracking: 0,
      surface_estimation: 0,
      image_detection: caps.camera ? 2 : 0,
      permissions: [],
      screen: [Math.min(Math.max(w, 1), 20000), Math.min(Math.max(h, 1), 20000)],
    };
    if (caps.ar) Object.assign(p, grantedLevels(required));
    return p;
  }

  async function capabilities() {
    const [ar, camera] = await Promise.all([arOffered(), cameraPresent()]);
    // An AR session shows the camera, whether or not it is listed.
    return { ar, camera: camera || ar };
  }

  // ---- The AR session ------------------------------------------------------
  //
  // One immersive-ar session at a time, entered from a user gesture (the
  // mode button). Each XR frame leaves its state in `frame` for the
  // application to read at its next tick: the camera's pose and lens from
  // the viewer pose and projection, the view-centre aim ray's hit, the
  // surfaces (detected planes, or the planes the hits have built up), the
  // anchors' poses. Poses are in the session's floor space: metres, +y up,
  // the camera looking down its -z.

  // The lens of a view: the horizontal field of view from the projection
  // (a phone's view is symmetric) and the viewport's pixels.
  function lensOf(projection, viewport) {
    return { hfov: 2 * Math.atan(1 / projection[0]) * 180 / Math.PI, width: viewport.width, height: viewport.height };
  }

  const pose = (t) => ({ position: [t.position.x, t.position.y, t.position.z],
    orientation: [t.orientation.x, t.orientation.y, t.orientation.z, t.orientation.w] });

  // The +y axis of a rotation (x, y, z, w): a hit's or a plane's normal.
  function upOf(q) {
    const [x, y, z, w] = q;
    return [2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)];
  }

  // Hits on one plane (a normal and its offset, 2 cm and 5 degrees apart at
  // most) build up one surface where the browser does not detect planes.
  function addHitSurface(surfaces, position, normal) {
    const d = normal[0] * position[0] + normal[1] * position[1] + normal[2] * position[2];
    for (const s of surfaces) {
      const dot = s.normal[0] * normal[0] + s.normal[1] * normal[1] + s.normal[2] * normal[2];
      if (dot > Math.cos(5 * Math.PI / 180) && Math.abs(s.offset - d) < 0.02) {
        // Hits 10 cm apart say all there is of the surface's extent.
        const near = (p) => Math.hypot(p[0] - position[0], p[1] - position[1], p[2] - position[2]) < 0.1;
        if (!s.points.some(near)) s.points.push(position);
        return s;
      }
    }
    const s = { id: surfaces.length + 1, normal, offset: d, points: [position],
      type: Math.abs(normal[1]) > 0.9 ? "horizontal" : "vertical" };
    surfaces.push(s);
    return s;
  }

  // The rotation (x, y, z, w) that turns +y onto the unit vector n.
  function rotationOntoUp(n) {
    const c = n[1];
    if (c < -0.9999) return [1, 0, 0, 0];
    const q = [n[2], 0, -n[0], 1 + c];
    const l = Math.hypot(...q);
    return q.map((v) => v / l);
  }
  function rotate(q, v) {
    const [x, y, z, w] = q;
    const t = [2 * (y * v[2] - z * v[1]), 2 * (z * v[0] - x * v[2]), 2 * (x * v[1] - y * v[0])];
    return [v[0] + w * t[0] + (y * t[2] - z * t[1]), v[1] + w * t[1] + (z * t[0] - x * t[2]), v[2] + w * t[2] + (x * t[1] - y * t[0])];
  }

  // A hit-built surface as a plane: centred on its hits, the rectangle
  // around them half a metre wider on each side (the hits are where the
  // user has aimed; the surface goes on beyond them).
  function hitSurfacePlane(h) {
    const n = h.points.length;
    const c = [0, 1, 2].map((i) => h.points.reduce((a, p) => a + p[i], 0) / n);
    // The centre moved onto the plane along its normal.
    const off = h.offset - (c[0] * h.normal[0] + c[1] * h.normal[1] + c[2] * h.normal[2]);
    const centre = c.map((v, i) => v + h.normal[i] * off);
    const q = rotationOntoUp(h.normal);
    const ax = rotate(q, [1, 0, 0]), az = rotate(q, [0, 0, 1]);
    let [x0, x1, z0, z1] = [0, 0, 0, 0];
    for (const p of h.points) {
      const d = [p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]];
      const u = d[0] * ax[0] + d[1] * ax[1] + d[2] * ax[2], w = d[0] * az[0] + d[1] * az[1] + d[2] * az[2];
      [x0, x1, z0, z1] = [Math.min(x0, u), Math.max(x1, u), Math.min(z0, w), Math.max(z1, w)];
    }
    const m = 0.5;
    return { id: h.id, type: h.type, normal: h.normal, offset: h.offset, points: n, position: centre, orientation: q,
      polygon: [[x0 - m, 0, z0 - m], [x1 + m, 0, z0 - m], [x1 + m, 0, z1 + m], [x0 - m, 0, z1 + m]] };
  }

  // anchors: the application's anchors by its ids; pendingAnchors: those
  // asked for and not made yet (made in the next XR frame, the only time a
  // browser makes them); dropped: ids let go while their anchor was being made.
  const session = { active: null, frame: null, anchors: new Map(), pendingAnchors: [], dropped: new Set(), hitSurfaces: [],
    overlay: null, planeIds: new Map() };

  // The full-screen element that takes the touches during the session (the
  // browser's DOM overlay where it has one); its pointer events go to
  // `onPointer`. It stands above everything the page has, an emulator's view too.
  function makeOverlay(onPointer) {
    const el = document.createElement("div");
    el.id = "xr-overlay";
    el.style.cssText = "position:fixed;inset:0;z-index:2147483647;touch-action:none;background:transparent";
    for (const type of ["pointerdown", "pointermove", "pointerup", "pointercancel"])
      el.addEventListener(type, (e) => {
        e.preventDefault();
        onPointer({ type: type.slice(7), x: e.clientX / window.innerWidth, y: e.clientY / window.innerHeight });
      });
    document.body.appendChild(el);
    return el;
  }

  // Enters the session; must run inside a user gesture on a phone (the
  // session is asked for before this returns its promise). Resolves to the
  // capability levels the session granted. `content` (the application's
  // canvas) is shown in the overlay, over the camera's picture, for the
  // session's time; `onFrame(frame)` runs after each XR frame.
  async function enter({ onPointer = () => {}, onEnd = () => {}, onFrame = () => {}, content = null } = {}) {
    if (session.active) return session.active.levels;
    const overlay = makeOverlay(onPointer);
    const home = content ? { parent: content.parentNode, next: content.nextSibling, style: content.style.cssText } : null;
    const giveBack = () => {
      if (!home) return;
      content.style.cssText = home.style;
      home.parent.insertBefore(content, home.next);
    };
    if (content) {
      content.style.cssText = "position:absolute;inset:0;width:100%;height:100%;pointer-events:none";
      overlay.appendChild(content);
    }
    let xr;
    try {
      xr = await navigator.xr.requestSession("immersive-ar",
        { requiredFeatures: required, optionalFeatures: optional, domOverlay: { root: overlay } });
    } catch (e) {
      giveBack();
      overlay.remove();
      throw e;
    }
    const granted = xr.enabledFeatures ? Array.from(xr.enabledFeatures) : required.slice();
    const canvas = document.createElement("canvas");
    const gl = canvas.getContext("webgl2", { xrCompatible: true, alpha: true });
    xr.updateRenderState({ baseLayer: new XRWebGLLayer(xr, gl) });
    const floor = await xr.requestReferenceSpace("local-floor");
    const viewer = await xr.requestReferenceSpace("viewer");
    // The viewer space's own ray: from the camera along its -z, the view centre.
    const aim = await xr.requestHitTestSource({ space: viewer });
    const s = { xr, gl, floor, viewer, aim, granted, levels: grantedLevels(granted), frames: 0, onFrame };
    session.active = s;
    session.overlay = overlay;
    session.hitSurfaces = [];
    session.planeIds = new Map();
    session.anchors.clear();
    session.pendingAnchors = [];
    session.dropped.clear();
    xr.addEventListener("end", () => {
      giveBack();
      overlay.remove();
      session.active = null;
      session.frame = null;
      onEnd();
    });
    xr.requestAnimationFrame((t, f) => onXrFrame(s, t, f));
    return s.levels;
  }

  async function leave() {
    if (session.active) await session.active.xr.end();
  }

  function onXrFrame(s, time, f) {
    s.xr.requestAnimationFrame((t, next) => onXrFrame(s, t, next));
    s.frames++;
    const layer = s.xr.renderState.baseLayer;
    // The application's picture goes into the layer; until it is drawn the
    // layer stays clear, and the camera shows through.
    s.gl.bindFramebuffer(s.gl.FRAMEBUFFER, layer.framebuffer);
    s.gl.clearColor(0, 0, 0, 0);
    s.gl.clear(s.gl.COLOR_BUFFER_BIT | s.gl.DEPTH_BUFFER_BIT);
    const viewerPose = f.getViewerPose(s.floor);
    const out = { index: s.frames, time: time / 1000, tracking: "not-tracking", pose: null, lens: null, aim: null,
      emulated: false, projection: null, viewport: null, surfaces: [], anchors: [] };
    if (viewerPose) {
      // A phone has one view; an emulator may list a second, empty one.
      const view = viewerPose.views.find((v) => layer.getViewport(v).width > 0) || viewerPose.views[0];
      const vp = layer.getViewport(view);
      out.tracking = viewerPose.emulatedPosition ? "limited" : "tracking";
      out.emulated = !!viewerPose.emulatedPosition;
      out.pose = pose(view.transform);
      out.lens = lensOf(view.projectionMatrix, vp);
      out.projection = Array.from(view.projectionMatrix);
      out.viewport = [vp.width, vp.height];
    }
    makeAnchors(s, f);
    const hits = f.getHitTestResults(s.aim);
    if (hits.length) {
      const hp = hits[0].getPose(s.floor);
      if (hp) {
        const p = pose(hp.transform);
        out.aim = { ...p, normal: upOf(p.orientation) };
        if (!s.granted.includes("plane-detection")) addHitSurface(session.hitSurfaces, out.aim.position, out.aim.normal);
      }
    }
    // A browser may list an empty plane set without granting plane detection.
    if (s.granted.includes("plane-detection") && f.detectedPlanes) {
      for (const plane of f.detectedPlanes) {
        const pp = f.getPose(plane.planeSpace, s.floor);
        if (!pp) continue;
        const p = pose(pp.transform);
        if (!session.planeIds.has(plane)) session.planeIds.set(plane, session.planeIds.size + 1);
        out.surfaces.push({ id: session.planeIds.get(plane), type: plane.orientation === "vertical" ? "vertical" : "horizontal", ...p,
          polygon: plane.polygon.map((q) => [q.x, q.y, q.z]) });
      }
    } else {
      for (const h of session.hitSurfaces) out.surfaces.push(hitSurfacePlane(h));
    }
    for (const [id, a] of session.anchors) {
      const ap = f.getPose(a.anchorSpace, s.floor);
      if (ap) out.anchors.push({ id, ...pose(ap.transform) });
    }
    session.frame = out;
    s.onFrame(out);
  }

  // The application's anchors (its frame report's "anchors"): {add: [{id,
  // position, orientation}] in the floor space, remove: [id]}. They are made
  // in the next XR frame; their poses come with every frame after.
  function holdAnchors({ add = [], remove = [] } = {}) {
    if (!session.active || !session.active.granted.includes("anchors")) return;
    for (const id of remove) {
      const a = session.anchors.get(id);
      if (a) {
        a.delete();
        session.anchors.delete(id);
      } else if (session.pendingAnchors.some((p) => p.id === id)) {
        session.pendingAnchors = session.pendingAnchors.filter((p) => p.id !== id);
      } else {
        session.dropped.add(id);  // being made now: deleted once it is
      }
    }
    session.pendingAnchors.push(...add);
  }

  function makeAnchors(s, f) {
    if (!session.pendingAnchors.length || !f.createAnchor) return;
    for (const req of session.pendingAnchors.splice(0)) {
      const [x, y, z] = req.position, [qx, qy, qz, qw] = req.orientation;
      f.createAnchor(new XRRigidTransform({ x, y, z }, { x: qx, y: qy, z: qz, w: qw }), s.floor).then((a) => {
        if (session.active !== s || session.dropped.delete(req.id)) a.delete();
        else session.anchors.set(req.id, a);
      }, (e) => console.error(`xr: anchor ${req.id} was not made: ${e}`));
    }
  }

  return { required, optional, capabilities, profileOf, grantedLevels, lensOf, enter, leave, holdAnchors,
    frame: () => session.frame, active: () => !!session.active,
    granted: () => (session.active ? session.active.granted.slice() : []),
    // The browser's anchor of an application's id (for a test to look at).
    anchor: (id) => session.anchors.get(id) || null };
})();
