/*
 * Moves the simulated phone through the room and keeps the origin of its tracking session. The
 * engine's camera phase calls Advance through the hook made by Attach; it steps a running move,
 * lets UpdatePhonePose add tremor and measure speed, and then raises FrameTick, so subscribers
 * find the new pose. A session takes its origin from the phone's pose when it begins, and the
 * conversions in the header measure from it.
 */
#include "platform/world/world.hpp"

#include <cmath>

#include "platform/engine/engine.hpp"
#include "platform/io/trace.hpp"

namespace platform::world {

// Undoing p -> position + rotation * p gives inv * p - inv * position, hence the rotated, negated
// position.
Pose Pose::Inverse() const {
  const Quat inv = glm::inverse(rotation);
  return {inv * -position, inv};
}

Vec3 Pose::InverseTransformPoint(Vec3 p) const {
  return glm::inverse(rotation) * (p - position);
}

float Lens::VerticalFov() const {
  // Fields of view scale by their tangents, not their angles: 53.1 degrees at aspect 0.75 gives
  // about 67.4, not 70.8.
  const float half = std::atan(std::tan(glm::radians(hfov) * 0.5f) / Aspect());
  return glm::degrees(2.0f * half);
}

float Lens::FocalPixels() const {
  return static_cast<float>(width) * 0.5f / std::tan(glm::radians(hfov) * 0.5f);
}

World& World::Instance() {
  static World w;
  return w;
}

namespace {

// A heading-only rotation: the phone's forward projected on the floor (its
// up when it looks straight down).
Quat GravityAligned(const Pose& p) {
  Vec3 f = p.Forward();
  f.y = 0;
  // Looking nearly straight up or down leaves no usable heading in the forward axis, so the up
  // axis supplies it.
  if (glm::length(f) < 1e-3f) {
    f = p.Up();
    f.y = 0;
  }
  if (glm::length(f) < 1e-6f) return Quat(1, 0, 0, 0);
  return engine::LookRotation(glm::normalize(f), Vec3(0, 1, 0));
}

Quat Aim(Vec3 from, Vec3 to) {
  Vec3 d = to - from;
  if (glm::length(d) < 1e-6f) return Quat(1, 0, 0, 0);
  return engine::LookRotation(glm::normalize(d), Vec3(0, 1, 0));
}

float Smooth(double t) {
  const double c = t < 0 ? 0 : (t > 1 ? 1 : t);
  return static_cast<float>(c * c * (3 - 2 * c));
}

}  // namespace

// Subscribers and the engine hook are dropped, so trackers must subscribe and call EnsureAttached
// again. The room version goes on counting, so anything drawn from the old room is seen to be out
// of date; the lens is kept.
void World::Reset(Room room) {
  room_ = std::move(room);
  ++roomVersion_;
  position_ = room_.camera.position;
  lookAt_ = room_.camera.lookAt;
  moveLeft_ = moveTotal_ = 0;
  tremor_ = 0;
  time_ = 0;
  speed_ = angularSpeed_ = 0;
  sessionId_ = 0;
  sessionFrame_ = -1;
  origin_ = {};
  phone_ = {position_, Aim(position_, lookAt_)};
  // Starts the speed measurement from the new pose, so the jump from the old one does not count as
  // motion.
  lastFrame_ = phone_;
  FrameTick.Clear();
  hook_.Disconnect();
  attached_ = nullptr;
}

void World::PlaceMarker(const MarkerPlacement& m) {
  ++roomVersion_;
  for (auto& e : room_.markers)
    if (e.image == m.image) {
      e = m;
      return;
    }
  room_.markers.push_back(m);
}

bool World::RemoveMarker(const std::string& image) {
  for (auto it = room_.markers.begin(); it != room_.markers.end(); ++it)
    if (it->image == image) {
      room_.markers.erase(it);
      ++roomVersion_;
      return true;
    }
  return false;
}

void World::MovePhone(Vec3 position, Vec3 lookAt, double seconds) {
  if (seconds <= 0) {
    position_ = position;
    lookAt_ = lookAt;
    moveLeft_ = moveTotal_ = 0;
    // A zero step refreshes the pose but leaves lastFrame_ alone, so the jump shows up in the
    // speed of the next frame.
    UpdatePhonePose(0);
    return;
  }
  // Starts from the held pose of this moment, so a call during a move carries on from where the
  // phone is.
  fromPosition_ = position_;
  fromLookAt_ = lookAt_;
  toPosition_ = position;
  toLookAt_ = lookAt;
  moveTotal_ = moveLeft_ = seconds;
}

void World::SetTremor(float amplitudeMetres, std::uint64_t seed) {
  tremor_ = amplitudeMetres < 0 ? 0 : amplitudeMetres;
  tremorSeed_ = seed;
  // The remainder divided by 1000 gives a phase from 0 to 6.282, just under one full turn in
  // radians.
  for (int i = 0; i < 6; ++i)
    tremorPhase_[i] = static_cast<float>(engine::Hash64(seed * 16 + static_cast<std::uint64_t>(i)) % 6283) / 1000.0f;
}

void World::UpdatePhonePose(float dt) {
  // Tremor is added to this copy and not to the held pose, so it cannot build up into drift.
  Pose p{position_, Aim(position_, lookAt_)};
  if (tremor_ > 0) {
    // Physiological tremor: a few incommensurate frequencies around 2-9 Hz.
    static constexpr float kFreq[6] = {2.3f, 3.7f, 5.1f, 6.7f, 8.3f, 9.1f};
    const float t = static_cast<float>(time_);
    auto wave = [&](int a, int b) {
      return 0.6f * std::sin(6.2831853f * kFreq[a] * t + tremorPhase_[a]) +
             0.4f * std::sin(6.2831853f * kFreq[b] * t + tremorPhase_[b]);
    };
    p.position += Vec3(wave(0, 3), wave(1, 4), wave(2, 5)) * tremor_;
    // About a third of a degree of wobble per millimetre.
    const float deg = tremor_ * 330.0f;
    p.rotation = p.rotation * engine::Euler(Vec3(wave(3, 1) * deg, wave(4, 2) * deg, wave(5, 0) * deg * 0.3f));
  }
  phone_ = p;
  // Motion is measured from frame to frame, whatever moved the phone between.
  if (dt > 0) {
    speed_ = glm::length(phone_.position - lastFrame_.position) / dt;
    angularSpeed_ = glm::radians(engine::Angle(phone_.rotation, lastFrame_.rotation)) / dt;
    lastFrame_ = phone_;
  }
}

void World::BeginSession() {
  // The first test lets a session begin when there is none, whatever the frame number.
  if (sessionId_ != 0 && sessionFrame_ == frame_) return;
  origin_ = {phone_.position, GravityAligned(phone_)};
  ++sessionId_;
  sessionFrame_ = frame_;
  Trace::Action("ar-session", "start");
}

void World::EnsureSession() {
  if (sessionId_ == 0) BeginSession();
}

void World::EnsureAttached() {
  if (!engine::Engine::HasCurrent()) return;
  engine::Engine& e = engine::Engine::Current();
  // The same engine with a live hook needs nothing; hooking again on each tracker's call is
  // avoided.
  if (attached_ == &e && hook_.Connected()) return;
  Attach(e);
}

void World::Attach(engine::Engine& e) {
  attached_ = &e;
  hook_ = e.Phase(engine::FramePhase::Camera).Connect([this, &e] { Advance(e.DeltaTime()); });
}

void World::Advance(float dt) {
  ++frame_;
  time_ += dt;
  if (moveLeft_ > 0) {
    moveLeft_ -= dt;
    // With 0.5 s left of a 2 s move the fraction is 0.75, eased to about 0.84. Time left below
    // zero counts as zero, so the last step lands on the target even when the frame overshoots.
    const float k = Smooth(1.0 - (moveLeft_ > 0 ? moveLeft_ : 0) / moveTotal_);
    position_ = glm::mix(fromPosition_, toPosition_, k);
    lookAt_ = glm::mix(fromLookAt_, toLookAt_, k);
    if (moveLeft_ <= 0) moveLeft_ = 0;
  }
  UpdatePhonePose(dt);
  FrameTick.Raise(dt);
}

}  // namespace platform::world
