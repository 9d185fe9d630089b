#pragma once
// What a marker tracker does: given one camera frame, say which targets of
// the database it sees and where each lies relative to the camera. The
// marker engine turns sightings into statuses, extended tracking and the
// poses of image targets.
#include <string>
#include <vector>

#include "platform/camera/camera_frame.hpp"

namespace platform {

// How well a target is seen in a frame.
enum class SightingQuality {
  Full,     // whole, large enough, not too oblique: a trackable view
  Partial,  // at the edges of that window: cut by the image border, small or oblique
};

struct MarkerSighting {
  std::string target;
  SightingQuality quality = SightingQuality::Full;
  world::Pose inCamera;  // the print's pose in the camera frame (z forward, y up)
};

using camera::CameraFrame;

struct MarkerTargetInfo {
  std::string name;
  float width = 0;  // printed size in metres
  float height = 0;
  int tag = -1;           // the fiducial printed on it
  std::string imagePath;  // its printable image
};

class MarkerTracker {
 public:
  virtual ~MarkerTracker() = default;
  virtual std::string Name() const = 0;
  // The targets to look for (called when the database or the list changes).
  virtual void SetTargets(std::vector<MarkerTargetInfo> targets) = 0;
  // Sightings in one frame, any order; everything the tracker knows of the
  // camera comes with the frame.
  virtual std::vector<MarkerSighting> Track(const CameraFrame& frame) = 0;
};

}  // namespace platform
