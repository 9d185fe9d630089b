#pragma once
// Animation curves: keyframes with in and out tangents, evaluated as cubic
// Hermite segments between keys and clamped to the end keys outside them.
#include <vector>

namespace engine {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;
  float outTangent = 0;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keys);
  // A straight line from (t0, v0) to (t1, v1).
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  // Flat tangents at both ends: starts and ends slowly.
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
  static AnimationCurve Constant(float t0, float t1, float v);

  // An empty curve evaluates to 0; a one-key curve to that key's value.
  float Evaluate(float time) const;
  const std::vector<Keyframe>& Keys() const { return keys_; }
  void AddKey(Keyframe k);

 private:
  std::vector<Keyframe> keys_;  // sorted by time
};

}  // namespace engine
