#pragma once
// Follows printed tags from frame to frame. A full-frame search finds them;
// while a tag is held, the next frame is searched only in a window around
// where it was, and the whole frame is searched again when it is lost or
// every few frames to pick up tags that came into view.
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/vision/edge_refine.hpp"
#include "platform/vision/finer_corners.hpp"
#include "platform/vision/square_pose.hpp"
#include "platform/vision/tag_detector.hpp"

namespace vision {

struct TrackerOptions {
  DetectorOptions detector{};
  // The window around a held tag: its bounding box grown by this fraction
  // of the tag's size on every side.
  double windowMargin = 0.5;
  // Frames between full searches while every held tag is found in its
  // window.
  int fullSearchEvery = 15;
  // While no tag is held and this many searches in a row found none, the
  // whole frame is searched only every this many frames (a tag lost or a
  // start is searched for at once, in every frame, this many times).
  int searchEveryWhileNoneHeld = 3;
  // Smaller than this (the tag's longest side in pixels) counts as at the
  // edge of what the detector resolves.
  double limitedBelowPixels = 24;
  // A decision margin below this counts as a weak read.
  float limitedBelowMargin = 25;
  // The second pose of a tag's corners counts as a rival of the better one
  // while it fits them within this many pixels (rms) more: then the frame
  // before, or gravity, tells which of the two the print has.
  double ambiguousWithinPixels = 0.5;
  // Gravity tells the two apart when one lies this many degrees nearer a
  // print's usual lie (flat on a table: its normal up; on a wall: level).
  double gravityMarginDegrees = 8;
  // Two rival poses whose normals lie either side of a usual lie, each
  // within this many degrees of it, give way to the pose between them.
  double straddleDegrees = 20;
  // The surround joins the fit only for views at least this far off the
  // print's normal...
  double surroundFromDegrees = 8;
  // ...or for a tag smaller than this (its longest side, pixels), at any
  // angle.
  double surroundAtAnyAngleBelowPixels = 50;
  // A chosen pose whose normal is within this many degrees of a usual lie
  // (level on a wall, upright on a table) is settled onto it; 0: never.
  double settleWithinDegrees = 8;
  // A tag smaller than this (its longest side, pixels) has its corners
  // measured again on a finer picture of the frame, where there is one.
  double finerBelowPixels = 80;
};

// The light field a print's tag stands in, edged by a darker band of the
// print: its corners in the tag square's frame (TL, TR, BR, BL as printed)
// and the band's width, metres. Where all of it is in view, its edges join
// the tag's corners in fitting the pose.
struct TagSurround {
  std::array<glm::dvec3, 4> corners{};
  double band = 0;
  // How far in from each side (corner i to the next) the field is plain,
  // metres; 0: as far as the fit looks.
  std::array<double, 4> plain{};
};

struct TagObservation {
  int id = -1;
  SquarePose pose;         // the tag's square in camera coordinates
  TagDetection detection;  // in the frame's pixels
  bool limited = false;    // small or weakly read
  bool onSurround = false; // the pose was fitted on the surround's edges too
};

struct TrackerFrameStats {
  bool fullSearch = false;
  int windowsSearched = 0;
  int pixelsSearched = 0;
};

// Which of a tag's candidate poses (better fit first) the print has: the
// better fit unless the other fits about as well; then the one nearer
// `previous` (the rotation a frame ago), else, on a first sighting, the one
// that lies as prints do given `up` (the way up in the camera's frame);
// with `up`, a pose within `settleWithinDegrees` of a usual lie is turned
// onto it.
SquarePose ChoosePose(const std::vector<SquarePose>& poses, const glm::dmat3* previous, const glm::dvec3* up,
                      const TrackerOptions& options);

class MarkerTracker {
 public:
  // `tagSides`: the printed side of each tag id's black square, metres;
  // other ids are ignored. `lens`: the lens at the frames' resolution.
  MarkerTracker(std::map<int, double> tagSides, Intrinsics lens, TrackerOptions options = {},
                std::map<int, TagSurround> surrounds = {});

  // The tags seen in this frame. `up`, when known, is the way up (against
  // gravity) in the camera's frame (x right, y up, z forward).
  std::vector<TagObservation> Track(const GrayView& frame, const glm::dvec3* up = nullptr);
  // The same where only `part` of `frame` holds this frame's pixels (the
  // rest is older): `wholeFrame` brings the rest into `frame` before a
  // search of all of it, false when it cannot (the frame is then searched
  // no further).
  // `finer`, when given, brings a finer picture of this frame holding at
  // least the pixels of a region (in the frame's pixels) round a small tag,
  // or none.
  using FinerSource = std::function<const FinerPicture*(const PixelRect& region)>;
  std::vector<TagObservation> Track(const GrayView& frame, const glm::dvec3* up, const PixelRect& part,
                                    const std::function<bool()>& wholeFrame, const FinerSource& finer = {});
  // The pixels of a frame of that size the next Track reads while every
  // held tag is found in its window (the windows and the print's edges
  // round each tag, with a margin); an empty one when it reads none (no tag
  // held and no search due); none when it searches the whole frame.
  std::optional<PixelRect> NextSearch(int width, int height) const;
  const TrackerFrameStats& LastFrame() const { return last_; }
  void Reset();

  const Intrinsics& Lens() const { return lens_; }

 private:
  void Accept(const GrayView& frame, TagDetection d, std::vector<TagObservation>& out);
  PixelRect WindowOf(const TagDetection& d, int width, int height) const;
  // No tag held and no search due this frame.
  bool Resting() const;
  // The pose fitted on the tag's corners and its surround's, when in view.
  bool OnSurround(const GrayView& frame, int id, const TagDetection& d, SquarePose& pose);
  // The same for a surround only partly in view, on the stretches of its
  // edges that are.
  bool OnSeenSurround(const GrayView& frame, const TagSurround& surround, const TagDetection& d,
                      std::array<EdgeProfile, 4> profiles, double side, SquarePose& pose, const PixelRect& reads);

  std::map<int, double> sides_;
  std::map<int, TagSurround> surrounds_;
  Intrinsics lens_;
  TrackerOptions options_;
  TagDetector detector_;
  std::map<int, TagDetection> held_;
  std::map<int, glm::dmat3> lastRotation_;  // of the tags held, a frame ago
  // Where each held tag's surround was seen (pixels read fitting it).
  std::map<int, PixelRect> surroundSeen_, surroundNow_;
  // The pixels of this frame's picture in the frame being searched.
  PixelRect valid_;
  int sinceFull_ = 0;
  int failedSearches_ = 0;  // full searches in a row that found no tag
  int rested_ = 0;          // frames not searched since the last search
  std::optional<glm::dvec3> up_;
  FinerSource finer_;  // this frame's
  TrackerFrameStats last_;
};

}  // namespace vision
