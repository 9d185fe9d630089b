#pragma once
// The geometry behind the fit warnings: does a TV's box run into a piece of
// furniture (a found top, standing on the floor), and does a hanging TV
// reach past the part of its wall that has been found. All in one frame
// with y up (the session's); polygons are lists of points on the floor
// plane (x, z).
#include <array>
#include <vector>

#include "platform/engine/math.hpp"

namespace norvane::fit {

struct OrientedBox {
  engine::Vec3 center{0};
  engine::Quat rotation{1, 0, 0, 0};
  engine::Vec3 halfSize{0};
  std::array<engine::Vec3, 8> Corners() const;
};

// Furniture as found: the outline of its top at height `top`, standing on
// the floor at `floor`. Outlines are used as their convex hulls.
struct FoundBlock {
  std::vector<engine::Vec2> outline;  // (x, z), any winding; convex hull used
  float floor = 0;
  float top = 0;
};

// Whether the box overlaps the block by more than `tolerance` metres. A box
// that rests on the block's top (its lowest point at the top or above,
// within the tolerance) does not run into it.
bool RunsInto(const OrientedBox& box, const FoundBlock& block, float tolerance = 0.01f);

// A found wall: its plane through `origin` with unit in-plane axes `right`
// and `up`, and the extent found, as an outline in (right, up) coordinates.
struct FoundWall {
  engine::Vec3 origin{0};
  engine::Vec3 right{1, 0, 0};
  engine::Vec3 up{0, 1, 0};
  std::vector<engine::Vec2> outline;
  // Doors and windows found in it, in (right, up) coordinates: centre and
  // (width, height).
  struct Opening {
    engine::Vec2 center{0};
    engine::Vec2 size{0};
  };
  std::vector<Opening> openings;
};

// Whether the rectangle that `points` (world) span in the wall's plane
// overlaps one of its found openings by more than `tolerance` metres.
bool CoversOpening(const std::vector<engine::Vec3>& points, const FoundWall& wall, float tolerance = 0.01f);

// Whether any of `points` (world) lies outside the wall's found outline by
// more than `tolerance` metres, measured in the wall's plane.
bool ReachesPastWall(const std::vector<engine::Vec3>& points, const FoundWall& wall, float tolerance = 0.01f);

}  // namespace norvane::fit
