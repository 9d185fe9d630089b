/*
 * Sets the canvas scaler's match from the screen size at start.
 */
#include "flow/screen_resolution_changer.hpp"

#include "platform/engine/screen.hpp"

namespace norvane {

float ScreenResolutionChanger::MatchFor(float width, float height) {
  // Zero height gives aspect 0 and so match 0; 1920 by 1080 gives about 1.78 and match 1.
  const float aspect = height != 0.0f ? width / height : 0.0f;
  if (aspect >= 1.6f) return 1.0f;
  if (aspect <= 1.35f) return 0.0f;
  return 0.5f;
}

void ScreenResolutionChanger::Start() {
  if (auto* s = canvasScaler.Get())
    s->matchWidthOrHeight =
        MatchFor(static_cast<float>(engine::Screen::Width()), static_cast<float>(engine::Screen::Height()));
}

}  // namespace norvane
