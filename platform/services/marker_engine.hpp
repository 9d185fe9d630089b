#pragma once
// The marker engine (image-target tracking), simulated: initialisation takes
// a configurable number of engine frames, counted on the running engine's
// services phase, after which the engine-initialised handlers run. The
// engine's camera component is reduced to its enabled flag and focus mode.
// Main thread only. Actions appear on the platform trace as
// "marker-engine ...".
//
// Image targets: an ImageTarget component names a target of the database.
// While the engine is initialised, its camera enabled and its image tracker
// running, every frame gives each live target a status from what the camera
// sees (through a MarkerTracker), calls the target's handlers on every
// change, and poses the target's object in session coordinates while it has
// a pose. This runs on each frame of the camera feed: on the main thread,
// during the frame, before the per-frame updates.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/camera/marker_tracker.hpp"
#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"
#include "platform/services/marker_database.hpp"

namespace platform {

// A target's tracking status, as the engine delivers it.
enum class TrackingStatus : int {
  NoPose = 0,
  Limited = 1,
  Detected = 2,
  Tracked = 3,
  ExtendedTracked = 4,
};
const char* TrackingStatusName(TrackingStatus s);  // "no pose", "limited", ...

// Implemented by components that react to a target's status.
class TrackableEventHandler {
 public:
  virtual ~TrackableEventHandler() = default;
  virtual void OnTrackableStateChanged(TrackingStatus previousStatus, TrackingStatus newStatus) = 0;
};

// The marker engine's trackable: one printed image of the database. Its
// object follows the print's pose (session coordinates) while the status is
// anything but no pose; with no pose the object stays where it was.
class ImageTarget : public engine::Component {
 public:
  explicit ImageTarget(std::string targetName);
  ~ImageTarget() override;

  const std::string& TargetName() const { return name_; }
  TrackingStatus CurrentStatus() const { return status_; }
  // The database entry, or none when the database has no such target.
  const MarkerTarget* Target() const;

  // Raised with (previous, new) on every change of status.
  engine::Event<TrackingStatus, TrackingStatus> StatusChanged;
  // Registers a handler component; the registration ends with the handler's
  // life or through the returned connection. Handlers run in registration
  // order.
  template <class H>
  engine::Connection RegisterTrackableEventHandler(H& handler) {
    static_assert(std::is_base_of_v<engine::Component, H> && std::is_base_of_v<TrackableEventHandler, H>);
    H* h = &handler;
    return StatusChanged.Connect(
        [h](TrackingStatus previous, TrackingStatus next) { h->OnTrackableStateChanged(previous, next); },
        handler.LifeToken());
  }

  void Awake() override;
  void OnDestroy() override;
  std::string TypeName() const override { return "ImageTarget"; }
  std::string Describe() const override;

 private:
  friend class MarkerEngine;
  std::string name_;
  TrackingStatus status_ = TrackingStatus::NoPose;
  bool everTracked_ = false;  // since the tracker last started: extended tracking can hold it
  world::Pose lastPose_;      // session coordinates
};

class MarkerEngine {
 public:
  enum class InitState { NotInitialized, Initializing, Initialized };
  enum class FocusMode { Normal, TriggerAuto, ContinuousAuto, Infinity, Macro };

  static MarkerEngine& Instance();

  InitState State() const { return state_; }
  bool IsInitialized() const { return state_ == InitState::Initialized; }
  // Starts initialisation; does nothing while initialising or initialised.
  // Completes `InitFrames()` frames later (at once when that is 0 or when no
  // engine is running).
  void Initialize();
  void Deinitialize();

  // Registers a handler for the engine-initialised moment, bound to `owner`
  // (a component's life token) when given. Registered after the moment, the
  // handler runs at once: a late registration must not miss it.
  engine::Connection RegisterOnInitialized(std::function<void()> handler, std::weak_ptr<const void> owner = {});

  // The camera component's enabled flag.
  bool CameraEnabled() const { return cameraEnabled_; }
  void SetCameraEnabled(bool enabled);
  FocusMode CameraFocusMode() const { return focus_; }
  bool SetFocusMode(FocusMode mode);

  int InitFrames() const { return initFrames_; }
  void SetInitFrames(int frames) { initFrames_ = frames < 0 ? 0 : frames; }
  int InitializeRequests() const { return initializeRequests_; }

  // Back to the launch state (not initialised, camera enabled, no handlers).
  void Reset(int initFrames = 3);

  static std::string FocusModeName(FocusMode m);

  // ---- Image tracking ------------------------------------------------------
  // The image tracker starts with the engine; stopping it takes every target
  // to no pose at the next frame and forgets their extended tracking.
  void StopImageTracker();
  void StartImageTracker();
  bool ImageTrackerRunning() const { return trackerRunning_; }

  // The target database (empty until set; Boot loads it).
  void SetDatabase(MarkerDatabase db);
  const MarkerDatabase& Database() const { return database_; }
  // The tracker that sees the targets; by default the geometric one, which
  // computes what the camera sees from the room.
  void SetTracker(std::unique_ptr<MarkerTracker> t);
  MarkerTracker& Tracker();

  // Live image targets, in the order they came alive.
  const std::vector<ImageTarget*>& Targets() const { return targets_; }
  // The status of the first live target of that name (no pose when none).
  TrackingStatus StatusOf(const std::string& targetName) const;

  // One tracking frame (the camera feed calls it with each frame).
  void TrackFrame(const camera::CameraFrame& frame);

 private:
  friend class ImageTarget;
  void Tick();
  void Complete();
  void AddTarget(ImageTarget& t);
  void RemoveTarget(ImageTarget& t);
  void SetStatus(ImageTarget& t, TrackingStatus s);
  void EnsureHooked();
  void FeedTracker();

  bool trackerRunning_ = true;
  MarkerDatabase database_;
  std::unique_ptr<MarkerTracker> tracker_;
  bool trackerFed_ = false;
  std::vector<ImageTarget*> targets_;
  engine::ScopedConnection feedTick_;

  InitState state_ = InitState::NotInitialized;
  FocusMode focus_ = FocusMode::Normal;
  bool cameraEnabled_ = true;
  int initFrames_ = 3;
  int framesLeft_ = 0;
  bool counting_ = false;  // an input phase began since initialisation was asked
  engine::ScopedConnection arm_;
  int initializeRequests_ = 0;
  engine::Event<> initialized_;
  engine::ScopedConnection tick_;
};

}  // namespace platform
