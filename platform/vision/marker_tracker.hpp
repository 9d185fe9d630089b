#pragma once
// Follows printed tags from frame to frame. A full-frame search finds them;
// while a tag is held, the next frame is searched only in a window around
// where it was, and the whole frame is searched again when it is lost or
// every few frames to pick up tags that came into view.
#include <map>
#include <vector>

#include "platform/vision/square_pose.hpp"
#include "platform/vision/tag_detector.hpp"

namespace vision {

struct TrackerOptions {
  DetectorOptions detector{};
  // The window around a held tag: its bounding box grown by this fraction
  // of the tag's size on every side.
  double windowMargin = 0.75;
  // Frames between full searches while every held tag is found in its
  // window.
  int fullSearchEvery = 15;
  // Smaller than this (the tag's longest side in pixels) counts as at the
  // edge of what the detector resolves.
  double limitedBelowPixels = 24;
  // A decision margin below this counts as a weak read.
  float limitedBelowMargin = 25;
};

struct TagObservation {
  int id = -1;
  SquarePose pose;         // the tag's square in camera coordinates
  TagDetection detection;  // in the frame's pixels
  bool limited = false;    // small or weakly read
};

struct TrackerFrameStats {
  bool fullSearch = false;
  int windowsSearched = 0;
  int pixelsSearched = 0;
};

class MarkerTracker {
 public:
  // `tagSides`: the printed side of each tag id's black square, metres;
  // other ids are ignored. `lens`: the lens at the frames' resolution.
  MarkerTracker(std::map<int, double> tagSides, Intrinsics lens, TrackerOptions options = {});

  // The tags seen in this frame.
  std::vector<TagObservation> Track(const GrayView& frame);
  const TrackerFrameStats& LastFrame() const { return last_; }
  void Reset();

  const Intrinsics& Lens() const { return lens_; }

 private:
  void Accept(const TagDetection& d, std::vector<TagObservation>& out) const;

  std::map<int, double> sides_;
  Intrinsics lens_;
  TrackerOptions options_;
  TagDetector detector_;
  std::map<int, TagDetection> held_;
  std::map<int, glm::dmat3> lastRotation_;  // of the tags held, a frame ago
  int sinceFull_ = 0;
  TrackerFrameStats last_;
};

}  // namespace vision
