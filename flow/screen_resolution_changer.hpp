#pragma once
#include <string>

#include "platform/engine/object.hpp"
#include "platform/ui/canvas_scaler.hpp"

namespace norvane {

// Picks the canvas scaler's width-or-height match from the screen's aspect
// ratio, once, when first activated.
class ScreenResolutionChanger : public engine::Component {
 public:
  engine::Ref<engine::CanvasScaler> canvasScaler;
  // 1 at an aspect of at least 1.6, 0 at most 1.35, 0.5 between.
  static float MatchFor(float width, float height);
  void Start() override;
  std::string TypeName() const override { return "ScreenResolutionChanger"; }
};

// Marks the safe area of the screen; it has no behaviour.
class SafeArea : public engine::Component {
 public:
  std::string TypeName() const override { return "SafeArea"; }
};

}  // namespace norvane
