/*
 * Runs the marker engine's start-up and turns camera frames into poses and statuses for the
 * registered image targets. Start-up counts down frames and then raises an event. Targets register
 * themselves on Awake, which also hooks TrackFrame to the camera feed; from then on each delivered
 * frame goes through the tracker, and its sightings move the targets' transforms and raise their
 * status changes. The tracker holds its own copy of the target list, so whatever alters the
 * targets, the database or the tracker clears trackerFed_, and the next tracked frame feeds it
 * again.
 */
#include "platform/services/marker_engine.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/camera/camera_feed.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/io/trace.hpp"
#include "platform/services/geometric_marker_tracker.hpp"

namespace platform {

MarkerEngine& MarkerEngine::Instance() {
  static MarkerEngine e;
  return e;
}

void MarkerEngine::Initialize() {
  // Counts each request, including those ignored because start-up is already running or done.
  ++initializeRequests_;
  if (state_ != InitState::NotInitialized) return;
  Trace::Action("marker-engine", "initialise");
  state_ = InitState::Initializing;
  framesLeft_ = initFrames_;
  // With no frames to wait for, or no engine to count them, start-up completes inside this call,
  // so handlers run before Initialize returns.
  if (framesLeft_ == 0 || !engine::Engine::HasCurrent()) {
    Complete();
    return;
  }
  // Frames are counted from the first input phase after the request: one
  // made later in a frame's phases (a tap routed just now) does not count
  // the rest of that frame.
  engine::Engine& e = engine::Engine::Current();
  counting_ = false;
  arm_ = e.PreUpdate.Connect([this] { counting_ = true; });
  tick_ = e.Phase(engine::FramePhase::Services).Connect([this] {
    if (counting_) Tick();
  });
}

void MarkerEngine::Tick() {
  if (state_ != InitState::Initializing) return;
  // With initFrames_ at 3, the third counted Services phase takes framesLeft_ to 0 and completes.
  if (--framesLeft_ <= 0) Complete();
}

void MarkerEngine::Complete() {
  tick_.Disconnect();
  arm_.Disconnect();
  // Set before the event is raised, so a handler that registers another one through
  // RegisterOnInitialized finds the engine ready and has it called at once.
  state_ = InitState::Initialized;
  Trace::Action("marker-engine", "initialised");
  initialized_.Raise();
}

// Also cancels a start-up still counting down, in which case the initialised event is not raised.
// Handlers stay connected and hear the next start-up.
void MarkerEngine::Deinitialize() {
  if (state_ == InitState::NotInitialized) return;
  tick_.Disconnect();
  arm_.Disconnect();
  state_ = InitState::NotInitialized;
  Trace::Action("marker-engine", "deinitialise");
}

// A late caller misses nothing: when the engine is already initialised, the handler runs before
// this returns. It stays connected too, so it runs again after a Deinitialize and a new
// Initialize.
engine::Connection MarkerEngine::RegisterOnInitialized(std::function<void()> handler, std::weak_ptr<const void> owner) {
  engine::Connection c = initialized_.Connect(handler, std::move(owner));
  if (state_ == InitState::Initialized) handler();
  return c;
}

void MarkerEngine::SetCameraEnabled(bool enabled) {
  if (cameraEnabled_ == enabled) return;
  cameraEnabled_ = enabled;
  Trace::Action("marker-engine", enabled ? "camera enabled" : "camera disabled");
}

bool MarkerEngine::SetFocusMode(FocusMode mode) {
  focus_ = mode;
  Trace::Action("marker-engine", "focus " + FocusModeName(mode));
  return true;
}

// Puts start-up, focus, camera and tracker state back to their defaults, but keeps the registered
// targets and the database. The camera feed is unhooked here and hooked again when a target is
// next added.
void MarkerEngine::Reset(int initFrames) {
  tick_.Disconnect();
  arm_.Disconnect();
  state_ = InitState::NotInitialized;
  focus_ = FocusMode::Normal;
  cameraEnabled_ = true;
  initFrames_ = initFrames < 0 ? 0 : initFrames;
  framesLeft_ = 0;
  initializeRequests_ = 0;
  initialized_.Clear();
  trackerRunning_ = true;
  trackerFed_ = false;
  // The default tracker is built anew with its fixed seed when next needed, so its noise sequence
  // starts over.
  tracker_.reset();
  feedTick_.Disconnect();
}

std::string MarkerEngine::FocusModeName(FocusMode m) {
  switch (m) {
    case FocusMode::Normal:
      return "normal";
    case FocusMode::TriggerAuto:
      return "trigger-autofocus";
    case FocusMode::ContinuousAuto:
      return "continuous-autofocus";
    case FocusMode::Infinity:
      return "infinity";
    case FocusMode::Macro:
      return "macro";
  }
  return "normal";
}

}  // namespace platform

// ---- Image tracking ----------------------------------------------------------

namespace platform {

const char* TrackingStatusName(TrackingStatus s) {
  switch (s) {
    case TrackingStatus::NoPose:
      return "no pose";
    case TrackingStatus::Limited:
      return "limited";
    case TrackingStatus::Detected:
      return "detected";
    case TrackingStatus::Tracked:
      return "tracked";
    case TrackingStatus::ExtendedTracked:
      return "extended tracked";
  }
  return "no pose";
}

ImageTarget::ImageTarget(std::string targetName) : name_(std::move(targetName)) {}

ImageTarget::~ImageTarget() {
  MarkerEngine::Instance().RemoveTarget(*this);
}

const MarkerTarget* ImageTarget::Target() const {
  return MarkerEngine::Instance().Database().Find(name_);
}

void ImageTarget::Awake() {
  MarkerEngine::Instance().AddTarget(*this);
}

// The destructor removes the target as well; whichever comes second finds nothing and returns.
void ImageTarget::OnDestroy() {
  MarkerEngine::Instance().RemoveTarget(*this);
}

std::string ImageTarget::Describe() const {
  std::string d =
      name_ + " status=" + std::to_string(static_cast<int>(status_)) + " (" + TrackingStatusName(status_) + ")";
  // The pose it was given, to the last bit: a replayed camera must give the
  // very same.
  if (status_ != TrackingStatus::NoPose)
    d += fmt::format(" at ({}, {}, {}) turned ({}, {}, {}, {})", lastPose_.position.x, lastPose_.position.y,
                     lastPose_.position.z, lastPose_.rotation.w, lastPose_.rotation.x, lastPose_.rotation.y,
                     lastPose_.rotation.z);
  return d;
}

// Adding the same object twice has no effect. A name unknown to the database is logged but still
// registered: FeedTracker leaves it out, and it can start tracking once SetDatabase supplies an
// entry.
void MarkerEngine::AddTarget(ImageTarget& t) {
  if (std::find(targets_.begin(), targets_.end(), &t) != targets_.end()) return;
  if (!database_.Find(t.TargetName()))
    engine::Log::Error("[MarkerEngine] no target \"" + t.TargetName() + "\" in the marker database");
  targets_.push_back(&t);
  trackerFed_ = false;
  EnsureHooked();
}

void MarkerEngine::RemoveTarget(ImageTarget& t) {
  auto it = std::find(targets_.begin(), targets_.end(), &t);
  if (it == targets_.end()) return;
  targets_.erase(it);
  trackerFed_ = false;
}

void MarkerEngine::EnsureHooked() {
  camera::CameraFeed& feed = camera::CameraFeed::Instance();
  feed.EnsureAttached();
  // A second connection would run TrackFrame twice for each camera frame.
  if (!feedTick_.Connected())
    feedTick_ = feed.FrameReady.Connect([this](const camera::CameraFrame& f) { TrackFrame(f); });
}

// Only sets the flag. The targets lose their status when the next camera frame reaches TrackFrame.
void MarkerEngine::StopImageTracker() {
  if (!trackerRunning_) return;
  trackerRunning_ = false;
  Trace::Action("marker-engine", "image tracker stopped");
}

void MarkerEngine::StartImageTracker() {
  if (trackerRunning_) return;
  trackerRunning_ = true;
  Trace::Action("marker-engine", "image tracker started");
}

void MarkerEngine::SetDatabase(MarkerDatabase db) {
  database_ = std::move(db);
  trackerFed_ = false;
}

void MarkerEngine::SetTracker(std::unique_ptr<MarkerTracker> t) {
  tracker_ = std::move(t);
  trackerFed_ = false;
}

MarkerTracker& MarkerEngine::Tracker() {
  if (!tracker_) tracker_ = std::make_unique<GeometricMarkerTracker>();
  return *tracker_;
}

TrackingStatus MarkerEngine::StatusOf(const std::string& targetName) const {
  for (const ImageTarget* t : targets_)
    if (t->TargetName() == targetName) return t->CurrentStatus();
  return TrackingStatus::NoPose;
}

void MarkerEngine::FeedTracker() {
  std::vector<MarkerTargetInfo> infos;
  for (const ImageTarget* t : targets_)
    if (const MarkerTarget* m = database_.Find(t->TargetName())) {
      bool seen = false;
      // Several ImageTargets may share one name. The tracker gets that print once, and TrackFrame
      // gives its sighting to each of them.
      for (const auto& i : infos) seen |= i.name == m->name;
      if (!seen) infos.push_back({m->name, m->width, m->height, m->tag, m->imagePath});
    }
  Tracker().SetTargets(std::move(infos));
  trackerFed_ = true;
}

void MarkerEngine::SetStatus(ImageTarget& t, TrackingStatus s) {
  if (t.status_ == s) return;
  const TrackingStatus previous = t.status_;
  // Stored before the event is raised, so handlers that read the target see the new status.
  t.status_ = s;
  Trace::Action("marker-engine", t.TargetName() + ": " + TrackingStatusName(previous) + " -> " + TrackingStatusName(s));
  engine::Ref<ImageTarget> alive = &t;
  t.StatusChanged.Raise(previous, s);
  (void)alive;
}

void MarkerEngine::TrackFrame(const CameraFrame& frame) {
  // Copy: handlers may create or destroy targets.
  std::vector<engine::Ref<ImageTarget>> live;
  // The references are checked with Get() before each use, because a status handler may destroy a
  // target that comes later in the list.
  for (ImageTarget* t : targets_) live.emplace_back(t);
  const bool running = IsInitialized() && trackerRunning_ && cameraEnabled_;
  if (!running) {
    for (auto& r : live)
      if (ImageTarget* t = r.Get()) {
        // Forgets the last full view, so after a pause a target cannot go straight to
        // ExtendedTracked; it must be seen fully again.
        t->everTracked_ = false;
        SetStatus(*t, TrackingStatus::NoPose);
      }
    return;
  }
  if (live.empty()) return;
  // Poses are kept in the tracking session: one begins now when none runs.
  camera::CameraFeed::Instance().EnsureSession();
  if (!trackerFed_) FeedTracker();
  const std::vector<MarkerSighting> seen = Tracker().Track(frame);
  const world::Pose phone = frame.pose;
  for (auto& r : live) {
    ImageTarget* t = r.Get();
    // Inactive targets are skipped entirely and keep their last status and pose.
    if (!t || !t->gameObject().ActiveInHierarchy()) continue;
    const MarkerSighting* s = nullptr;
    for (const auto& e : seen)
      if (e.target == t->TargetName()) s = &e;
    // A full view gives Tracked and a new pose. After one, anything less, a partial view included,
    // gives ExtendedTracked at the stored pose. Before one, a partial view gives Limited with its
    // own pose. So Partial, Full, Partial, none reads Limited, Tracked, ExtendedTracked,
    // ExtendedTracked.
    TrackingStatus next = TrackingStatus::NoPose;
    if (s && s->quality == SightingQuality::Full) {
      next = TrackingStatus::Tracked;
      t->everTracked_ = true;
      // Takes the sighting from the camera's frame into the session's: an unrotated phone at (0,
      // 1, 0) that sees a print at (0, 0, 2) places it at (0, 1, 2).
      t->lastPose_ = phone * s->inCamera;
    } else if (t->everTracked_) {
      // Held where it was last seen while the phone moves on.
      next = TrackingStatus::ExtendedTracked;
    } else if (s) {
      next = TrackingStatus::Limited;
      t->lastPose_ = phone * s->inCamera;
    }
    // The transform moves before SetStatus raises its event, so handlers find the target already
    // in its new place. With no pose it stays where it was.
    if (next != TrackingStatus::NoPose)
      t->transform().SetPositionAndRotation(t->lastPose_.position, t->lastPose_.rotation);
    SetStatus(*t, next);
  }
}

}  // namespace platform
