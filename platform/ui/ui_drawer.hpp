#pragma once
// Draws the UI canvases of the loaded scenes over the screen after the
// cameras: root canvases by sorting order (scene and root order among
// equals), each subtree in hierarchy order; images as rectangles of their
// colour or picture, labels as text; panel group opacity multiplies down the
// tree and scroll views clip what lies below them.
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/engine/event.hpp"
#include "platform/render/backend.hpp"

namespace engine {

class Engine;
class GameObject;

class UIDrawer {
 public:
  // Draws the current engine's canvases in every frame from now on, until
  // the connection ends.
  static Connection Attach();
  // One pass over `target` now (tests, tools).
  static void DrawCanvases(RenderBackend& backend, RenderTexture& target);
};

}  // namespace engine
