#include "platform/vision/marker_tracker.hpp"

#include <algorithm>
#include <cmath>

namespace vision {

MarkerTracker::MarkerTracker(std::map<int, double> tagSides, Intrinsics lens, TrackerOptions options)
    : sides_(std::move(tagSides)), lens_(lens), options_(options), detector_(options.detector) {}

void MarkerTracker::Reset() {
  held_.clear();
  lastRotation_.clear();
  sinceFull_ = 0;
}

void MarkerTracker::Accept(const TagDetection& d, std::vector<TagObservation>& out) const {
  const auto side = sides_.find(d.id);
  if (side == sides_.end()) return;
  for (const auto& o : out)
    if (o.id == d.id) return;  // found twice (overlapping windows)
  const auto last = lastRotation_.find(d.id);
  const auto pose =
      EstimateSquarePose(d.corners, side->second, lens_, last == lastRotation_.end() ? nullptr : &last->second);
  if (!pose) return;
  TagObservation o;
  o.id = d.id;
  o.pose = *pose;
  o.detection = d;
  o.limited = d.SidePixels() < options_.limitedBelowPixels || d.decisionMargin < options_.limitedBelowMargin;
  out.push_back(o);
}

std::vector<TagObservation> MarkerTracker::Track(const GrayView& frame) {
  last_ = {};
  std::vector<TagObservation> out;
  bool allFound = !held_.empty();
  if (!held_.empty() && sinceFull_ < options_.fullSearchEvery) {
    for (const auto& [id, d] : held_) {
      double x0 = d.corners[0].x, x1 = x0, y0 = d.corners[0].y, y1 = y0;
      for (const auto& c : d.corners) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
      }
      const double m = options_.windowMargin * d.SidePixels();
      PixelRect r{int(std::floor(x0 - m)), int(std::floor(y0 - m)), 0, 0};
      r.width = int(std::ceil(x1 + m)) - r.x;
      r.height = int(std::ceil(y1 + m)) - r.y;
      r.x = std::max(0, r.x), r.y = std::max(0, r.y);
      r.width = std::min(r.width, frame.width - r.x), r.height = std::min(r.height, frame.height - r.y);
      ++last_.windowsSearched;
      last_.pixelsSearched += std::max(0, r.width) * std::max(0, r.height);
      const std::size_t before = out.size();
      for (const auto& found : detector_.Detect(frame, r))
        if (found.id == id) Accept(found, out);
      if (out.size() == before) allFound = false;
    }
    ++sinceFull_;
  } else {
    allFound = false;
  }
  if (!allFound) {
    // Lost one, or time to look for new ones: the whole frame.
    out.clear();
    last_.fullSearch = true;
    last_.pixelsSearched += frame.width * frame.height;
    for (const auto& found : detector_.Detect(frame)) Accept(found, out);
    sinceFull_ = 0;
  }
  held_.clear();
  lastRotation_.clear();
  for (const auto& o : out) {
    held_[o.id] = o.detection;
    lastRotation_[o.id] = o.pose.rotation;
  }
  return out;
}

}  // namespace vision
