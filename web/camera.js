// The phone's camera through getUserMedia, for Marker mode where the
// browser has no AR session: the video plays in an element of the page,
// and each frame the application (on its worker) asks for the picture the
// video shows; a picture not handed over yet is copied into its memory.
//
// The page uses it with ?camera=on, and on its own when the browser offers
// a camera but no immersive-ar (Marker mode only); ?camera=off never.
"use strict";
(function () {
  let video = null, canvas = null, ctx = null;
  let shown = 0, handed = 0;  // video frames shown, and the last one handed over
  let pending = null;

  function countFrames() {
    if ("requestVideoFrameCallback" in HTMLVideoElement.prototype) {
      const onFrame = () => { shown++; video.requestVideoFrameCallback(onFrame); };
      video.requestVideoFrameCallback(onFrame);
    } else {
      // Without it every ask may be a new picture.
      shown = Infinity;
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
    // The first picture with its size, before the application starts.
    while (!video.videoWidth || video.readyState < 2) await new Promise((r) => setTimeout(r, 10));
    countFrames();
    canvas = document.createElement("canvas");
    ctx = canvas.getContext("2d", { willReadFrequently: true });
    state.width = video.videoWidth;
    state.height = video.videoHeight;
    state.running = true;
  }

  const state = {
    running: false, width: 0, height: 0, pictures: 0,
    // The application's arguments for this page: [] when the camera is not used.
    async prepare(params, caps) {
      const asked = params.get("camera");
      const wanted = asked === "on" || (asked === null && caps && caps.camera && !caps.ar);
      if (!wanted) return [];
      try {
        await start();
      } catch (e) {
        console.error("camera: " + (e && e.message ? e.message : e));
        return [];
      }
      return ["--browser-camera"];
    },
    // The picture the video shows, when it was not handed over yet: RGBA,
    // top row first.
    picture() {
      if (!state.running || video.readyState < 2) return null;
      if (pending) return pending;
      if (shown !== Infinity && shown === handed && state.pictures > 0) return null;
      const w = video.videoWidth, h = video.videoHeight;
      if (!w || !h) return null;
      if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
      ctx.drawImage(video, 0, 0, w, h);
      pending = ctx.getImageData(0, 0, w, h);
      handed = shown;
      return pending;
    },
    handedOver() { pending = null; state.pictures++; },
  };
  window.NorvaneCamera = state;
})();
