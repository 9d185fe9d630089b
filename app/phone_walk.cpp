/*
 * Turns the held keys into one step of the simulated phone: it reads the pose and look-at point,
 * moves the position, turns the view direction and hands both back to the world.
 */
#include "app/phone_walk.hpp"

#include <algorithm>

#include "platform/world/world.hpp"

namespace norvane::app {

void WalkPhone(const WalkKeys& k, float dt) {
  if (!k.Any()) return;
  platform::world::World& w = platform::world::World::Instance();
  const platform::world::Pose& p = w.PhonePose();
  engine::Vec3 fwd = w.PhoneLookAt() - p.position;
  // The floor avoids dividing by zero when the look-at point meets the position.
  const float dist = std::max(0.1f, glm::length(fwd));
  fwd /= dist;
  // Looking straight up or down leaves no horizontal heading, so +z stands in.
  const engine::Vec3 flat = glm::length(engine::Vec3(fwd.x, 0, fwd.z)) > 1e-4f
                                ? glm::normalize(engine::Vec3(fwd.x, 0, fwd.z))
                                : engine::Vec3(0, 0, 1);
  const engine::Vec3 right(flat.z, 0, -flat.x);
  engine::Vec3 move(0);
  if (k.forward) move += flat;
  if (k.back) move -= flat;
  if (k.right) move += right;
  if (k.left) move -= right;
  if (k.up) move.y += 1;
  if (k.down) move.y -= 1;
  const float yaw = (k.turnRight ? 1.0f : 0.0f) - (k.turnLeft ? 1.0f : 0.0f);
  const float pitch = (k.lookUp ? 1.0f : 0.0f) - (k.lookDown ? 1.0f : 0.0f);
  const engine::Vec3 pos = p.position + move * dt;
  // Pitch is applied before yaw; its sign is negative because a positive turn about right tips the
  // view down.
  const engine::Quat turn = glm::angleAxis(glm::radians(60.0f * dt * yaw), engine::Vec3(0, 1, 0)) *
                            glm::angleAxis(glm::radians(-60.0f * dt * pitch), right);
  w.MovePhone(pos, pos + (turn * fwd) * dist);
}

}  // namespace norvane::app
