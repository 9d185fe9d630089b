#pragma once
// The phone's camera as the platform delivers it: one frame per tick of the
// world (after the phone moved), from a source behind one interface: the
// simulated room, or a recorded sequence played back. Everything that needs
// the camera listens to FrameReady and reads the frame it is given.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/camera/camera_frame.hpp"
#include "platform/engine/event.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/room_image.hpp"

namespace platform::camera {

class CameraRecorder;

class CameraSource {
 public:
  virtual ~CameraSource() = default;
  virtual std::string Name() const = 0;
  // The lens the frames come through (before the first frame too).
  virtual world::Lens Lens() const = 0;
  // The frame of this tick: `index` counts the feed's ticks from 1, `dt` is
  // the game time since the last one. Index and interval are filled in by
  // the feed.
  virtual CameraFrame Next(long long index, float dt) = 0;
  // Begins a tracking session when none runs yet and puts the frame's pose
  // in it (a source whose poses always are in a session does nothing).
  virtual void EnsureSession(CameraFrame& /*frame*/) {}
  // An anchor at `pose` in the tracking session, kept where the platform's
  // own AR holds it to the real world; the frames list it by its id once it
  // is made. 0: this source keeps no anchors.
  virtual std::uint64_t AddAnchor(const world::Pose& /*pose*/) { return 0; }
  // Lets an anchor go; an id it does not keep is ignored.
  virtual void RemoveAnchor(std::uint64_t /*id*/) {}
  // The lens of the phone's own AR session while one runs (its projection
  // across its viewport), none once it ends: a camera that films through
  // the same lens (a browser's getUserMedia beside its AR session) takes it.
  virtual void UseSessionLens(std::optional<world::Lens> /*sessionLens*/) {}
};

// The simulated room: the world's phone through its lens. The picture is the
// world's room drawn from the phone's pose at `imageWidth` across (the
// lens's aspect), once a frame when it is first asked for.
class SimulatedCamera final : public CameraSource {
 public:
  explicit SimulatedCamera(int imageWidth = kImageWidth);
  ~SimulatedCamera() override;
  std::string Name() const override { return "simulated"; }
  world::Lens Lens() const override;
  CameraFrame Next(long long index, float dt) override;
  void EnsureSession(CameraFrame& frame) override;

  // 720 across: what the pixel tracker searches (a print 2 m away about
  // 50 px across) and enough for the AR background's crop.
  static constexpr int kImageWidth = 720;
  // Pictures drawn so far.
  std::uint64_t RoomDraws() const;

  struct Sensor;  // what draws the pictures, shared with the frames' images

 private:
  std::shared_ptr<Sensor> sensor_;
};

class CameraFeed {
 public:
  static CameraFeed& Instance();

  // Back to the launch state: the simulated room, no frame, no listeners.
  void Reset();
  // Returns the source before (none when there was none yet).
  std::unique_ptr<CameraSource> SetSource(std::unique_ptr<CameraSource> source);
  CameraSource& Source();

  // Hooks the feed to the world's frame (again after the world was reset,
  // which also drops the feed's listeners) and to the running engine's
  // tracking phase. Consumers call it when they come alive.
  void EnsureAttached();
  // Raised once per tick with the frame of the tick: in the engine's
  // tracking phase, or at once when the world is advanced by hand.
  engine::Event<const CameraFrame&> FrameReady;
  // The frame of the last tick; none before the first.
  const CameraFrame* Current() const { return current_ ? &*current_ : nullptr; }
  long long Frames() const { return frames_; }
  // Begins a tracking session now when the current frame has none.
  void EnsureSession();

  // The AR background: the crop of the current frame's picture that the
  // camera's view shows.
  std::shared_ptr<engine::CameraBackground> Background();

  // Writes every later frame, its picture included, to a recording in
  // `folder` (see camera_recording.hpp); throws std::runtime_error naming
  // the folder when it cannot be made.
  void RecordTo(const std::filesystem::path& folder);
  long long FramesRecorded() const;

  // One tick (the world's frame hook calls it): makes the frame.
  void Tick(float dt);
  // Hands the frame made this tick to the listeners (the tracking phase).
  void Deliver();

  CameraFeed();
  ~CameraFeed();

 private:
  std::unique_ptr<CameraSource> source_;
  std::unique_ptr<CameraRecorder> recorder_;
  std::optional<CameraFrame> current_;
  long long frames_ = 0;
  bool pending_ = false;
  engine::ScopedConnection hook_;
  engine::ScopedConnection tracking_;
  const void* trackingEngine_ = nullptr;
};

}  // namespace platform::camera
