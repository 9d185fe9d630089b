#include "platform/vision/vision_marker_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "platform/world/world.hpp"

namespace platform {

namespace {

vision::Intrinsics LensAt(const world::Lens& lens, int width, int height) {
  return vision::Intrinsics::FromHorizontalFov(lens.hfov, width, height);
}

bool SameLens(const world::Lens& a, const world::Lens& b) {
  return a.hfov == b.hfov && a.width == b.width && a.height == b.height;
}

}  // namespace

VisionMarkerTracker::VisionMarkerTracker(ImageSource source, PrintLoader loader, VisionTrackerOptions options)
    : source_(std::move(source)), loader_(std::move(loader)), options_(options) {}

VisionMarkerTracker::~VisionMarkerTracker() = default;

void VisionMarkerTracker::SetTargets(std::vector<MarkerTargetInfo> targets) {
  byTag_.clear();
  held_.clear();
  uncalibrated_.clear();
  for (const MarkerTargetInfo& t : targets) {
    vision::GrayImage print;
    std::optional<vision::PrintedTag> tag;
    if (t.tag >= 0 && loader_ && loader_(t.imagePath, print))
      tag = vision::FindPrintedTag(print.View(), t.width, t.height, t.tag);
    if (!tag || byTag_.count(t.tag)) {
      uncalibrated_.push_back(t.name);
      continue;
    }
    byTag_[t.tag] = {t.name, *tag};
  }
  tracker_.reset();  // the set of tags changed
}

const vision::TrackerFrameStats& VisionMarkerTracker::LastFrame() const {
  static const vision::TrackerFrameStats none{};
  return tracker_ ? tracker_->LastFrame() : none;
}

std::vector<MarkerSighting> VisionMarkerTracker::Track(const CameraFrame& frame) {
  std::vector<MarkerSighting> out;
  if (byTag_.empty() || !source_ || frame.lens.width <= 0 || frame.lens.height <= 0) return out;
  const int width = options_.workingWidth;
  const int height = std::max(16, int(std::lround(double(width) * frame.lens.height / frame.lens.width)));
  // A lens of no phone's shape (profiles refuse one) is not drawn at all.
  if (height > 4 * width || width > 4 * height) return out;
  if (!tracker_ || !SameLens(trackerLens_, frame.lens)) {
    std::map<int, double> sides;
    for (const auto& [id, t] : byTag_) sides[id] = t.tag.side;
    // A print seen smaller than a trackable view (its tag a fraction of the
    // image's width) is only limited, as the geometric tracker has it.
    vision::TrackerOptions o = options_.tracker;
    o.limitedBelowPixels = std::max(o.limitedBelowPixels, options_.limitedBelowWidthFraction * width);
    tracker_ = std::make_unique<vision::MarkerTracker>(std::move(sides), LensAt(frame.lens, width, height), o);
    trackerLens_ = frame.lens;
  }
  if (!source_(frame, width, height, image_) || image_.width != width || image_.height != height) return out;
  for (const vision::TagObservation& o : tracker_->Track(image_.View())) {
    const Target& t = byTag_.at(o.id);
    // The tag's pose, then back to the print's centre.
    const glm::dvec3 toPrintCentre = o.pose.rotation * glm::dvec3{-t.tag.offsetX, 0, -t.tag.offsetZ};
    MarkerSighting s;
    s.target = t.name;
    s.quality = o.limited ? SightingQuality::Partial : SightingQuality::Full;
    s.inCamera.position = engine::Vec3(o.pose.position + toPrintCentre);
    s.inCamera.rotation = glm::normalize(glm::quat_cast(glm::mat3(o.pose.rotation)));
    if (options_.steady) s.inCamera = Steady(t.name, s.inCamera, frame.index);
    out.push_back(s);
  }
  return out;
}

world::Pose VisionMarkerTracker::Steady(const std::string& target, const world::Pose& inCamera, long long index) {
  // A print does not move: its pose where the phone's own tracking puts it
  // is filtered over frames, so a frame whose corners were read a little
  // off (grain, a head-on view that hardly shows tilt) does not tilt the TV.
  const world::Pose phone = world::World::Instance().PhoneInSession();
  const world::Pose seen = phone * inCamera;
  Held& h = held_[target];
  const bool fresh =
      h.lastIndex < 0 || index - h.lastIndex > options_.steadyGapFrames ||
      glm::length(seen.position - h.pose.position) > options_.steadyResetMetres ||
      glm::degrees(glm::angle(seen.rotation * glm::inverse(h.pose.rotation))) > options_.steadyResetDegrees;
  if (fresh) {
    h.pose = seen;
  } else {
    // Readings far from the held pose count for little: they are likelier
    // a misread than a move of the print.
    const float angle = glm::degrees(glm::angle(seen.rotation * glm::inverse(h.pose.rotation)));
    const float w = angle > options_.steadyOutlierDegrees ? options_.steadyWeight / 5 : options_.steadyWeight;
    h.pose.position = glm::mix(h.pose.position, seen.position, w);
    h.pose.rotation = glm::normalize(glm::slerp(h.pose.rotation, seen.rotation, w));
  }
  h.lastIndex = index;
  return phone.Inverse() * h.pose;
}

}  // namespace platform
