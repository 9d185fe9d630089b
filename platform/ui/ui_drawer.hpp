#pragma once
// Draws the UI of the loaded scenes. Screen canvases go over the screen
// after the cameras: root canvases by sorting order (scene and root order
// among equals), each subtree in hierarchy order; images as rectangles of
// their colour or picture, labels as text; panel group opacity multiplies
// down the tree and scroll views clip what lies below them. UI outside the
// screen's canvases (a rectangle whose parent is no rectangle, such as a
// label beside an object) lives in the world: every camera that sees its
// layer draws it in place, in the plane of its root's frame (the root's
// scale: metres per unit), behind nearer geometry, trees back to front.
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/engine/event.hpp"
#include "platform/render/backend.hpp"

namespace engine {

class Camera;
class Engine;
class GameObject;

class UIDrawer {
 public:
  // Draws the current engine's canvases in every frame, and its world-space
  // UI in every camera render, from now on, until the connection ends.
  static Connection Attach();
  // One pass over `target` now (tests, tools).
  static void DrawCanvases(RenderBackend& backend, RenderTexture& target);
  // The world-space UI that `camera` sees, inside its render (after its
  // renderers).
  static void DrawWorld(RenderBackend& backend, const Camera& camera);
};

}  // namespace engine
