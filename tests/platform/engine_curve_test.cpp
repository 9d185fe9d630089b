#include <gtest/gtest.h>

#include "platform/engine/curve.hpp"

using namespace engine;

TEST(CurveTest, PresetsAndClamping) {
  struct Case {
    AnimationCurve curve;
    float t, expected;
  };
  const Case cases[] = {
      {AnimationCurve::Linear(0, 0, 1, 1), 0.25f, 0.25f},
      {AnimationCurve::Linear(0, 0, 1, 1), -1.0f, 0.0f},  // clamped before the first key
      {AnimationCurve::Linear(0, 0, 1, 1), 2.0f, 1.0f},   // and after the last
      {AnimationCurve::Linear(0, 2, 2, 0), 1.0f, 1.0f},
      {AnimationCurve::EaseInOut(0, 0, 1, 1), 0.5f, 0.5f},
      {AnimationCurve::EaseInOut(0, 0, 1, 1), 0.25f, 0.15625f},  // slow start: 3t^2 - 2t^3
      {AnimationCurve({{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}}), 0.75f, 0.5f},
      {AnimationCurve({{0, 3, 0, 0}}), 10.0f, 3.0f},
      {AnimationCurve(), 0.5f, 0.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.t), c.expected, 1e-5f) << "t=" << c.t;
}

TEST(CurveTest, EaseInOutNeverOvershootsAndRises) {
  AnimationCurve c = AnimationCurve::EaseInOut(0, 0, 1, 1);
  float prev = 0;
  for (int i = 0; i <= 100; ++i) {
    float v = c.Evaluate(static_cast<float>(i) / 100.0f);
    EXPECT_GE(v, prev - 1e-6f);
    EXPECT_LE(v, 1.0f + 1e-6f);
    prev = v;
  }
}

TEST(CurveTest, TangentsShapeTheSegment) {
  // Steep out tangent overshoots inside the segment: the curve does not clamp
  // between keys (callers clamp factors themselves).
  AnimationCurve c({{0, 0, 0, 8}, {1, 1, 0, 0}});
  EXPECT_GT(c.Evaluate(0.3f), 0.6f);
  EXPECT_TRUE(c.Evaluate(0.5f) > 1.0f);
}
