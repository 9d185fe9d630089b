// The phone's camera through getUserMedia, for Marker mode where the
// browser has no AR session: the video plays in an element of the page.
// Each picture the video shows is copied as it comes, off the
// application's frame: a VideoFrame in the camera's own layout (NV12 or
// I420 planes, or packed RGBA-like pixels) where the browser has them, else
// the picture drawn on a canvas (RGBA). Each frame the application (on its
// worker) asks for the latest copy, and the page hands it over into the
// application's memory, once.
//
// The page uses it with ?camera=on, and on its own when the browser offers
// a camera but no immersive-ar (Marker mode only); ?camera=off never.
"use strict";
(function () {
  // The layouts the application reads, in the order of its VideoPixelFormat.
  const FORMATS = ["RGBA", "RGBX", "BGRA", "BGRX", "I420", "NV12"];
  let video = null, canvas = null, ctx = null;
  let useFrames = typeof VideoFrame === "function";
  let latest = null, copying = false, serial = 0, handed = 0;

  async function copyFrame() {
    const frame = new VideoFrame(video);
    try {
      const format = FORMATS.indexOf(frame.format);
      if (format < 0) throw new Error("a VideoFrame in " + frame.format);
      const rect = frame.visibleRect;
      const data = new Uint8Array(frame.allocationSize({ rect }));
      const planes = await frame.copyTo(data, { rect });
      const cs = frame.colorSpace || {};
      return { format, width: rect.width, height: rect.height, planes, fullRange: !!cs.fullRange, bt709: cs.matrix === "bt709", data };
    } finally {
      frame.close();
    }
  }

  function copyCanvas() {
    const w = video.videoWidth, h = video.videoHeight;
    if (!canvas) {
      canvas = document.createElement("canvas");
      ctx = canvas.getContext("2d", { willReadFrequently: true });
    }
    if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
    ctx.drawImage(video, 0, 0, w, h);
    return { format: 0, width: w, height: h, planes: [{ offset: 0, stride: w * 4 }], data: ctx.getImageData(0, 0, w, h).data };
  }

  async function copy() {
    if (copying || !video.videoWidth || video.readyState < 2) return;
    copying = true;
    try {
      let p = null;
      if (useFrames) {
        try { p = await copyFrame(); } catch (e) { useFrames = false; console.warn("camera: " + e.message + "; the canvas copies it"); }
      }
      latest = p || copyCanvas();
      latest.serial = ++serial;
    } finally {
      copying = false;
    }
  }

  async function start() {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: false, video: { facingMode: "environment" } });
    video = document.createElement("video");
    video.muted = true;
    video.playsInline = true;
    video.srcObject = stream;
    video.id = "camera";
    video.style.display = "none";
    document.body.appendChild(video);
    await video.play();
    if ("requestVideoFrameCallback" in video) {
      const onFrame = () => { copy(); video.requestVideoFrameCallback(onFrame); };
      video.requestVideoFrameCallback(onFrame);
    } else {
      setInterval(copy, 1000 / 30);
    }
    // The first picture, before the application starts; a camera that
    // shows none is given up (the run goes on without it).
    const giveUp = performance.now() + 10000;
    while (!latest) {
      if (performance.now() > giveUp) throw new Error("the camera showed no picture in 10 s");
      await copy();
      if (!latest) await new Promise((r) => setTimeout(r, 10));
    }
    state.width = latest.width;
    state.height = latest.height;
    state.running = true;
  }

  const state = {
    running: false, width: 0, height: 0, pictures: 0,
    get layout() { return latest ? FORMATS[latest.format] : null; },
    // The application's arguments for this page: [] when the camera is not used.
    async prepare(params, caps) {
      const asked = params.get("camera");
      const wanted = asked === "on" || (asked === null && caps && caps.camera && !caps.ar);
      if (!wanted) return [];
      try {
        await start();
      } catch (e) {
        console.error("camera: " + (e && e.message ? e.message : e));
        if (video && video.srcObject) video.srcObject.getTracks().forEach((t) => t.stop());
        return [];
      }
      return ["--browser-camera"];
    },
    // The latest copy when it was not handed over yet: {format (an index
    // of FORMATS), width, height, planes [{offset, stride}], fullRange,
    // bt709, data}.
    picture() { return latest && latest.serial !== handed ? latest : null; },
    handedOver() { handed = latest.serial; state.pictures++; },
  };
  window.NorvaneCamera = state;
})();
