#pragma once
// Between an image target and its TV holder. The TV holder turns every TV
// the same way for both placements (its back onto the print); this stage
// stands it up for a print lying on a sideboard or the floor and leaves it
// flat for a print on a wall:
//
//   image target (print frame: +y out of the print, +z towards its top)
//     Turntable   local forward along the print's normal, so a drag that
//                 turns it about its forward axis turns the TV about the
//                 normal
//       holder    Standing: as the turntable, so the TV stands up from the
//                 print; Hanging: a quarter turn back, so the TV lies on it
#include <string>

#include "core/catalogue.hpp"
#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"

namespace norvane {

class MarkerTurntable : public engine::Component {
 public:
  // Local Euler angles of the turntable in the print frame.
  static constexpr float kTurntablePitch = -90.0f;

  // ---- scene data ----
  engine::Ref<engine::Transform> holder;

  // Poses the holder for the game state manager's placement.
  void Follow();

  void Awake() override;
  void OnDestroy() override;
  std::string TypeName() const override { return "MarkerTurntable"; }

 private:
  engine::Connection placementChanged_;
};

}  // namespace norvane
