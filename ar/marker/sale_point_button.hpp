#pragma once
// Handler of the AR view's sale-point control: stores the user's choice in
// the game state manager, then announces it through one application-wide
// event whose handlers re-read the flag.
#include "platform/engine/object.hpp"
#include "ui/sale_point_switch.hpp"

namespace norvane {

class SalePointButton : public engine::Component {
 public:
  // One event for the whole run (shared with the widgets that listen to it).
  static inline SalePointEvent& OnSalePointSwitch = SalePointSwitchEvent();

  // Bound by the scene to the control. Every call raises the event, also
  // with the value already stored.
  void ShowHide(bool value);

  std::string TypeName() const override { return "SalePointButton"; }
};

}  // namespace norvane
