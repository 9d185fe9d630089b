#include "platform/vision/vision_marker_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/log.hpp"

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

VisionMarkerTracker::VisionMarkerTracker(PrintLoader loader, VisionTrackerOptions options)
    : loader_(std::move(loader)), options_(options) {}

VisionMarkerTracker::~VisionMarkerTracker() = default;

void ToGrey(const engine::Texture& t, vision::GrayImage& out) {
  const auto& px = t.Pixels32();
  out = vision::GrayImage(t.Width(), t.Height());
  for (int y = 0; y < t.Height(); ++y) {
    const engine::Color32* row = px.data() + std::size_t(t.Height() - 1 - y) * t.Width();
    for (int x = 0; x < t.Width(); ++x)
      out.At(x, y) = std::uint8_t((row[x].r * 77 + row[x].g * 150 + row[x].b * 29) >> 8);
  }
}

bool VisionMarkerTracker::ReadImage(const CameraFrame& frame, int width, int height) {
  if (source_) return source_(frame, width, height, image_);
  if (!frame.image) return false;
  const engine::Texture* picture = frame.image->Pixels();
  if (!picture || picture->Width() <= 0 || picture->Height() <= 0) return false;
  if (picture->Width() == width && picture->Height() == height) {
    ToGrey(*picture, image_);
    return true;
  }
  // A picture of another size (a recording made elsewhere): each working
  // pixel takes the nearest of the picture's. A larger one is kept whole
  // for measuring small tags' corners.
  vision::GrayImage& full = finer_;
  ToGrey(*picture, full);
  finerWhole_ = full.width > width;
  finerPicture_ = {full.View(), double(full.width) / width};
  image_ = vision::GrayImage(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image_.At(x, y) = full.At(std::min(full.width - 1, (2 * x + 1) * full.width / (2 * width)),
                                std::min(full.height - 1, (2 * y + 1) * full.height / (2 * height)));
  return true;
}

bool VisionMarkerTracker::ReadPart(const CameraFrame& frame, int width, int height, const vision::PixelRect& part) {
  if (source_ || !frame.image) return false;
  const camera::PictureRegion region{part.x, part.y, part.width, part.height};
  if (!frame.image->ReadPart(width, height, region, colour_)) return false;
  if (image_.width != width || image_.height != height) image_ = vision::GrayImage(width, height);
  const int x0 = std::clamp(part.x, 0, width), x1 = std::clamp(part.x + part.width, 0, width);
  const int y0 = std::clamp(part.y, 0, height), y1 = std::clamp(part.y + part.height, 0, height);
  for (int y = y0; y < y1; ++y) {
    const engine::Color32* row = colour_.data() + std::size_t(height - 1 - y) * std::size_t(width);
    std::uint8_t* grey = image_.pixels.data() + std::size_t(y) * std::size_t(width);
    for (int x = x0; x < x1; ++x) grey[x] = std::uint8_t((row[x].r * 77 + row[x].g * 150 + row[x].b * 29) >> 8);
  }
  return true;
}

const vision::FinerPicture* VisionMarkerTracker::Finer(const CameraFrame& frame, int width, int height,
                                                       const vision::PixelRect& region) {
  if (finerWhole_) return &finerPicture_;
  // The sensor's pixels to a working pixel, when it has more.
  const int k = frame.lens.width / std::max(1, width);
  if (k < 2) return nullptr;
  const int fw = k * width, fh = k * height;
  if (source_) {
    // An image source gives the whole finer picture, once a frame.
    if (finerPicture_.view.pixels != finer_.pixels.data() || finer_.width != fw || finer_.height != fh) {
      if (!source_(frame, fw, fh, finer_) || finer_.width != fw || finer_.height != fh) return nullptr;
      finerPicture_ = {finer_.View(), double(k)};
    }
    return &finerPicture_;
  }
  if (!frame.image) return nullptr;
  // The region, a working pixel more all round, in the finer picture.
  const int x0 = std::clamp((region.x - 1) * k, 0, fw), x1 = std::clamp((region.x + region.width + 1) * k, 0, fw);
  const int y0 = std::clamp((region.y - 1) * k, 0, fh), y1 = std::clamp((region.y + region.height + 1) * k, 0, fh);
  if (x1 <= x0 || y1 <= y0) return nullptr;
  if (!frame.image->ReadPart(fw, fh, {x0, y0, x1 - x0, y1 - y0}, finerColour_)) return nullptr;
  if (finer_.width != fw || finer_.height != fh) finer_ = vision::GrayImage(fw, fh);
  for (int y = y0; y < y1; ++y) {
    const engine::Color32* row = finerColour_.data() + std::size_t(fh - 1 - y) * std::size_t(fw);
    std::uint8_t* grey = finer_.pixels.data() + std::size_t(y) * std::size_t(fw);
    for (int x = x0; x < x1; ++x) grey[x] = std::uint8_t((row[x].r * 77 + row[x].g * 150 + row[x].b * 29) >> 8);
  }
  finerPicture_ = {finer_.View(), double(k)};
  return &finerPicture_;
}

void VisionMarkerTracker::SetTargets(std::vector<MarkerTargetInfo> targets) {
  byTag_.clear();
  held_.clear();
  uncalibrated_.clear();
  for (const MarkerTargetInfo& t : targets) {
    // A print that does not show its own tag is never seen: said once, here,
    // naming the target and the tag, rather than a marker that never tracks.
    auto refuse = [&](const std::string& why) {
      engine::Log::Error("[VisionMarkerTracker] target \"" + t.name + "\" (tag " + std::to_string(t.tag) +
                         ", print " + t.imagePath + "): " + why + "; it will not be tracked");
      uncalibrated_.push_back(t.name);
    };
    vision::GrayImage print;
    if (t.tag < 0) {
      refuse("no tag in the marker database");
      continue;
    }
    if (!loader_ || !loader_(t.imagePath, print)) {
      refuse("its print could not be read");
      continue;
    }
    std::vector<int> shown;
    const auto tag = vision::FindPrintedTag(print.View(), t.width, t.height, t.tag, &shown);
    if (!tag) {
      std::string ids;
      for (int id : shown) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
      refuse(shown.empty() ? "no tag found in its print"
                           : "its print shows tag " + ids + ", not the database's tag " + std::to_string(t.tag));
      continue;
    }
    if (byTag_.count(t.tag)) {
      refuse("the tag is also target \"" + byTag_[t.tag].name + "\"'s");
      continue;
    }
    byTag_[t.tag] = {t.name, *tag};
  }
  tracker_.reset();  // the set of tags changed
  asked_.reset();
}

const vision::TrackerFrameStats& VisionMarkerTracker::LastFrame() const {
  static const vision::TrackerFrameStats none{};
  return tracker_ ? tracker_->LastFrame() : none;
}

std::vector<MarkerSighting> VisionMarkerTracker::Track(const CameraFrame& frame) {
  std::vector<MarkerSighting> out;
  if (byTag_.empty() || frame.lens.width <= 0 || frame.lens.height <= 0) return out;
  const int width = options_.workingWidth;
  const int height = std::max(16, int(std::lround(double(width) * frame.lens.height / frame.lens.width)));
  // A lens of no phone's shape (profiles refuse one) is not drawn at all.
  if (height > 4 * width || width > 4 * height) return out;
  if (!tracker_ || !SameLens(trackerLens_, frame.lens)) {
    std::map<int, double> sides;
    std::map<int, vision::TagSurround> surrounds;
    for (const auto& [id, t] : byTag_) {
      sides[id] = t.tag.side;
      if (const auto& f = t.tag.field)
        surrounds[id] = {{glm::dvec3{-f->left, 0, f->top}, {f->right, 0, f->top}, {f->right, 0, -f->bottom},
                          {-f->left, 0, -f->bottom}},
                         f->band,
                         {f->plainTop, f->plainRight, f->plainBottom, f->plainLeft}};
    }
    // A print seen smaller than a trackable view (its tag a fraction of the
    // image's width) is only limited, as the geometric tracker has it.
    vision::TrackerOptions o = options_.tracker;
    o.limitedBelowPixels = std::max(o.limitedBelowPixels, options_.limitedBelowWidthFraction * width);
    if (!options_.onSurround) surrounds.clear();
    tracker_ = std::make_unique<vision::MarkerTracker>(std::move(sides), LensAt(frame.lens, width, height), o,
                                                       std::move(surrounds));
    asked_.reset();
    trackerLens_ = frame.lens;
  }
  // While the tags are held, only their windows of the picture are read
  // (and drawn, where the picture is drawn for the tracker alone); the
  // rest only when a tag is lost or a full search is due.
  const vision::PixelRect whole{0, 0, width, height};
  std::vector<vision::TagObservation> seen;
  const CameraFrame* seenIn = &frame;
  std::optional<CameraFrame> asked;
  if (source_ || !frame.image || !frame.image->ReadLate()) {
    asked_.reset();
    seen = Search(frame, width, height, tracker_->NextSearch(width, height).value_or(whole));
  } else {
    // Last frame's picture, asked for then; searched only when it is the
    // frame just before in the same session, so that the phone's tracking
    // carries its poses here.
    asked.swap(asked_);
    if (asked && asked->index + 1 == frame.index && asked->session == frame.session &&
        SameLens(asked->lens, frame.lens)) {
      seen = Search(*asked, width, height, askedPart_);
      seenIn = &*asked;
    }
    // This frame's part: the device draws it and starts the read now.
    askedPart_ = tracker_->NextSearch(width, height).value_or(whole);
    if (frame.image && !askedPart_.Empty())
      frame.image->RequestPart(width, height, {askedPart_.x, askedPart_.y, askedPart_.width, askedPart_.height});
    asked_ = frame;
  }
  // Where the picture's camera was, seen from this frame's.
  const world::Pose carried = frame.pose.Inverse() * seenIn->pose;
  for (const vision::TagObservation& o : seen) {
    const Target& t = byTag_.at(o.id);
    // The tag's pose, then back to the print's centre.
    const glm::dvec3 toPrintCentre = o.pose.rotation * glm::dvec3{-t.tag.offsetX, 0, -t.tag.offsetZ};
    MarkerSighting s;
    s.target = t.name;
    s.quality = o.limited ? SightingQuality::Partial : SightingQuality::Full;
    s.inCamera.position = engine::Vec3(o.pose.position + toPrintCentre);
    s.inCamera.rotation = glm::normalize(glm::quat_cast(glm::mat3(o.pose.rotation)));
    s.inCamera = options_.steady ? Steady(t.name, s.inCamera, *seenIn, frame, o.detection.SidePixels())
                                 : carried * s.inCamera;
    out.push_back(s);
  }
  return out;
}

std::vector<vision::TagObservation> VisionMarkerTracker::Search(const CameraFrame& frame, int width, int height,
                                                                const vision::PixelRect& part) {
  // The way up in the camera's frame, from the phone's tracking (the session
  // is gravity-aligned): it tells a print's two candidate poses apart.
  const glm::dvec3 up(glm::inverse(frame.pose.rotation) * engine::Vec3(0, 1, 0));
  const vision::PixelRect whole{0, 0, width, height};
  if (part.Empty()) {
    tracker_->Track(image_.View(), &up, part, {});  // a frame between searches: nothing to read
    return {};
  }
  finerWhole_ = false;
  finerPicture_ = {};
  const vision::MarkerTracker::FinerSource finer = [&](const vision::PixelRect& region) {
    return Finer(frame, width, height, region);
  };
  if (ReadPart(frame, width, height, part))
    return tracker_->Track(image_.View(), &up, part, [&] { return ReadPart(frame, width, height, whole); }, finer);
  if (!ReadImage(frame, width, height) || image_.width != width || image_.height != height) return {};
  return tracker_->Track(image_.View(), &up, whole, {}, finer);
}

world::Pose VisionMarkerTracker::Steady(const std::string& target, const world::Pose& inCamera,
                                        const CameraFrame& frame, const CameraFrame& now, double sidePixels) {
  const long long index = frame.index;
  // A print does not move: its pose where the phone's own tracking puts it
  // is filtered over frames, so a frame whose corners were read a little
  // off (grain, a head-on view that hardly shows tilt) does not tilt the TV.
  const world::Pose& phone = frame.pose;
  const world::Pose seen = phone * inCamera;
  Held& h = held_[target];
  // The turn between two rotations, 0 to 180 degrees whichever sign their
  // quaternions have.
  const float angle = glm::degrees(2.0f * std::acos(std::min(
                                              1.0f, std::abs(glm::dot(seen.rotation, h.pose.rotation)))));
  const bool fresh = h.lastIndex < 0 || index - h.lastIndex > options_.steadyGapFrames ||
                     glm::length(seen.position - h.pose.position) > options_.steadyResetMetres ||
                     angle > options_.steadyResetDegrees;
  if (fresh) {
    h.pose = seen;
    h.sidePixels = sidePixels;
  } else {
    // Readings far from the held pose count for little: they are likelier
    // a misread than a move of the print; unless the view is much larger
    // than the ones held, as when walking up to the print from afar, whose
    // first readings are the roughest.
    const bool closer = sidePixels > options_.steadyCloserBy * h.sidePixels;
    const float w = closer ? std::max(options_.steadyWeight, 0.5f)
                    : angle > options_.steadyOutlierDegrees ? options_.steadyWeight / 5
                                                            : options_.steadyWeight;
    h.pose.position = glm::mix(h.pose.position, seen.position, w);
    h.pose.rotation = glm::normalize(glm::slerp(h.pose.rotation, seen.rotation, w));
    h.sidePixels += w * (sidePixels - h.sidePixels);
  }
  h.lastIndex = index;
  return now.pose.Inverse() * h.pose;
}

}  // namespace platform
