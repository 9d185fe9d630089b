#pragma once
// Operations on the children of a transform, used wherever a list of child
// objects is rebuilt.
#include "platform/engine/object.hpp"

namespace norvane {

struct TransformExtentions {
  // Destroys every child's object now, last child first, so the caller can
  // build the new children in the same frame.
  static void DestroyAllChildren(engine::Transform& Target);
  // Activates or deactivates every child, first to last.
  static void SetActiveAllChilndren(engine::Transform& Target, bool state);
  // Children whose own active flag is set, whatever the parent's state.
  static int GetCountOfActiveGameObjects(const engine::Transform& target);
};

}  // namespace norvane
