/*
 * Wires the mode buttons to ChooseMode, which hands the first press to the game state manager and
 * ignores further ones until the menu is enabled again.
 */
#include "flow/start_menu.hpp"

#include "core/game_state_manager.hpp"

namespace norvane {

void StartMenu::Start() {
  auto bind = [this](engine::Ref<engine::Button>& b, ARMode mode) {
    // The mode is captured by value because bind's parameter is gone when the click comes.
    if (auto* button = b.Get()) Subscribe(button->onClick, [this, mode] { ChooseMode(mode); });
  };
  bind(markerModeButton, ARMode::Marker);
  bind(markerlessModeButton, ARMode::Markerless);
  bind(portalModeButton, ARMode::Portal);
}

void StartMenu::ChooseMode(ARMode mode) {
  if (modeChosen_) return;
  // Set before the call, so a press arriving during it is already refused.
  modeChosen_ = true;
  GameStateManager::ChooseARMode(mode);
}

void StartMenu::ShowLoadingText() {
  auto off = [](engine::Component* c) {
    if (c) c->gameObject().SetActive(false);
  };
  off(markerModeButton.Get());
  off(markerlessModeButton.Get());
  off(titleText.Get());
  off(generalText.Get());
  if (auto* c = categories.Get()) c->SetActive(false);
  if (auto* l = loadingText.Get()) l->gameObject().SetActive(true);
}

}  // namespace norvane
