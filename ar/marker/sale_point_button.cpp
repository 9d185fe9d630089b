/*
 * Writes the flag before raising the event, so handlers read the new value.
 */
#include "ar/marker/sale_point_button.hpp"

#include "core/game_state_manager.hpp"

namespace norvane {

void SalePointButton::ShowHide(bool value) {
  GameStateManager::Instance().ShowSalePoints = value;
  OnSalePointSwitch.Raise();
}

}  // namespace norvane
