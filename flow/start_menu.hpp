#pragma once
#include <string>

#include "core/catalogue.hpp"
#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/selectable.hpp"
#include "ui/screen_hider.hpp"

namespace norvane {

// The start menu's three mode buttons.
class StartMenu : public engine::Component {
 public:
  engine::Ref<ScreenHider> screenHider;  // unused by the menu itself
  engine::Ref<engine::Text> titleText;
  engine::Ref<engine::Text> generalText;
  engine::Ref<engine::Text> loadingText;
  engine::Ref<engine::GameObject> categories;
  engine::Ref<engine::Button> markerModeButton;
  engine::Ref<engine::Button> markerlessModeButton;
  engine::Ref<engine::Button> portalModeButton;

  void Start() override;
  // Shown again: a mode may be chosen again.
  void OnEnable() override { modeChosen_ = false; }
  // Available to scene bindings: swaps the menu for its loading text.
  void ShowLoadingText();
  std::string TypeName() const override { return "StartMenu"; }

 private:
  void ChooseMode(ARMode mode);
  // One mode per showing of the menu: the menu stays up while the chosen
  // mode's scene loads, and a second press must not load a second AR scene.
  bool modeChosen_ = false;
};

}  // namespace norvane
