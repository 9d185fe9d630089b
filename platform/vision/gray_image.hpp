#pragma once
// An 8-bit grey image as the camera delivers it to tracking: rows top to
// bottom, `stride` bytes apart. A view does not own its pixels.
#include <cstdint>
#include <vector>

namespace vision {

struct GrayView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;

  std::uint8_t At(int x, int y) const { return pixels[y * stride + x]; }
};

struct GrayImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  GrayImage() = default;
  GrayImage(int w, int h, std::uint8_t fill = 0) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
  std::uint8_t& At(int x, int y) { return pixels[std::size_t(y) * width + x]; }
  GrayView View() const { return {pixels.data(), width, height, width}; }
};

// A pinhole lens in pixels: x right and y down from the top-left pixel's
// centre at (0, 0).
struct Intrinsics {
  double fx = 0, fy = 0, cx = 0, cy = 0;

  // From a horizontal field of view in degrees and the image size, with
  // square pixels and the principal point in the middle.
  static Intrinsics FromHorizontalFov(double hfovDegrees, int width, int height);
  Intrinsics Scaled(double s) const;
};

}  // namespace vision
