#pragma once
// Helpers for tests that draw with the GL backend. Without a GL context such
// a test fails, naming why; it never passes without having drawn.
#include <gtest/gtest.h>

#include <functional>

#include "platform/render/gl_backend.hpp"
#include "platform/render/graphics.hpp"

namespace engine {

inline void UseHeadlessGl() {
  try {
    Graphics::SetBackend(CreateHeadlessGlBackend());
  } catch (const GlUnavailable& e) {
    FAIL() << "no GL context for a drawing test: " << e.what();
  }
}

// Centre of the pixels that `ink` accepts; (-1, -1) when there are none.
// Pixel (x, y) counts at its centre (x + 0.5, y + 0.5).
inline Vec2 InkCentroid(const Texture& t, const std::function<bool(Color32)>& ink) {
  double sx = 0, sy = 0;
  long n = 0;
  for (int y = 0; y < t.Height(); ++y)
    for (int x = 0; x < t.Width(); ++x)
      if (ink(t.GetPixel32(x, y))) {
        sx += x + 0.5;
        sy += y + 0.5;
        ++n;
      }
  if (n == 0) return {-1, -1};
  return {static_cast<float>(sx / static_cast<double>(n)), static_cast<float>(sy / static_cast<double>(n))};
}

}  // namespace engine
