// The three AR scenes ("MarkerScene", "MarkerlessScene",
// "PortalMarkerlessScene"): each has the selection screen, the home button
// and the start-menu clean-up; the mode's own content joins them as it is
// built.
#include "core/game_state_manager.hpp"
#include "flow/marker_engine_glue.hpp"
#include "flow/navigation.hpp"
#include "scenes/scenes.hpp"
#include "scenes/ui_kit.hpp"
#include "ui/selection/selection_screen.hpp"

namespace norvane::scenes {

namespace {

engine::GameObject& BuildARCanvas(engine::Scene& s, ARMode mode, const std::string& hint) {
  engine::GameObject& canvas = MakeCanvas(s, "UICanvas");
  engine::Transform& area = SafeAreaOf(canvas);

  // The AR search hint: what to point the camera at.
  engine::GameObject& search = MakePanel(area, "ARSearch", {0.5f, 0.5f}, {0.5f, 0.5f}, {900, 120}, {0, 200});
  MakeText(search.transform(), "Hint", hint, {900, 120}, {0, 0}, 40);
  search.SetActive(false);

  SelectionScreenOptions o = SelectionScreenOptions::For(mode);
  o.arSearch = &search;
  BuildSelectionScreen(canvas.transform(), o);

  // Drawn over the selection screen, in the top-left corner.
  engine::GameObject& homeArea = MakePanel(area, "TopBar", {0, 1}, {1, 1}, {0, 160}, {0, -80});
  engine::Button& home = MakeButton(homeArea.transform(), "HomeButton", "⌂", {140, 140}, {-440, 0});
  auto& controller = home.gameObject().AddComponent<GoHomeBtnCOntroller>();
  home.onClick.Connect([&controller] { controller.GoHome(); }, controller.LifeToken());
  return canvas;
}

// Each AR scene tells the state which tracking runtime it runs on: the
// marker engine in Marker mode, the AR kit on surfaces (where the surface
// decides standing or hanging, so the placement buttons go).
void AddCommon(engine::Scene& s, ARRuntime runtime) {
  engine::GameObject::CreateIn(s, "SceneUnloader").AddComponent<SceneUnloader>();
  engine::GameObject::CreateIn(s, "RuntimeBinding").AddComponent<StartBinding>().action = [runtime] {
    GameStateManager::Instance().SetArRuntime(runtime);
  };
}

}  // namespace

void BuildMarkerScene(engine::Scene& s, const SceneData& /*d*/) {
  BuildARCanvas(s, ARMode::Marker, "Наведите камеру на маркер");
  AddCommon(s, ARRuntime::Marker);
  engine::GameObject& me = engine::GameObject::CreateIn(s, "MarkerEngine");
  me.AddComponent<VuforiaInitializerForStartScene>();
  me.AddComponent<Vuforiacontroller>();
}

void BuildMarkerlessScene(engine::Scene& s, const SceneData& /*d*/) {
  BuildARCanvas(s, ARMode::Markerless, "Медленно поводите телефоном, чтобы найти пол или стену");
  AddCommon(s, ARRuntime::ARKit);
}

void BuildPortalScene(engine::Scene& s, const SceneData& /*d*/) {
  BuildARCanvas(s, ARMode::Portal, "Медленно поводите телефоном, чтобы найти пол");
  AddCommon(s, ARRuntime::ARKit);
  engine::GameObject& activator = engine::GameObject::CreateIn(s, "PortalSceneActivator");
  auto& a = activator.AddComponent<PortatlSceneActivator>();
  activator.AddComponent<StartBinding>().action = [&a] { a.ActivateScene(); };
}

}  // namespace norvane::scenes
