#pragma once
// A person walking the simulated phone through the room (the desktop's
// window and the live page): held keys move it at 1 m/s along its heading,
// sideways, up and down, and turn it at 60 degrees a second.
namespace norvane::app {

struct WalkKeys {
  bool forward = false, back = false, left = false, right = false, up = false, down = false;
  bool turnLeft = false, turnRight = false, lookUp = false, lookDown = false;
  bool Any() const { return forward || back || left || right || up || down || turnLeft || turnRight || lookUp || lookDown; }
};

// Moves the world's phone for `dt` seconds of the keys held.
void WalkPhone(const WalkKeys& keys, float dt);

}  // namespace norvane::app
