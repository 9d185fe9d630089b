/*
 * Starts the timed tips on each TVModelChanged event; the steps themselves run in TimedTips.
 */
#include "ar/markerless/markerless_tips_controller.hpp"

#include <fmt/format.h>

#include "core/game_state_manager.hpp"

namespace norvane {

void MarkerlessTipsController::Start() {
  modelChanged_ = Subscribe(GameStateManager::Instance().TVModelChanged, [this](const TVModel* m) { ShowTip(m); });
}

void MarkerlessTipsController::OnDestroy() {
  // The handler captures this, so the connection must not outlast the component.
  modelChanged_.Disconnect();
}

void MarkerlessTipsController::ShowTip(const TVModel* /*model*/) {
  // Which model was announced makes no difference to the tips.
  StartTips();
}

std::string MarkerlessTipsController::Describe() const {
  return fmt::format("tutorial={} legend={}", movingPhoneTutorialIsShown ? "shown" : "no",
                     shortLegendIsShown() ? "shown" : (showingShortTutorialCoroutine.Running() ? "running" : "no"));
}

}  // namespace norvane
