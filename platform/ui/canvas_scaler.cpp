/*
 * Turns the screen size into one factor s and writes it to the transform, so a canvas of screen /
 * s units, scaled by s, covers the screen.
 */
#include "platform/ui/canvas_scaler.hpp"

#include <cmath>

#include "platform/engine/screen.hpp"

namespace engine {

float CanvasScaler::ComputeScaleFactor(Vec2 screen) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1.0f;
  if (screen.x <= 0 || screen.y <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
  const float m = Clamp01(matchWidthOrHeight);
  const float logW = std::log2(screen.x / referenceResolution.x);
  const float logH = std::log2(screen.y / referenceResolution.y);
  return std::pow(2.0f, logW + (logH - logW) * m);
}

void CanvasScaler::Apply() {
  Vec2 screen(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height()));
  float s = ComputeScaleFactor(screen);
  // Written as a negated comparison so that NaN fails it too; the division below then has a
  // finite, positive divisor.
  if (!(s > 0) || !std::isfinite(s)) s = 1.0f;
  applied_ = s;
  Transform& t = transform();
  t.SetCanvasSize(screen / s);
  t.SetCanvasScale(s);
  t.SetLocalScale(Vec3(s, s, s));
}

}  // namespace engine
