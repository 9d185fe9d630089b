#pragma once
// Drawing: the backend in use, the screen's colour buffer, and the per-frame
// pass that renders every active camera and then the screen overlays (the UI).
//
// The state is one per engine (the current one when a call is made); calls
// made with no engine use a state of their own, for tools and tests.
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/event.hpp"

namespace engine {

class Camera;
class Engine;
class Renderer;
class RenderBackend;
class RenderTexture;

class Graphics {
 public:
  // The backend in use; the null backend until another is set.
  static RenderBackend& Backend();
  // Selects the backend (none: back to the null backend).
  static void SetBackend(std::unique_ptr<RenderBackend> backend);

  // The screen's colour buffer, kept at engine::Screen's size.
  static RenderTexture& ScreenTarget();

  // Renders one camera into its target texture, or the screen.
  static void RenderCamera(const Camera& camera);
  // Draws a frame: the screen starts black, then every active, enabled
  // camera, lowest depth first (enable order among equals), then the
  // overlays, then the backend presents the screen (see PresentEveryFrame).
  static void RenderFrame();
  // Whether RenderFrame presents each frame it draws (the default). Where
  // nobody sees the frames as they come, presenting only the last one
  // (PresentScreen) saves a copy of the whole screen a frame.
  static void PresentEveryFrame(bool every);
  // Presents the screen as the last frame left it, if one was drawn.
  static void PresentScreen();
  // Runs RenderFrame in the engine's drawing step from now on.
  static void Attach(Engine& engine);
  static void Detach();

  // A pass drawn over the screen after the cameras, in connection order;
  // `inCameras`, when given, is also run in every camera render after its
  // renderers (for what lives in the world without being a renderer, such
  // as world-space UI). The one connection ends both.
  using OverlayPass = std::function<void(RenderBackend&, RenderTexture& screen)>;
  using CameraPass = std::function<void(RenderBackend&, const Camera&)>;
  static Connection AddOverlay(OverlayPass pass, CameraPass inCameras = {});
  // Frames drawn by RenderFrame so far.
  static long long FramesDrawn();

  // Renderers currently drawn (active and enabled), in enable order.
  static const std::vector<Renderer*>& Renderers();

 private:
  friend class Renderer;
  static void Register(Renderer& r);
  static void Unregister(Renderer& r);
};

}  // namespace engine
