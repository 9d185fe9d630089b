/*
 * Both methods check the toggle's present state first, so a call that finds it already switched,
 * or finds none, does nothing.
 */
#include "ui/selection/tv_toggle_controller.hpp"

namespace norvane {

void TVToggleController::Start() {
  toggle = GetComponent<engine::Toggle>();
}

void TVToggleController::SwitchToggle(bool value) {
  if (engine::Toggle* t = toggle.Get(); t && !t->IsOn()) t->SetIsOn(value);
}

void TVToggleController::SwitchToggleForBottomStash(bool value) {
  if (engine::Toggle* t = toggle.Get(); t && t->IsOn()) t->SetIsOn(value);
}

}  // namespace norvane
