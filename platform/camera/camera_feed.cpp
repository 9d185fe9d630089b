#include "platform/camera/camera_feed.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/camera/camera_recording.hpp"
#include "platform/engine/engine.hpp"
#include "platform/render/graphics.hpp"
#include "platform/world/room_scene.hpp"
#include "platform/world/world.hpp"

namespace platform::camera {

const char* TrackingStateName(TrackingState s) {
  switch (s) {
    case TrackingState::NotTracking:
      return "not-tracking";
    case TrackingState::Limited:
      return "limited";
    case TrackingState::Tracking:
      return "tracking";
  }
  return "not-tracking";
}

std::optional<TrackingState> ParseTrackingState(const std::string& name) {
  for (TrackingState s : {TrackingState::NotTracking, TrackingState::Limited, TrackingState::Tracking})
    if (name == TrackingStateName(s)) return s;
  return std::nullopt;
}

namespace {

// `region` within a width x height picture; empty when it lies outside.
PictureRegion Within(const PictureRegion& r, int width, int height) {
  PictureRegion c;
  c.x = std::clamp(r.x, 0, width);
  c.y = std::clamp(r.y, 0, height);
  c.width = std::clamp(r.x + r.width, 0, width) - c.x;
  c.height = std::clamp(r.y + r.height, 0, height) - c.y;
  return c;
}

// Rows of `region` (top-left origin) from `from` (rows bottom first, the
// region's own size when `packed`, else the whole picture's) into `to`.
void CopyRows(const engine::Color32* from, bool packed, int width, int height, const PictureRegion& region,
              std::vector<engine::Color32>& to) {
  for (int row = 0; row < region.height; ++row) {
    const int y = height - 1 - (region.y + row);  // bottom first
    const engine::Color32* src =
        packed ? from + std::size_t(region.height - 1 - row) * std::size_t(region.width)
               : from + std::size_t(y) * std::size_t(width) + std::size_t(region.x);
    std::copy(src, src + region.width, to.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(width) + std::size_t(region.x)));
  }
}

}  // namespace

bool FrameImage::ReadPart(int width, int height, const PictureRegion& region, std::vector<engine::Color32>& pixels) {
  const engine::Texture* picture = Pixels();
  if (!picture || picture->Width() != width || picture->Height() != height || width <= 0 || height <= 0) return false;
  pixels.resize(std::size_t(width) * std::size_t(height));
  CopyRows(picture->Pixels32().data(), false, width, height, Within(region, width, height), pixels);
  return true;
}

// ---- The simulated room -------------------------------------------------------

struct SimulatedCamera::Sensor {
  int width = SimulatedCamera::kImageWidth;
  engine::RoomImage image;
  engine::RoomScene scene;
  std::uint64_t sceneVersion = 0;
  bool haveScene = false;
  std::unique_ptr<engine::RenderTexture> target;
  long long frame = 0;  // whose picture the target holds (0: none)
  bool whole = false;   // all of it, or only parts that were read
  std::optional<engine::Rect> drawn;  // the part drawn, when not the whole
  // The last frame whose whole picture was asked for: the frame after it is
  // drawn whole at once.
  long long wholeAsked = -10;
  // The part the views showed last (target pixels, lower-left origin), and
  // in which frame: a drawn run's screen shows the same part every frame, so
  // a reader who comes first in the next frame draws it along with its own.
  engine::Rect shown;
  long long shownAt = -10;
  // The sensor at a multiple of the working width (no more than the lens
  // has), drawn only where the tracker measures a small tag's corners.
  engine::RoomImage finerImage;
  std::unique_ptr<engine::RenderTexture> finer;
  long long finerFrame = 0;
};

namespace {

class SimulatedImage final : public FrameImage {
 public:
  SimulatedImage(std::shared_ptr<SimulatedCamera::Sensor> sensor, long long index, world::Pose camera, world::Lens lens)
      : sensor_(std::move(sensor)), index_(index), camera_(camera), lens_(lens) {}

  const engine::Texture* Texture() override {
    SimulatedCamera::Sensor& s = *sensor_;
    s.wholeAsked = std::max(s.wholeAsked, index_);
    if (s.frame == index_ && s.whole) return s.target.get();
    return Draw(std::nullopt) ? s.target.get() : nullptr;
  }
  const engine::Texture* TextureShowing(const engine::Rect& part) override {
    SimulatedCamera::Sensor& s = *sensor_;
    const float w = static_cast<float>(s.width), h = static_cast<float>(HeightOf(s.width));
    // In whole texels, with one more each side for the filtering.
    const float x0 = std::max(0.0f, std::floor(part.x * w) - 2), y0 = std::max(0.0f, std::floor(part.y * h) - 2);
    const float x1 = std::min(w, std::ceil((part.x + part.width) * w) + 2);
    const float y1 = std::min(h, std::ceil((part.y + part.height) * h) + 2);
    if (x0 <= 0 && y0 <= 0 && x1 >= w && y1 >= h) return Texture();
    const engine::Rect only{x0, y0, x1 - x0, y1 - y0};
    s.shown = s.shownAt == index_ ? Union(s.shown, only) : only;  // every view's part this frame
    s.shownAt = index_;
    if (s.frame == index_ && s.whole) return s.target.get();
    if (s.frame == index_ && s.drawn) {
      if (Covers(*s.drawn, only)) return s.target.get();
      // Another part was read first: both, drawn once more.
      return Draw(Union(*s.drawn, only)) ? s.target.get() : nullptr;
    }
    return Draw(only) ? s.target.get() : nullptr;
  }
  const engine::Texture* Pixels() override { return Texture(); }
  bool Made() const override { return made_; }
  // The device draws the picture: it is read once drawn, a frame on.
  bool ReadLate() const override { return true; }

  void RequestPart(int width, int height, const PictureRegion& region) override {
    const PictureRegion r = Within(region, width, height);
    requested_.reset();
    if (auto read = Start(width, height, r)) requested_ = {r, std::move(read)};
  }

  bool ReadPart(int width, int height, const PictureRegion& region, std::vector<engine::Color32>& pixels) override {
    SimulatedCamera::Sensor& s = *sensor_;
    if (width != s.width || height != HeightOf(s.width)) return ReadFiner(width, height, region, pixels);
    const PictureRegion r = Within(region, width, height);
    std::shared_ptr<engine::PixelReadback> read;
    if (requested_ && requested_->first.x == r.x && requested_->first.y == r.y &&
        requested_->first.width == r.width && requested_->first.height == r.height)
      read = requested_->second;  // started earlier: the pixels are likely there by now
    else
      read = Start(width, height, r);
    pixels.resize(std::size_t(width) * std::size_t(height));
    if (r.width <= 0 || r.height <= 0) return true;
    if (!read) return false;
    read->Wait();
    if (read->Pixels().size() != std::size_t(r.width) * std::size_t(r.height)) return false;
    CopyRows(read->Pixels().data(), true, width, height, r, pixels);
    return true;
  }

 private:
  // Draws what `r` needs of this frame's picture and starts reading it back.
  std::shared_ptr<engine::PixelReadback> Start(int width, int height, const PictureRegion& r) {
    SimulatedCamera::Sensor& s = *sensor_;
    if (width != s.width || height != HeightOf(s.width)) return nullptr;
    // Only the part, unless the whole is wanted this frame too (the frame
    // before viewed all of it); with it the part a view showed in the frame
    // before, which it will likely show again. The device's pixels of the
    // read part alone come back.
    const engine::Rect part{float(r.x), float(height - r.y - r.height), float(r.width), float(r.height)};
    if (!(s.frame == index_ && (s.whole || (s.drawn && Covers(*s.drawn, part))))) {
      std::optional<engine::Rect> draw;
      if (s.wholeAsked < index_ - 1 && !(r.width == width && r.height == height)) {
        draw = part;
        if (s.shownAt >= index_ - 1) draw = Union(*draw, s.shown);
        if (s.frame == index_ && s.drawn) draw = Union(*draw, *s.drawn);
      }
      if (!Draw(draw)) return nullptr;
    }
    if (r.width <= 0 || r.height <= 0) return nullptr;
    return engine::Graphics::Backend().StartReadBack(*s.target, r.x, height - r.y - r.height, r.width, r.height);
  }

  // `region` of the picture drawn at `width` x `height`, a whole multiple
  // of the working size up to the lens's own: drawn and read at once.
  bool ReadFiner(int width, int height, const PictureRegion& region, std::vector<engine::Color32>& pixels) {
    SimulatedCamera::Sensor& s = *sensor_;
    const int k = width / std::max(1, s.width);
    if (k < 2 || width != k * s.width || height != k * HeightOf(s.width) || width > lens_.width) return false;
    // Only this frame's picture, while it is the one the sensor serves.
    if (s.frame > index_ || (made_ && s.frame != index_) || s.finerFrame > index_) return false;
    engine::RenderBackend& backend = engine::Graphics::Backend();
    if (!backend.DrawsPixels()) return false;
    const PictureRegion r = Within(region, width, height);
    pixels.resize(std::size_t(width) * std::size_t(height));
    if (r.width <= 0 || r.height <= 0) return true;
    if (!s.finer || s.finer->Width() != width || s.finer->Height() != height) {
      s.finer = std::make_unique<engine::RenderTexture>(width, height, 24);
      s.finer->SetName("SensorImageFiner");
    }
    if (!s.haveScene) return false;
    const engine::Rect part{float(r.x), float(height - r.y - r.height), float(r.width), float(r.height)};
    s.finerImage.Draw(backend, *s.finer, s.scene, camera_.position, camera_.rotation, lens_.hfov, index_, part);
    s.finerFrame = index_;
    const auto read = backend.StartReadBack(*s.finer, r.x, height - r.y - r.height, r.width, r.height);
    if (!read) return false;
    read->Wait();
    if (read->Pixels().size() != std::size_t(r.width) * std::size_t(r.height)) return false;
    CopyRows(read->Pixels().data(), true, width, height, r, pixels);
    return true;
  }

  static bool Covers(const engine::Rect& d, const engine::Rect& r) {
    return d.x <= r.x && d.y <= r.y && d.x + d.width >= r.x + r.width && d.y + d.height >= r.y + r.height;
  }
  static engine::Rect Union(const engine::Rect& a, const engine::Rect& b) {
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
  }
  int HeightOf(int width) const {
    return std::max(16, static_cast<int>(std::lround(double(width) * lens_.height / lens_.width)));
  }
  // Draws this frame's picture, or `only` that part of it (target pixels,
  // lower-left origin): false when there is none.
  bool Draw(const std::optional<engine::Rect>& only) {
    SimulatedCamera::Sensor& s = *sensor_;
    // The target serves one frame at a time: a frame gone by has no picture.
    if (s.frame > index_ || (made_ && s.frame != index_)) return false;
    engine::RenderBackend& backend = engine::Graphics::Backend();
    if (!backend.DrawsPixels() || lens_.width <= 0 || lens_.height <= 0) return false;
    const world::World& w = world::World::Instance();
    if (!s.haveScene || s.sceneVersion != w.RoomVersion()) {
      s.scene = world::BuildRoomScene(w.GetRoom());
      s.sceneVersion = w.RoomVersion();
      s.haveScene = true;
    }
    const int width = s.width;
    const int height = HeightOf(width);
    if (!s.target || s.target->Width() != width || s.target->Height() != height) {
      s.target = std::make_unique<engine::RenderTexture>(width, height, 24);
      s.target->SetName("SensorImage");
    }
    s.image.Draw(backend, *s.target, s.scene, camera_.position, camera_.rotation, lens_.hfov, index_, only);
    s.frame = index_;
    s.whole = !only;
    s.drawn = only;
    made_ = true;
    return true;
  }

  std::shared_ptr<SimulatedCamera::Sensor> sensor_;
  long long index_;
  world::Pose camera_;
  world::Lens lens_;
  bool made_ = false;
  std::optional<std::pair<PictureRegion, std::shared_ptr<engine::PixelReadback>>> requested_;
};

}  // namespace

SimulatedCamera::SimulatedCamera(int imageWidth) : sensor_(std::make_shared<Sensor>()) {
  sensor_->width = imageWidth > 0 ? imageWidth : kImageWidth;
}
SimulatedCamera::~SimulatedCamera() = default;

world::Lens SimulatedCamera::Lens() const {
  return world::World::Instance().GetLens();
}

std::uint64_t SimulatedCamera::RoomDraws() const {
  return sensor_->image.Draws();
}

namespace {
void FillFromWorld(CameraFrame& f) {
  const world::World& w = world::World::Instance();
  f.session = w.SessionId();
  f.pose = w.PhoneInSession();
  f.tracking = w.HasSession() ? TrackingState::Tracking : TrackingState::NotTracking;
  RoomTruth t;
  t.room = &w.GetRoom();
  t.camera = w.PhonePose();
  t.sessionOrigin = w.SessionOrigin();
  t.speed = w.PhoneSpeed();
  t.angularSpeed = w.PhoneAngularSpeed();
  f.truth = t;
}
}  // namespace

CameraFrame SimulatedCamera::Next(long long index, float /*dt*/) {
  const world::World& w = world::World::Instance();
  CameraFrame f;
  f.time = w.Time();
  f.lens = w.GetLens();
  FillFromWorld(f);
  f.image = std::make_shared<SimulatedImage>(sensor_, index, w.PhonePose(), f.lens);
  return f;
}

void SimulatedCamera::EnsureSession(CameraFrame& frame) {
  world::World& w = world::World::Instance();
  if (w.HasSession()) return;
  w.EnsureSession();
  FillFromWorld(frame);
}

// ---- The feed -----------------------------------------------------------------

namespace {

// The part of the lens a camera's view shows: its vertical field of view and
// its target's aspect, centred on the lens.
class FeedBackground final : public engine::CameraBackground {
 public:
  void Draw(engine::RenderBackend& backend, engine::RenderTexture& target, const engine::Camera& camera) override {
    if (!backend.DrawsPixels()) return;
    const CameraFrame* f = CameraFeed::Instance().Current();
    if (!f || !f->image || f->lens.width <= 0 || f->lens.height <= 0) return;
    const float halfH = std::tan(glm::radians(camera.fieldOfView) * 0.5f) * f->lens.FocalPixels();
    const float halfW = halfH * camera.Aspect();
    const float du = halfW / static_cast<float>(f->lens.width), dv = halfH / static_cast<float>(f->lens.height);
    const engine::Texture* picture = f->image->TextureShowing({0.5f - du, 0.5f - dv, 2 * du, 2 * dv});
    if (!picture) return;
    const float w = static_cast<float>(target.Width()), h = static_cast<float>(target.Height());
    const engine::Color32 white{255, 255, 255, 255};
    const engine::UIVertex quad[4] = {{{0, 0}, {0.5f - du, 0.5f - dv}, white},
                                      {{0, h}, {0.5f - du, 0.5f + dv}, white},
                                      {{w, h}, {0.5f + du, 0.5f + dv}, white},
                                      {{w, 0}, {0.5f + du, 0.5f - dv}, white}};
    backend.DrawBackdrop(target, quad, *picture);
  }
};

}  // namespace

CameraFeed::CameraFeed() = default;
CameraFeed::~CameraFeed() = default;

CameraFeed& CameraFeed::Instance() {
  static CameraFeed f;
  return f;
}

void CameraFeed::Reset() {
  source_.reset();
  recorder_.reset();
  current_.reset();
  frames_ = 0;
  FrameReady.Clear();
  hook_.Disconnect();
  tracking_.Disconnect();
  trackingEngine_ = nullptr;
  pending_ = false;
}

std::unique_ptr<CameraSource> CameraFeed::SetSource(std::unique_ptr<CameraSource> source) {
  return std::exchange(source_, std::move(source));
}

CameraSource& CameraFeed::Source() {
  if (!source_) source_ = std::make_unique<SimulatedCamera>();
  return *source_;
}

void CameraFeed::EnsureAttached() {
  world::World& w = world::World::Instance();
  w.EnsureAttached();
  if (engine::Engine::HasCurrent()) {
    engine::Engine& e = engine::Engine::Current();
    if (trackingEngine_ != &e || !tracking_.Connected()) {
      trackingEngine_ = &e;
      tracking_ = e.Phase(engine::FramePhase::Tracking).Connect([this] { Deliver(); });
    }
  }
  if (hook_.Connected()) return;
  // The world was reset (or never hooked): its listeners went with it.
  FrameReady.Clear();
  hook_ = w.FrameTick.Connect([this](float dt) { Tick(dt); });
}

void CameraFeed::EnsureSession() {
  if (current_) Source().EnsureSession(*current_);
}

std::shared_ptr<engine::CameraBackground> CameraFeed::Background() {
  return std::make_shared<FeedBackground>();
}

void CameraFeed::Tick(float dt) {
  ++frames_;
  current_ = Source().Next(frames_, dt);
  current_->index = frames_;
  current_->interval = dt;
  pending_ = true;
  // The world advanced by hand, outside an engine's frame: at once.
  if (!tracking_.Connected()) Deliver();
}

void CameraFeed::Deliver() {
  if (!pending_ || !current_) return;
  pending_ = false;
  FrameReady.Raise(*current_);
  // After everyone had the frame: the pose is the one they used (a session
  // one of them began included) and the picture is made at most once.
  if (recorder_) recorder_->Write(*current_);
}

void CameraFeed::RecordTo(const std::filesystem::path& folder) {
  recorder_ = std::make_unique<CameraRecorder>(folder);
}

long long CameraFeed::FramesRecorded() const {
  return recorder_ ? recorder_->Written() : 0;
}

}  // namespace platform::camera
