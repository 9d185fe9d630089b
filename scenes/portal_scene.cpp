// "PortalMarkerlessScene": a portal on the floor with the TV inside.
#include "flow/navigation.hpp"
#include "scenes/ar_common.hpp"
#include "scenes/scenes.hpp"
#include "scenes/ui_kit.hpp"

namespace norvane::scenes {

void BuildPortalScene(engine::Scene& s, const SceneData& /*d*/) {
  BuildARCanvas(s, ARMode::Portal, "Медленно поводите телефоном, чтобы найти пол");
  AddCommon(s, ARRuntime::ARKit);
  engine::GameObject& activator = engine::GameObject::CreateIn(s, "PortalSceneActivator");
  auto& a = activator.AddComponent<PortatlSceneActivator>();
  activator.AddComponent<StartBinding>().action = [&a] { a.ActivateScene(); };
}

}  // namespace norvane::scenes
