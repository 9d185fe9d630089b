// "LoadingScene": the start-up sequence, the scene loader with its progress
// bar and the loading screen. They sit under the scene manager's object,
// which keeps itself alive across scene loads, so the loader and the panel
// outlive this scene (the panel is needed again when the start-up resumes
// from the incompatibility notice).
#include "flow/application_scene_manager.hpp"
#include "flow/navigation.hpp"
#include "flow/permissions.hpp"
#include "flow/scene_loader.hpp"
#include "platform/ui/graphic.hpp"
#include "scenes/scenes.hpp"
#include "scenes/ui_kit.hpp"
#include "ui/screen_hider.hpp"

namespace norvane::scenes {

void BuildLoadingScene(engine::Scene& s, const SceneData& d) {
  engine::GameObject& root = engine::GameObject::CreateIn(s, "ApplicationSceneManager");
  root.transform().MakeRect();
  auto& manager = root.AddComponent<ApplicationSceneManager>();
  manager.enableFullCapabilities = d.device.enable_full_capabilities;
  root.AddComponent<BackExit>();

  engine::GameObject& canvas = engine::GameObject::CreateUI("LoadingCanvas", &root.transform());
  MakeCanvasOf(canvas, 100);  // over every other screen

  engine::GameObject& panel = MakePanel(canvas.transform(), "LoadingPanel", {0, 0}, {1, 1}, {0, 0});
  panel.AddComponent<engine::Image>().color = engine::Color{0.05f, 0.07f, 0.12f, 1};
  auto& group = panel.AddComponent<engine::CanvasGroup>();
  auto& hider = panel.AddComponent<ScreenHider>();
  hider.Method = HideMethod::Fade;
  hider.Group = &group;
  hider.AnimTime = kLoadingPanelAnimTime;
  hider.Curve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
  MakeText(panel.transform(), "Logo", "Norvane AR", {900, 160}, {0, 300}, 96);
  engine::Text& status = MakeText(panel.transform(), "LoadingStatus", "", {900, 80}, {0, -200}, 44);

  engine::GameObject& loaderObject = engine::GameObject::CreateUI("SceneLoader", &panel.transform());
  loaderObject.transform().SetAnchors({0.1f, 0.1f}, {0.9f, 0.1f});
  loaderObject.transform().SetSizeDelta({0, 24});
  auto& bar = loaderObject.AddComponent<engine::Slider>();
  bar.SetValueWithoutNotify(1.0f);
  bar.interactable = false;
  auto& loader = root.AddComponent<SceneLoader>();
  loader.progressBar = &bar;

  manager.ScreenHider = &hider;
  manager.LoadingStatus = &status;

  // Runtime permissions are asked for once, at launch.
  engine::GameObject::CreateIn(s, "Permissions").AddComponent<Permissions>();
}

}  // namespace norvane::scenes
