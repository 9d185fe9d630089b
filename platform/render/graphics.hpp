#pragma once
// Drawing: the selected backend, the screen's colour buffer, and the per-frame
// pass that renders every active camera.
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
  // Renders every active, enabled camera, lowest depth first (enable order
  // among equals).
  static void RenderFrame();
  // Runs RenderFrame in the engine's drawing step from now on.
  static void Attach(Engine& engine);
  static void Detach();

  // Renderers currently drawn (active and enabled), in enable order.
  static const std::vector<Renderer*>& Renderers();

 private:
  friend class Renderer;
  static void Register(Renderer& r);
  static void Unregister(Renderer& r);
  static void Compact();
};

}  // namespace engine
