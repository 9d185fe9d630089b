/*
 * Applies one operation to the direct children of a transform; deeper descendants are not visited
 * by these loops.
 */
#include "ui/transform_extentions.hpp"

#include <vector>

namespace norvane {

void TransformExtentions::DestroyAllChildren(engine::Transform& Target) {
  // Iterate over a separate vector of the children, because destroying them changes the
  // transform's own list during the loop.
  std::vector<engine::Transform*> kids = Target.Children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) engine::GameObject::DestroyImmediate(&(*it)->gameObject());
}

void TransformExtentions::SetActiveAllChilndren(engine::Transform& Target, bool state) {
  for (engine::Transform* t : Target.Children()) t->gameObject().SetActive(state);
}

int TransformExtentions::GetCountOfActiveGameObjects(const engine::Transform& target) {
  int n = 0;
  for (const engine::Transform* t : target.Children())
    if (t->gameObject().ActiveSelf()) ++n;
  return n;
}

}  // namespace norvane
