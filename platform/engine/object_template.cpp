#include "platform/engine/object_template.hpp"

#include "platform/engine/engine.hpp"
#include "platform/engine/engine_internal.hpp"

namespace engine {

GameObject* Instantiate(const ObjectTemplate& t, Transform* parent, bool asUI) {
  if (!t.Valid() || !Engine::HasCurrent()) return nullptr;
  detail::EngineCore& e = detail::CoreOf(Engine::Current());
  // Build the whole tree first, then deliver its creation callbacks at once,
  // inside this call, as the instance joins the world.
  e.Hold();
  GameObject& root = asUI ? GameObject::CreateUI(t.Name(), parent) : GameObject::Create(t.Name(), parent);
  try {
    t.Builder()(root);
  } catch (...) {
    e.Release();
    GameObject::DestroyImmediate(&root);
    throw;
  }
  e.Release();
  if (e.DispatchHold() == 0 && root.ActiveInHierarchy() && root.GetScene() && root.GetScene()->IsLoaded())
    detail::ActivateTree(root);
  return &root;
}

}  // namespace engine
