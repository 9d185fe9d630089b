#pragma once
// The reference marker tracker: what the camera sees of each printed marker,
// computed from the room's geometry instead of the camera's pixels. A target
// is seen fully when the whole print is inside the image, unoccluded, large
// enough and not too oblique; partially at the edges of that window. Poses
// carry a small seeded error of the size a good tracker has. It needs the
// simulation's truth of the frame (the room and the camera in it); a frame
// without it (a recording) shows it nothing.
#include <cstdint>
#include <random>

#include "platform/camera/marker_tracker.hpp"
#include "platform/world/room.hpp"

namespace platform {

using world::Lens;
using world::MarkerPlacement;
using world::Pose;
using world::Room;
using world::Vec2;
using world::Vec3;

struct MarkerWindow {
  float minSideFraction = 0.08f;   // shorter projected side / image width, for a full view
  float partialSizeFactor = 0.6f;  // down to this share of it: partial
  float maxAngle = 60.0f;          // degrees between the print's normal and the view, full view
  float partialAngle = 72.0f;      // up to this: partial
  float positionNoise = 0.0005f;   // metres, plus positionNoisePerMetre per metre of distance
  float positionNoisePerMetre = 0.001f;
  float angleNoise = 0.15f;  // degrees
};

// What one marker looks like from one camera pose (no noise).
struct MarkerView {
  bool inFront = false;    // some of it in front of the camera
  int cornersInImage = 0;  // of 4
  bool centreInImage = false;
  bool occluded = false;
  float shorterSidePixels = 0;
  float angle = 90;  // degrees between the print's normal and the line to the camera
};
MarkerView ViewMarker(const Room& room, const MarkerPlacement& m, float width, float height, const Pose& camera,
                      const Lens& lens);

// Whether the segment from `from` to `to` passes through a box of the room.
bool SegmentBlocked(const Room& room, Vec3 from, Vec3 to, float endSlack = 0.01f);

class GeometricMarkerTracker : public MarkerTracker {
 public:
  explicit GeometricMarkerTracker(std::uint64_t seed = 7, MarkerWindow window = {});
  std::string Name() const override { return "geometric"; }
  void SetTargets(std::vector<MarkerTargetInfo> targets) override { targets_ = std::move(targets); }
  std::vector<MarkerSighting> Track(const CameraFrame& frame) override;

  const MarkerWindow& Window() const { return window_; }

 private:
  // Whether another print lying between the camera and `m` (one laid on it,
  // or any print in front of it) hides its centre or a corner.
  bool CoveredByAnotherPrint(const Room& room, const MarkerPlacement& m, engine::Vec2 size, engine::Vec3 camera) const;

  MarkerWindow window_;
  std::vector<MarkerTargetInfo> targets_;
  std::mt19937_64 rng_;
};

}  // namespace platform
