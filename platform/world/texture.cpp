/*
 * Computes the brightness patterns of the room's materials and paints them into textures.
 * MakeMaterialTexture samples PatternAt once per pixel and tints the result, while the patterns
 * draw their irregularity from Noise and Hash. Hash wraps its lattice coordinates and the waves
 * and stripes run a whole number of times per repeat, which is what lets opposite edges meet.
 */
#include "platform/world/texture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform::world {

namespace {

// The double modulo also wraps negative coordinates: -1 with period 4 becomes 3. The low 16 bits
// then give a value from 0 to 1, the same on each run.
float Hash(int x, int y, int period) {
  x = ((x % period) + period) % period;
  y = ((y % period) + period) % period;
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xFFFFu) / 65535.0f;
}

// Smooth value noise on a lattice of `period` cells per repeat, tileable.
float Noise(float u, float v, int period) {
  const float x = u * static_cast<float>(period), y = v * static_cast<float>(period);
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  // This easing has zero slope at both ends, so no creases show along the lattice lines.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  const float a = Hash(x0, y0, period), b = Hash(x0 + 1, y0, period);
  const float c = Hash(x0, y0 + 1, period), d = Hash(x0 + 1, y0 + 1, period);
  // Blends along x on the two lattice rows, then between the rows along y.
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

float Frac(float x) {
  return x - std::floor(x);
}

}  // namespace

float PatternAt(const std::string& p, float u, float v) {
  constexpr float kPi2 = 6.2831853f;
  if (p == "paint") return 0.98f + 0.04f * Noise(u, v, 32);
  if (p == "carpet") return 0.8f + 0.3f * Noise(u, v, 128) + 0.1f * Noise(u, v, 16);
  if (p == "fabric") {
    // 48 full waves per repeat, so the threads end in the phase they began with.
    const float warp = 0.5f + 0.5f * std::sin(u * kPi2 * 48), weft = 0.5f + 0.5f * std::sin(v * kPi2 * 48);
    return 0.85f + 0.12f * (warp * weft) + 0.08f * Noise(u, v, 64);
  }
  if (p == "wood") {
    // Four planks across, staggered seams along them, grain rings.
    const float plank = std::floor(u * 4);
    // The hash shifts each plank's seam by its own amount, so the seams do not line up across
    // planks.
    const float along = Frac(v + Hash(static_cast<int>(plank), 7, 4) * 0.7f);
    const float seam = (Frac(u * 4) < 0.02f || along < 0.01f) ? 0.55f : 1.0f;
    // Twelve straight waves across the repeat, bent by noise that shifts the phase by up to nine
    // turns.
    const float grain = 0.5f + 0.5f * std::sin((u * 4 + 3 * Noise(u, v, 8)) * kPi2 * 3);
    return seam * (0.82f + 0.16f * grain + 0.08f * Noise(u, v, 16) + 0.06f * Hash(static_cast<int>(plank), 3, 4));
  }
  if (p == "wallpaper") {
    // A diamond lattice with a small motif in each diamond.
    const float a = Frac(u * 4 + v * 4), b = Frac(u * 4 - v * 4);
    // The two diagonal coordinates a and b each darken the first 4 percent of their period, which
    // crosses into diamonds.
    const float line = (a < 0.04f || b < 0.04f) ? 0.8f : 1.0f;
    const float dx = a - 0.5f, dy = b - 0.5f;
    const float motif = dx * dx + dy * dy < 0.02f ? 0.85f : 1.0f;
    return line * motif * (0.96f + 0.06f * Noise(u, v, 64));
  }
  if (p == "tiles") {
    // Four by four tiles with grout, each tile a touch different.
    const float tu = Frac(u * 4), tv = Frac(v * 4);
    // Grout lies along the low edges of a tile, where the neighbouring tile ends, and returns
    // early so it stays an even grey.
    if (tu < 0.03f || tv < 0.03f) return 0.7f;
    const int ix = static_cast<int>(u * 4), iy = static_cast<int>(v * 4);
    return 0.95f + 0.05f * Hash(ix, iy, 4) + 0.03f * Noise(u, v, 32);
  }
  return 1.0f;  // plain
}

std::shared_ptr<engine::Texture2D> MakeMaterialTexture(const Material& m, int size) {
  size = std::clamp(size, 1, 4096);
  auto t = std::make_shared<engine::Texture2D>(size, size);
  t->SetName(m.name);
  std::vector<engine::Color32> px(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Samples at pixel centres, which keeps u and v strictly between 0 and 1: at size 256 the
      // first is 0.5 / 256.
      const float k = PatternAt(m.texture, (static_cast<float>(x) + 0.5f) / static_cast<float>(size),
                                (static_cast<float>(y) + 0.5f) / static_cast<float>(size));
      px[static_cast<std::size_t>(y * size + x)] =
          engine::ToColor32({m.color.r * k, m.color.g * k, m.color.b * k, m.color.a});
    }
  t->SetPixels32(px);
  t->Apply();
  return t;
}

}  // namespace platform::world
