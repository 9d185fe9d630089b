// The AR scenes' shared canvas and runtime binding.
#include "scenes/ar_common.hpp"

#include "ar/fit/fit_panel.hpp"
#include "core/game_state_manager.hpp"
#include "flow/navigation.hpp"
#include "scenes/ui_kit.hpp"
#include "ui/search_hint_hider.hpp"
#include "ui/selection/selection_screen.hpp"

namespace norvane::scenes {

void AddFitPanel(engine::Transform& area, bool checkCollisions) {
  // Low on the screen, between the catalogue button and the reset button,
  // clear of the selection controls at the top and of the view's centre; it
  // does not take touches.
  engine::GameObject& root = MakePanel(area, "FitPanel", {0.5f, 0}, {0.5f, 0}, {1000, 230}, {0, 560});
  auto& fit = root.AddComponent<FitPanel>();
  fit.CheckCollisions = checkCollisions;
  engine::GameObject& content = MakePanel(root.transform(), "FitContent", {0, 0}, {1, 1}, {0, 0});
  auto& back = content.AddComponent<engine::Image>();
  back.color = engine::Color{0.05f, 0.07f, 0.12f, 0.55f};
  back.raycastTarget = false;
  auto label = [&](const char* name, engine::Vec2 pos, engine::Color color) {
    engine::Text& t = MakeText(content.transform(), name, "", {960, 80}, pos, 30);
    t.color = color;
    t.raycastTarget = false;
    return &t;
  };
  fit.SizeText = label("FitSize", {0, 80}, {1, 1, 1, 1});
  fit.DistanceText = label("FitDistance", {0, -5}, {1, 1, 1, 1});
  fit.WarningText = label("FitWarning", {0, -90}, {1.0f, 0.55f, 0.35f, 1});
  fit.Content = &content;
}

engine::GameObject& BuildARCanvas(engine::Scene& s, ARMode mode, const std::string& hint) {
  engine::GameObject& canvas = MakeCanvas(s, "UICanvas");
  engine::Transform& area = SafeAreaOf(canvas);

  // The AR search hint: what to point the camera at.
  // Hung from the top edge under the tips' row, clear of the view's middle
  // and of the catalogue switch's column.
  engine::GameObject& search =
      MakePanel(area, "ARSearch", {0.5f, 1}, {0.5f, 1}, {kHintColumnWidth, 120}, {kHintColumnOffset, -660});
  AddHintCard(search);
  MakeText(search.transform(), "Hint", hint, {kHintColumnWidth - 20, 120}, {0, 0}, 36);
  search.SetActive(false);
  canvas.AddComponent<SearchHintHider>().Hint = search;

  SelectionScreenOptions o = SelectionScreenOptions::For(mode);
  o.arSearch = &search;
  BuildSelectionScreen(canvas.transform(), o);

  // In the top-right corner, clear of the model panel's rows, which start at
  // the left edge and are drawn over this canvas.
  engine::GameObject& homeArea = MakePanel(area, "TopBar", {0, 1}, {1, 1}, {0, 160}, {0, -80});
  engine::Button& home = MakeButton(homeArea.transform(), "HomeButton", "⌂", {140, 140}, {0, 0});
  home.transform().SetAnchors({1, 0.5f}, {1, 0.5f});
  home.transform().SetAnchoredPosition({-100, 0});
  auto& controller = home.gameObject().AddComponent<GoHomeBtnCOntroller>();
  home.onClick.Connect([&controller] { controller.GoHome(); }, controller.LifeToken());

  AddFitPanel(area, mode == ARMode::Markerless);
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

}  // namespace norvane::scenes
