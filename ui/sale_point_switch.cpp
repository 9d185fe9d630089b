/*
 * Hands every caller the same event, constructed on the first call.
 */
#include "ui/sale_point_switch.hpp"

namespace norvane {

SalePointEvent& SalePointSwitchEvent() {
  static SalePointEvent event;
  return event;
}

}  // namespace norvane
