#pragma once
// Frames of the default room as the phone's sensor sees them (drawn with the
// headless GL backend), with the truth of one print's pose in each.
#include <string>
#include <vector>

#include "platform/camera/marker_tracker.hpp"
#include "platform/vision/gray_image.hpp"
#include "platform/world/world.hpp"

namespace bench {

struct RoomFrame {
  vision::GrayImage image;
  vision::GrayImage finer;  // the same view at the lens's own width, when asked for
  platform::world::Pose truth;  // the print in the camera frame
  bool wholeAndLarge = false;   // the whole print in view and its tag at least 60 px across
};

struct RoomShots {
  std::vector<RoomFrame> frames;
  std::vector<platform::MarkerTargetInfo> targets;  // the whole database
  platform::world::Lens lens;
  int width = 0, height = 0;
  // Where the phone stood for each frame, and the point it looked at.
  std::vector<std::pair<platform::world::Vec3, platform::world::Vec3>> path;
};

// Sets up the engine, GL and the room once; throws when GL is missing.
void PrepareRoom();
// Puts the phone where it stood for frame `i` and gives that frame as the
// tracker receives it, its tracked pose (the way down, the filter's frame)
// included; the picture comes from the tracker's image source.
platform::CameraFrame StandAt(const RoomShots& shots, std::size_t i);
// `path`: phone positions and the points it looks at, room coordinates.
// `finer`: each frame drawn at the lens's width too (a whole multiple of
// `width`), as the sensor has it, for the corners of small tags.
// `grain`: which of several drawings of the same shots. Each shot's sensor
// grain is a function of the shot (where the phone stands, where it looks,
// the width) and `grain` alone, so a case gives the same pictures whether
// it is run alone or after others.
RoomShots Shoot(const std::string& target,
                const std::vector<std::pair<platform::world::Vec3, platform::world::Vec3>>& path, int width,
                bool finer = false, unsigned grain = 0);

}  // namespace bench
