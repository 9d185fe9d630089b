/*
 * Builds test images by ray casting: sample points in a pixel are sent through the pinhole lens
 * onto the tag's plane, and the grey found there is averaged into the pixel. The shorter RenderTag
 * overload only forwards to the longer one, which asks TagCell whether a hit cell is white or
 * black. Noise comes from a generator seeded on each call, so equal arguments repeat the same
 * image within a build. The one state kept between calls is TagCell's tag family.
 */
#include "tests/platform/vision_synthetic.hpp"

#include <algorithm>
#include <cmath>
#include <random>

extern "C" {
#include <apriltag/apriltag.h>
#include <apriltag/tag36h11.h>
}

namespace vision::testing {

// The id indexes the family's code table directly, so it must be one the family has. Bits are
// stored highest first: with 36 bits, bit 0 of the layout is read by shifting right 35. The +1
// moves the library's bit positions, counted from the black border, past the white ring.
bool TagCell(int id, int col, int row) {
  static apriltag_family_t* family = tag36h11_create();
  if (col <= 0 || row <= 0 || col >= 9 || row >= 9) return true;   // the white ring
  if (col == 1 || row == 1 || col == 8 || row == 8) return false;  // the black border
  const std::uint64_t code = family->codes[id];
  for (std::uint32_t i = 0; i < family->nbits; ++i)
    if (int(family->bit_x[i]) + 1 == col && int(family->bit_y[i]) + 1 == row)
      return (code >> (family->nbits - i - 1)) & 1u;
  return false;
}

GrayImage RenderTag(int id, double side, const SquarePose& pose, const Intrinsics& lens, int width, int height,
                    int samples, std::uint32_t noiseSeed, double noiseSigma) {
  // A default PrintAround has a band of 0, which turns the surround off.
  return RenderTag(id, side, pose, lens, width, height, PrintAround{}, samples, noiseSeed, noiseSigma);
}

GrayImage RenderTag(int id, double side, const SquarePose& pose, const Intrinsics& lens, int width, int height,
                    const PrintAround& print, int samples, std::uint32_t noiseSeed, double noiseSigma) {
  const bool framed = print.band > 0;
  GrayImage img(width, height);
  // The black square is 8 cells wide and the white ring adds one on each side, hence the reach of
  // 5 cells from the centre below.
  const double cell = side / 8;
  const glm::dvec3 ax = pose.rotation[0], n = pose.rotation[1], az = pose.rotation[2];
  std::mt19937 rng(noiseSeed);
  std::normal_distribution<double> noise(0, noiseSigma);
  // Only the pixels near the tag need tracing; the rest is background.
  int x0 = 0, y0 = 0, x1 = width - 1, y1 = height - 1;
  bool allInFront = true;
  double minU = 1e9, maxU = -1e9, minV = 1e9, maxV = -1e9;
  const double reachX[2] = {framed ? -(print.left + print.band) : -5 * cell, framed ? print.right + print.band : 5 * cell};
  const double reachZ[2] = {framed ? -(print.bottom + print.band) : -5 * cell, framed ? print.top + print.band : 5 * cell};
  for (double lx : reachX)
    for (double lz : reachZ) {
      const glm::dvec3 c = pose.rotation * glm::dvec3{lx, 0, lz} + pose.position;
      // A corner at or behind the camera has no usable projection, so the bounds are then dropped
      // and the whole image is traced.
      if (c.z <= 1e-3) allInFront = false;
      const glm::dvec2 p = Project(pose, {lx, 0, lz}, lens);
      minU = std::min(minU, p.x), maxU = std::max(maxU, p.x), minV = std::min(minV, p.y), maxV = std::max(maxV, p.y);
    }
  if (allInFront) {
    x0 = std::max(0, int(minU) - 2), x1 = std::min(width - 1, int(maxU) + 2);
    y0 = std::max(0, int(minV) - 2), y1 = std::min(height - 1, int(maxV) + 2);
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (x < x0 || x > x1 || y < y0 || y > y1) {
        // Both branches draw one noise value per pixel, so for a given seed and size the noise
        // does not shift when the tag moves.
        const double g = 128 + (noiseSigma > 0 ? noise(rng) : 0.0);
        img.At(x, y) = std::uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, g))));
        continue;
      }
      double sum = 0;
      for (int sy = 0; sy < samples; ++sy)
        for (int sx = 0; sx < samples; ++sx) {
          // Pixel centres lie at whole coordinates: one sample falls on x itself, two fall at x -
          // 0.25 and x + 0.25.
          const double u = x - 0.5 + (sx + 0.5) / samples, v = y - 0.5 + (sy + 0.5) / samples;
          const glm::dvec3 d{(u - lens.cx) / lens.fx, -(v - lens.cy) / lens.fy, 1.0};
          const double den = glm::dot(d, n);
          double value = 128;
          if (std::abs(den) > 1e-12) {
            const double t = glm::dot(pose.position, n) / den;
            if (t > 0) {
              // From here positions are relative to the tag's centre, which lands at gx = gy = 5;
              // gy is flipped because rows count down from the printed top.
              const glm::dvec3 local = d * t - pose.position;
              const double gx = (glm::dot(local, ax) + 5 * cell) / cell;
              const double gy = (5 * cell - glm::dot(local, az)) / cell;
              const double lx = glm::dot(local, ax), lz = glm::dot(local, az);
              // The tag is tested first, so its white ring covers the field, and the field covers
              // the band.
              if (gx >= 0 && gy >= 0 && gx < 10 && gy < 10) value = TagCell(id, int(gx), int(gy)) ? 230 : 25;
              else if (framed && lx >= -print.left && lx <= print.right && lz >= -print.bottom && lz <= print.top)
                value = 230;
              else if (framed && lx >= -print.left - print.band && lx <= print.right + print.band &&
                       lz >= -print.bottom - print.band && lz <= print.top + print.band)
                value = 90;
            }
          }
          sum += value;
        }
      double g = sum / (samples * samples);
      if (noiseSigma > 0) g += noise(rng);
      // Clamped before the cast, since noise can push a value outside 0 to 255 and it would wrap.
      img.At(x, y) = std::uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, g))));
    }
  return img;
}

}  // namespace vision::testing
