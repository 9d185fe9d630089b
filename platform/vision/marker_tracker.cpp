#include "platform/vision/marker_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "platform/vision/edge_refine.hpp"

namespace vision {

MarkerTracker::MarkerTracker(std::map<int, double> tagSides, Intrinsics lens, TrackerOptions options,
                             std::map<int, TagSurround> surrounds)
    : sides_(std::move(tagSides)),
      surrounds_(std::move(surrounds)),
      lens_(lens),
      options_(options),
      detector_(options.detector) {}

void MarkerTracker::Reset() {
  held_.clear();
  lastRotation_.clear();
  surroundSeen_.clear();
  sinceFull_ = 0;
  failedSearches_ = rested_ = 0;
}

namespace {

PixelRect Union(const PixelRect& a, const PixelRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.x + a.width, b.x + b.width) - x0, std::max(a.y + a.height, b.y + b.height) - y0};
}

PixelRect Clamped(const PixelRect& r, int width, int height) {
  PixelRect c{std::max(0, r.x), std::max(0, r.y), 0, 0};
  c.width = std::min(r.x + r.width, width) - c.x;
  c.height = std::min(r.y + r.height, height) - c.y;
  return c;
}

bool Inside(const PixelRect& inner, const PixelRect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// The box round points, grown by `margin` pixels.
PixelRect Around(const std::array<glm::dvec2, 4>& p, double margin) {
  double x0 = p[0].x, x1 = x0, y0 = p[0].y, y1 = y0;
  for (const auto& c : p) {
    x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
  }
  PixelRect r{int(std::floor(x0 - margin)), int(std::floor(y0 - margin)), 0, 0};
  r.width = int(std::ceil(x1 + margin)) - r.x;
  r.height = int(std::ceil(y1 + margin)) - r.y;
  return r;
}

// Whether a pose refined on the surround still holds: a fit that moves far
// from the tag's own pose or leaves the points apart caught something else.
bool FitHolds(const SquarePose& from, const SquarePose& refined) {
  return refined.position.z > 0 && !(DegreesBetween(refined.rotation, from.rotation) > 15) &&
         !(refined.rmsError > 1.0);
}

}  // namespace

PixelRect MarkerTracker::WindowOf(const TagDetection& d, int width, int height) const {
  PixelRect r = Around(d.corners, options_.windowMargin * d.SidePixels());
  // Cut at the frame's right and bottom; one that begins beyond the left or
  // top keeps its width.
  r.x = std::max(0, r.x), r.y = std::max(0, r.y);
  r.width = std::min(r.width, width - r.x), r.height = std::min(r.height, height - r.y);
  return r;
}

bool MarkerTracker::Resting() const {
  const int every = std::max(1, options_.searchEveryWhileNoneHeld);
  return held_.empty() && failedSearches_ >= every && rested_ < every - 1;
}

std::optional<PixelRect> MarkerTracker::NextSearch(int width, int height) const {
  if (Resting()) return PixelRect{};
  if (held_.empty() || sinceFull_ >= options_.fullSearchEvery) return std::nullopt;
  PixelRect all;
  for (const auto& [id, d] : held_) {
    // The window, and a little round it for the corners' refinement.
    PixelRect w = WindowOf(d, width, height);
    w = {w.x - 4, w.y - 4, w.width + 8, w.height + 8};
    all = Union(all, w);
    // The print's edges, where they were seen, and a quarter of the tag
    // round them for the phone's motion (moved further, the pose is fitted
    // on the tag alone that frame).
    if (const auto s = surroundSeen_.find(id); s != surroundSeen_.end()) {
      const int m = int(std::ceil(0.25 * d.SidePixels()));
      all = Union(all, {s->second.x - m, s->second.y - m, s->second.width + 2 * m, s->second.height + 2 * m});
    }
  }
  return Clamped(all, width, height);
}

bool MarkerTracker::OnSurround(const GrayView& frame, int id, const TagDetection& d, SquarePose& pose) {
  const auto s = surrounds_.find(id);
  if (s == surrounds_.end()) return false;
  std::array<glm::dvec2, 4> guess;
  bool whole = true;  // all of it in view
  for (int i = 0; i < 4; ++i) {
    if (!((pose.rotation * s->second.corners[i] + pose.position).z > 0.05)) return false;
    guess[i] = Project(pose, s->second.corners[i], lens_);
    whole = whole && guess[i].x > 3 && guess[i].y > 3 && guess[i].x < frame.width - 4 && guess[i].y < frame.height - 4;
  }
  // The band in pixels where it is: look no further across the edge than
  // most of it, so the print's own edge beyond stays out.
  const double metresPerPixel = glm::length(s->second.corners[1] - s->second.corners[0]) /
                                std::max(1.0, glm::length(guess[1] - guess[0]));
  // Inwards the light field is plain for a good way, outwards the band is
  // narrow: the edge is looked for mostly inside, so that the guess does not
  // pull the fit, and the fit is made again from the pose it gave.
  EdgeProfile profile;
  profile.darkInside = false;
  profile.reach = std::max(1.25, 0.7 * s->second.band / metresPerPixel);
  profile.reachInside = std::max(2.0, 2.5 * s->second.band / metresPerPixel);
  profile.maxShift = 3.0;
  // ...but no further in than the field is plain along that side (letters
  // near an edge would pull it inwards).
  std::array<EdgeProfile, 4> profiles{profile, profile, profile, profile};
  for (std::size_t i = 0; i < 4; ++i)
    if (s->second.plain[i] > 0)
      profiles[i].reachInside =
          std::min(profile.reachInside, std::max(1.0, 0.8 * s->second.plain[i] / metresPerPixel));
  // Fitting reads pixels this far either side of the outline: all of them
  // must be this frame's.
  const PixelRect reads =
      Around(guess, std::max(profile.reach, profile.reachInside) + profile.maxShift + 3);
  const double side = sides_.at(id) / 2;
  SquarePose refined = pose;
  if (!whole) return OnSeenSurround(frame, s->second, d, profiles, side, pose, reads);
  if (!Inside(Clamped(reads, frame.width, frame.height), valid_)) return false;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass > 0)
      for (int i = 0; i < 4; ++i) guess[i] = Project(refined, s->second.corners[i], lens_);
    const auto fitted = FitOutline(frame, guess, profiles);
    if (!fitted) return false;
    std::vector<glm::dvec3> local{{-side, 0, side}, {side, 0, side}, {side, 0, -side}, {-side, 0, -side}};
    std::vector<glm::dvec2> image(d.corners.begin(), d.corners.end());
    for (int i = 0; i < 4; ++i) local.push_back(s->second.corners[i]), image.push_back((*fitted)[i]);
    refined = RefinePose(refined, local, image, lens_);
  }
  if (!FitHolds(pose, refined)) return false;
  pose = refined;
  surroundNow_[id] = Union(surroundNow_[id], Clamped(reads, frame.width, frame.height));
  return true;
}

bool MarkerTracker::OnSeenSurround(const GrayView& frame, const TagSurround& surround, const TagDetection& d,
                                   std::array<EdgeProfile, 4> profiles, double side, SquarePose& pose,
                                   const PixelRect& reads) {
  // A surround cut by the frame's border (or by the part of it that holds
  // this frame's pixels): each of its sides fitted where it is seen, and
  // the pose fitted on the tag's corners and on those stretches of edge.
  for (auto& p : profiles) p.centred = true;
  const PixelRect box = Clamped(valid_, frame.width, frame.height);
  if (box.Empty()) return false;
  const glm::dvec2 lo{double(box.x), double(box.y)};
  const glm::dvec2 hi{double(box.x + box.width - 1), double(box.y + box.height - 1)};
  const std::vector<glm::dvec3> local{{-side, 0, side}, {side, 0, side}, {side, 0, -side}, {-side, 0, -side}};
  const std::vector<glm::dvec2> image(d.corners.begin(), d.corners.end());
  SquarePose refined = pose;
  for (int pass = 0; pass < 2; ++pass) {
    std::array<glm::dvec2, 4> guess;
    for (int i = 0; i < 4; ++i) guess[i] = Project(refined, surround.corners[i], lens_);
    const glm::dvec2 centre = (guess[0] + guess[1] + guess[2] + guess[3]) * 0.25;
    std::vector<EdgeSighting> edges;
    int seen = 0;
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      if (const auto part = FitSeenSide(frame, guess[i], guess[j], centre, profiles[std::size_t(i)], lo, hi)) {
        edges.push_back({surround.corners[i], surround.corners[j], part->first});
        edges.push_back({surround.corners[i], surround.corners[j], part->second});
        ++seen;
      }
    }
    // One stretch of edge alone would go unchecked by any other.
    if (seen < 2) return false;
    refined = RefinePose(refined, local, image, edges, lens_);
  }
  if (!FitHolds(pose, refined)) return false;
  pose = refined;
  // What was read: the outline's surroundings within the box.
  PixelRect read{std::max(reads.x, box.x), std::max(reads.y, box.y), 0, 0};
  read.width = std::min(reads.x + reads.width, box.x + box.width) - read.x;
  read.height = std::min(reads.y + reads.height, box.y + box.height) - read.y;
  if (!read.Empty()) surroundNow_[d.id] = Union(surroundNow_[d.id], read);
  return true;
}

void MarkerTracker::Accept(const GrayView& frame, TagDetection d, std::vector<TagObservation>& out) {
  const auto side = sides_.find(d.id);
  if (side == sides_.end()) return;
  for (const auto& o : out)
    if (o.id == d.id) return;  // found twice (overlapping windows)
  // A small tag's corners, where the frame's pixels step a good part of a
  // side's length, are measured again on the finer picture.
  if (finer_ && d.SidePixels() < options_.finerBelowPixels)
    if (const FinerPicture* f = finer_(Around(d.corners, 0.25 * d.SidePixels() + 2)))
      d.corners = RefineOnFiner(*f, d.corners);
  const auto poses = EstimateSquarePoses(d.corners, side->second, lens_);
  if (poses.empty()) return;
  TagObservation o;
  o.id = d.id;
  // Both candidates fitted on the surround too, where it is in view: its
  // larger outline tells a tilt from its mirror image far better than the
  // tag's corners alone.
  // Seen nearly head-on, the surround's edges (light against a mid-tone band)
  // pull the tilt by a degree or so, more than they tell: there the tag's
  // corners and the way up decide alone. Not for a tag a few dozen pixels
  // across (a print far off), whose corners tell the tilt worse still.
  std::vector<SquarePose> refined;
  const double facing = std::abs(glm::dot(glm::normalize(poses.front().position), poses.front().rotation[1]));
  if (facing < std::cos(options_.surroundFromDegrees * 3.14159265358979323846 / 180) ||
      d.SidePixels() < options_.surroundAtAnyAngleBelowPixels)
    for (SquarePose p : poses)
      if (OnSurround(frame, d.id, d, p)) refined.push_back(p);
  std::sort(refined.begin(), refined.end(),
            [](const SquarePose& a, const SquarePose& b) { return a.rmsError < b.rmsError; });
  o.onSurround = !refined.empty();
  const auto last = lastRotation_.find(d.id);
  o.pose = ChoosePose(refined.empty() ? poses : refined, last == lastRotation_.end() ? nullptr : &last->second,
                      up_ ? &*up_ : nullptr, options_);
  o.detection = d;
  o.limited = d.SidePixels() < options_.limitedBelowPixels || d.decisionMargin < options_.limitedBelowMargin;
  out.push_back(o);
}

std::vector<TagObservation> MarkerTracker::Track(const GrayView& frame, const glm::dvec3* up) {
  return Track(frame, up, {0, 0, frame.width, frame.height}, {});
}

std::vector<TagObservation> MarkerTracker::Track(const GrayView& frame, const glm::dvec3* up, const PixelRect& part,
                                                 const std::function<bool()>& wholeFrame, const FinerSource& finer) {
  last_ = {};
  if (Resting()) {
    // Nothing held and nothing found of late: the next search is a few
    // frames on.
    ++rested_;
    return {};
  }
  finer_ = finer;
  valid_ = Clamped(part, frame.width, frame.height);
  surroundNow_.clear();
  up_.reset();
  if (up && glm::length(*up) > 1e-9) up_ = glm::normalize(*up);
  std::vector<TagObservation> out;
  bool allFound = !held_.empty();
  if (!held_.empty() && sinceFull_ < options_.fullSearchEvery) {
    for (const auto& [id, d] : held_) {
      const PixelRect r = WindowOf(d, frame.width, frame.height);
      ++last_.windowsSearched;
      last_.pixelsSearched += std::max(0, r.width) * std::max(0, r.height);
      const std::size_t before = out.size();
      for (const auto& found : detector_.Detect(frame, r))
        if (found.id == id) Accept(frame, found, out);
      if (out.size() == before) allFound = false;
    }
    ++sinceFull_;
  } else {
    allFound = false;
  }
  if (!allFound) {
    // Lost one, or time to look for new ones: the whole frame.
    out.clear();
    surroundNow_.clear();
    const PixelRect all{0, 0, frame.width, frame.height};
    if (Inside(all, valid_) || (wholeFrame && wholeFrame())) {
      valid_ = all;
      last_.fullSearch = true;
      last_.pixelsSearched += frame.width * frame.height;
      for (const auto& found : detector_.Detect(frame)) Accept(frame, found, out);
    }
    sinceFull_ = 0;
  }
  held_.clear();
  lastRotation_.clear();
  for (const auto& o : out) {
    held_[o.id] = o.detection;
    lastRotation_[o.id] = o.pose.rotation;
  }
  surroundSeen_ = surroundNow_;
  rested_ = 0;
  failedSearches_ = out.empty() ? failedSearches_ + 1 : 0;
  finer_ = {};
  return out;
}

}  // namespace vision
