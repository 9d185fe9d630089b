#pragma once
// Small builders the scene contents share: canvases, panels, labels and
// buttons, set up the way the application's screens use them.
#include <functional>
#include <string>

#include "platform/engine/object.hpp"
#include "platform/engine/scene.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/selectable.hpp"
#include "ui/hint_card.hpp"
#include "ui/screen_hider.hpp"

namespace norvane::scenes {

// Runs an action when its scene starts (a scene binding).
class StartBinding : public engine::Component {
 public:
  std::function<void()> action;
  void Start() override {
    if (action) action();
  }
  std::string TypeName() const override { return "StartBinding"; }
};

// A screen canvas: canvas scaler (reference 1080×1920) with the
// aspect-ratio match picker, and a "SafeArea" child that content goes into.
engine::GameObject& MakeCanvas(engine::Scene& scene, const std::string& name, int sortingOrder = 0);
// Makes `canvas` a canvas: drawing order, the scaler and its match picker.
void MakeCanvasOf(engine::GameObject& canvas, int sortingOrder);
engine::Transform& SafeAreaOf(engine::GameObject& canvas);

// Text on the light screens (start menu, notices): labels are white by
// default, for the dark panels over the camera's view.
inline constexpr engine::Color kInkOnLight{0.12f, 0.16f, 0.28f, 1};

// A panel rectangle anchored in its parent: min/max anchors, size and
// anchored position.
engine::GameObject& MakePanel(engine::Transform& parent, const std::string& name, engine::Vec2 anchorMin,
                              engine::Vec2 anchorMax, engine::Vec2 size, engine::Vec2 position = {0, 0});
engine::Text& MakeText(engine::Transform& parent, const std::string& name, const std::string& text, engine::Vec2 size,
                       engine::Vec2 position = {0, 0}, int fontSize = 40);
engine::Button& MakeButton(engine::Transform& parent, const std::string& name, const std::string& label,
                           engine::Vec2 size, engine::Vec2 position = {0, 0});

// A tip or legend that fades in and out: white letters on the hint card,
// in a panel group its ScreenHider fades. Inactive and transparent at first
// unless `shown`.
struct FadingPanelStyle {
  bool fromTop = false;  // hung from the top edge, else held to the bottom edge
  int fontSize = 38;
  engine::Vec2 margins{40, 20};  // around the text, both sides together
  bool passesTaps = true;        // the touch area below stays usable
  bool shown = false;
};
ScreenHider& MakeFadingPanel(engine::Transform& parent, const std::string& name, const std::string& text,
                             engine::Vec2 size, engine::Vec2 position, const FadingPanelStyle& style = {});

}  // namespace norvane::scenes
