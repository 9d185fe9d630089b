#pragma once
// Canvas scaler: sizes the root rectangle (the canvas) it sits on from the
// screen size, so layouts designed at a reference resolution fill any screen.
#include <string>

#include "platform/engine/object.hpp"

namespace engine {

class CanvasScaler : public Component {
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  Vec2 referenceResolution{800, 600};
  // 0: match the width, 1: match the height, between: a blend (clamped).
  float matchWidthOrHeight = 0;
  // Scale used in ConstantPixelSize mode.
  float scaleFactor = 1;

  // The scale for a screen of the given size. With ScaleWithScreenSize it is
  // 2^lerp(log2(w / refW), log2(h / refH), match): the average of the width
  // and height ratios taken in log space, so a screen twice as wide and half
  // as tall as the reference gives 1 at match 0.5.
  float ComputeScaleFactor(Vec2 screen) const;
  // Applies the factor for engine::Screen's size to this transform: canvas
  // size = screen / factor, canvas scale and local scale = factor.
  void Apply();
  float AppliedScaleFactor() const { return applied_; }

  void OnEnable() override { Apply(); }
  void Update() override { Apply(); }
  std::string TypeName() const override { return "CanvasScaler"; }

 private:
  float applied_ = 1;
};

}  // namespace engine
