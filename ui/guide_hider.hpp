#pragma once
// Hides a guide panel, animated, as soon as a marker is found, then
// deactivates its own object once the hide is over. Later markers find it
// inactive and do nothing.
#include "core/catalogue.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/routine.hpp"
#include "ui/screen_hider.hpp"

namespace norvane {

class GuideHider : public engine::Component {
 public:
  engine::Ref<ScreenHider> Hider;  // the guide panel's animator

  // Handler of the state manager's OnTrackingFound; the partner is not used.
  void Hide(PartnerID id);

  // Subscribes for the component's whole life, also while inactive.
  void Start() override;
  std::string TypeName() const override { return "GuideHider"; }

 private:
  // Runs here, not on the guide's ScreenHider, so a later Show or Hide of the
  // guide does not cancel it.
  engine::Routine Disable(float time);
};

}  // namespace norvane
