#pragma once
// The AR view's reset, bound to a control: in Marker mode it restarts marker
// tracking (the tracker stops, and starts again a second later; a press
// while that runs is ignored); in Markerless and Portal modes it parks the
// TV far away.
#include <string>

#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/routine.hpp"

namespace norvane {

class ARReseter : public engine::Component {
 public:
  static constexpr double kTrackerRestartSeconds = 1.0;

  // ---- scene data ----
  engine::Ref<engine::GameObject> tvObject;
  engine::Vec3 farfaraway{1000, 1000, 1000};

  void ResetTracking();
  void ResetMarkerlessObject();
  bool Resetting() const { return trackingCoroutine.Running(); }

  std::string TypeName() const override { return "ARReseter"; }
  std::string Describe() const override { return Resetting() ? "resetting" : "idle"; }

 private:
  engine::Routine ResettingTracking();
  engine::RoutineHandle trackingCoroutine;
};

}  // namespace norvane
