#pragma once
// Hint and indicator motions driven by game or frame time: a Lissajous hint,
// a spinning loader and a rocking phone model.
#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"

namespace norvane {

// Moves its panel rectangle on independent sine motions in x and y around
// Offset, after all per-frame updates.
class GuideAnimation : public engine::Component {
 public:
  float xRad = 0, yRad = 0;  // amplitudes, canvas units
  float xMlt = 0, yMlt = 0;  // angular frequencies, radians per second
  engine::Vec2 Offset{0};
  float Speed = 1;

  void Start() override { rt = &transform(); }
  void LateUpdate() override;
  std::string TypeName() const override { return "GuideAnimation"; }

 private:
  engine::Transform* rt = nullptr;
};

// Spins its transform about its local z axis; a negative Speed spins the
// other way.
class Loader : public engine::Component {
 public:
  float Speed = 0;  // degrees per second

  void Update() override;
  std::string TypeName() const override { return "Loader"; }
};

// Rocks its transform: x takes YLimits with the cosine, y takes XLimits and z
// ZLimits with the sine, so at game time 0 (or speed 0) the pose is
// (YLimits, 0, 0).
class PhoneRotator : public engine::Component {
 public:
  float XLimits = 0, YLimits = 0, ZLimits = 0;  // degrees
  float speed = 0;                              // radians per second

  void Update() override;
  std::string TypeName() const override { return "PhoneRotator"; }
};

}  // namespace norvane
