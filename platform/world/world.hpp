#pragma once
// The simulated world around the phone: the room, the phone's camera moving
// through it, and the tracking session whose origin the application's
// coordinates are measured from.
//
// Coordinates: "room" coordinates are the room file's (origin on the floor
// at the room's centre). The application never sees them: a tracking session
// starts where the phone was at that moment, gravity-aligned (its y axis is
// the room's vertical, its forward axis the phone's heading projected on the
// floor), and every pose the AR camera, image targets and surfaces report is
// in session coordinates, as on a phone.
//
// The world advances once per frame in the engine's camera phase, after
// input and routing: the phone moves, then FrameTick is raised (the camera
// feed makes the frame from it and hands it to the trackers in the
// tracking phase, on the main thread, before the per-frame updates).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/event.hpp"
#include "platform/engine/math.hpp"
#include "platform/world/room.hpp"

namespace engine {
class Engine;
}

namespace platform::world {

struct Pose {
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
  Vec3 Forward() const { return rotation * Vec3(0, 0, 1); }
  Vec3 Up() const { return rotation * Vec3(0, 1, 0); }
  // This pose applied to a pose given relative to it.
  Pose operator*(const Pose& local) const { return {position + rotation * local.position, rotation * local.rotation}; }
  Pose Inverse() const;
  Vec3 TransformPoint(Vec3 p) const { return position + rotation * p; }
  Vec3 InverseTransformPoint(Vec3 p) const;
};

// The phone camera's lens and image, portrait: the horizontal field of view
// spans the image width.
struct Lens {
  float hfov = 53.1f;  // degrees
  int width = 1440;
  int height = 1920;
  float Aspect() const { return static_cast<float>(width) / static_cast<float>(height); }
  float VerticalFov() const;  // degrees
  float FocalPixels() const;  // focal length in image pixels
};

class World {
 public:
  static World& Instance();

  // Back to the launch state: the given room (an empty room when none), the
  // phone at the room's start pose, no session, no tremor.
  void Reset(Room room = {});
  const Room& GetRoom() const { return room_; }
  // Raised by every change of the room: what is drawn of it is made again
  // when this differs from what it was made from.
  std::uint64_t RoomVersion() const { return roomVersion_; }

  // Places or replaces the marker with the same image.
  void PlaceMarker(const MarkerPlacement& m);
  bool RemoveMarker(const std::string& image);

  // ---- The phone -----------------------------------------------------------
  const Lens& GetLens() const { return lens_; }
  void SetLens(const Lens& l) { lens_ = l; }
  // Puts the phone at `position` looking at `lookAt` (room coordinates), at
  // once (seconds <= 0) or in a smooth move over `seconds` of game time.
  void MovePhone(Vec3 position, Vec3 lookAt, double seconds = 0);
  bool PhoneMoving() const { return moveLeft_ > 0; }
  // Hand tremor: a small seeded wobble of the held phone; amplitude in
  // metres (0: a phone on a tripod). Rotation wobbles with it.
  void SetTremor(float amplitudeMetres, std::uint64_t seed = 1);
  float Tremor() const { return tremor_; }
  // The camera's pose in room coordinates (tremor included) and its motion
  // over the last frame.
  const Pose& PhonePose() const { return phone_; }
  Vec3 PhoneLookAt() const { return lookAt_; }
  float PhoneSpeed() const { return speed_; }                // metres per second
  float PhoneAngularSpeed() const { return angularSpeed_; }  // radians per second

  // ---- The tracking session ------------------------------------------------
  // Begins a new session at the phone's current pose (gravity-aligned).
  // Sessions begun again within one frame keep the first origin.
  void BeginSession();
  // The session, begun now when there is none yet.
  void EnsureSession();
  bool HasSession() const { return sessionId_ != 0; }
  std::uint64_t SessionId() const { return sessionId_; }  // 0: none; grows by one per session
  const Pose& SessionOrigin() const { return origin_; }   // in room coordinates
  Pose RoomToSession(const Pose& p) const { return origin_.Inverse() * p; }
  Pose SessionToRoom(const Pose& p) const { return origin_ * p; }
  Vec3 RoomToSession(Vec3 p) const { return origin_.InverseTransformPoint(p); }
  Vec3 SessionToRoom(Vec3 p) const { return origin_.TransformPoint(p); }
  Pose PhoneInSession() const { return RoomToSession(phone_); }

  // ---- Frames --------------------------------------------------------------
  // Hooks the world to the running engine's camera phase (again when the
  // running engine changed). Trackers call it when they come alive.
  void EnsureAttached();
  void Attach(engine::Engine& e);
  // Raised once per frame after the phone moved, with the frame's game time
  // step. Trackers subscribe.
  engine::Event<float> FrameTick;
  // One frame of the world, as the engine hook runs it.
  void Advance(float dt);
  double Time() const { return time_; }

 private:
  void UpdatePhonePose(float dt);

  Room room_;
  std::uint64_t roomVersion_ = 1;
  Lens lens_;
  Pose phone_;
  Pose lastFrame_;                      // the pose at the previous frame
  Vec3 position_{0}, lookAt_{0, 0, 1};  // the held pose without tremor
  Vec3 fromPosition_{0}, fromLookAt_{0}, toPosition_{0}, toLookAt_{0};
  double moveTotal_ = 0, moveLeft_ = 0;
  float tremor_ = 0;
  std::uint64_t tremorSeed_ = 1;
  float tremorPhase_[6] = {};
  float speed_ = 0, angularSpeed_ = 0;
  double time_ = 0;
  Pose origin_;
  std::uint64_t sessionId_ = 0;
  long long sessionFrame_ = -1;
  long long frame_ = 0;
  engine::Engine* attached_ = nullptr;
  engine::ScopedConnection hook_;
};

}  // namespace platform::world
