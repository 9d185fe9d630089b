// "StartMenuScene": the start menu with its three mode buttons.
#include "flow/marker_engine_glue.hpp"
#include "flow/start_menu.hpp"
#include "scenes/scenes.hpp"
#include "scenes/ui_kit.hpp"

namespace norvane::scenes {

// Objects are made parent first, and the StartMenu component is added before the widgets so that
// each can be handed to it as it is created.
void BuildStartMenuScene(engine::Scene& s, const SceneData& /*d*/) {
  engine::GameObject& canvas = MakeCanvas(s, "StartMenuCanvas");
  engine::Transform& area = SafeAreaOf(canvas);
  engine::GameObject& menu = MakePanel(area, "StartMenu", {0, 0}, {1, 1}, {0, 0});
  // Alpha 1 makes this stretched panel an opaque light background, which is why the texts on it
  // are recoloured from the default white.
  menu.AddComponent<engine::Image>().color = engine::Color{0.96f, 0.97f, 1.0f, 1};
  auto& sm = menu.AddComponent<StartMenu>();
  sm.titleText = &MakeText(menu.transform(), "Title", "Norvane AR", {1000, 140}, {0, 700}, 90);
  sm.titleText->color = kInkOnLight;
  sm.generalText = &MakeText(menu.transform(), "General",
                             "Примерьте телевизор Norvane в своей комнате в натуральную величину.\n"
                             "Выберите режим:",
                             {960, 240}, {0, 480}, 42);
  sm.generalText->color = kInkOnLight;
  engine::GameObject& categories = MakePanel(menu.transform(), "Categories", {0.5f, 0.5f}, {0.5f, 0.5f}, {960, 900});
  sm.categories = &categories;
  // The three buttons are 200 high and their centres 260 apart (260, 0, -260), which leaves gaps
  // of 60 between them.
  sm.markerModeButton = &MakeButton(categories.transform(), "MarkerButton", "По маркеру", {900, 200}, {0, 260});
  sm.markerlessModeButton = &MakeButton(categories.transform(), "MarkerlessButton", "В комнате", {900, 200}, {0, 0});
  sm.portalModeButton = &MakeButton(categories.transform(), "PortalButton", "Портал", {900, 200}, {0, -260});
  // The loading text is a child of the menu and not of the categories panel, so it can be shown
  // while that panel is inactive. It sits at the same centre as the middle button.
  engine::Text& loading = MakeText(menu.transform(), "LoadingText", "Загрузка...", {900, 100}, {0, 0}, 50);
  loading.color = kInkOnLight;
  loading.gameObject().SetActive(false);
  sm.loadingText = &loading;

  engine::GameObject::CreateIn(s, "VuforiaInitializer").AddComponent<VuforiaInitializerForStartScene>();
}

}  // namespace norvane::scenes
