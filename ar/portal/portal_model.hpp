#pragma once
// The portal: a door frame standing on the floor, and behind it a small
// showroom (floor, walls, ceiling with a lamp, a TV cabinet, a plant) that is
// seen only through the doorway. The doorway is a mask quad; everything of
// the showroom, and the TV placed in it, is drawn only where the mask is.
//
// Local frame of the portal (as the spawner turns it): x to the viewer's
// right, y horizontally towards the viewer, z straight up; the origin is the
// middle of the threshold, on the floor. The showroom lies behind the door
// (negative y).
//
// The two pivots are turned so that a TV template (y up, screen facing -z)
// instantiated with their rotation stands upright facing the doorway.
#include <string>

#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"

namespace norvane {

struct PortalDimensions {
  static constexpr float OpeningWidth = 2.2f;
  static constexpr float OpeningHeight = 2.3f;
  static constexpr float FrameWidth = 0.14f;  // jambs and lintel, seen from the front
  static constexpr float FrameDepth = 0.22f;
  static constexpr float RoomWidth = 3.6f;
  static constexpr float RoomDepth = 2.6f;
  static constexpr float RoomHeight = 2.7f;
  static constexpr float WallThickness = 0.05f;
  static constexpr float CabinetHeight = 0.45f;
  static constexpr float CabinetDepth = 0.45f;
  static constexpr float CabinetWidth = 2.0f;
  // Distance of the standing TV's back plane behind the doorway.
  static constexpr float StandDistance = 1.95f;
  // Height of a hanging TV's template origin on the back wall.
  static constexpr float HangingHeight = 0.9f;
  // Side of the square floor catcher around the threshold.
  static constexpr float CatcherSize = 20.0f;
};

// Local rotation of the pivots in the portal frame (template y to portal z,
// template -z towards the viewer).
inline constexpr engine::Vec3 kPortalPivotEuler{90, 0, 0};

// Names of the objects a scene or test looks for below the portal.
struct PortalParts {
  static constexpr const char* Mask = "Doorway";
  static constexpr const char* Showroom = "Showroom";
  static constexpr const char* StandingPivot = "StandingPivot";
  static constexpr const char* HangingPivot = "HangingPivot";
  static constexpr const char* Catcher = "FloorCatcher";
};

struct PortalObjects {
  engine::GameObject* root = nullptr;
  engine::GameObject* showroom = nullptr;
  engine::Transform* standingPivot = nullptr;
  engine::Transform* hangingPivot = nullptr;
};

// Builds the portal as `name` under `parent` (the active scene's root when
// none). It is left inactive, to be activated where it is placed.
PortalObjects BuildPortal(const std::string& name, engine::Transform* parent = nullptr);

}  // namespace norvane
