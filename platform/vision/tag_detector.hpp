#pragma once
// Finds printed fiducials of the 36-bit, distance-11 family in a grey image.
// Corners come in the pixel-centre convention of Intrinsics, ordered as the
// tag is printed: top-left, top-right, bottom-right, bottom-left.
#include <array>
#include <glm/vec2.hpp>
#include <memory>
#include <vector>

#include "platform/vision/gray_image.hpp"

namespace vision {

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
};

struct TagDetection {
  int id = -1;
  int hamming = 0;
  float decisionMargin = 0;
  std::array<glm::dvec2, 4> corners{};  // TL, TR, BR, BL as printed
  glm::dvec2 centre{0};
  // Length of the longest side in pixels: how large the tag is in the image.
  double SidePixels() const;
};

struct DetectorOptions {
  float decimate = 2.0f;  // coarse quad search on every n-th pixel
  float blur = 0.0f;      // Gaussian sigma before the search
  int threads = 1;
  int maxHamming = 1;  // bit errors accepted when decoding
};

class TagDetector {
 public:
  explicit TagDetector(DetectorOptions options = {});
  ~TagDetector();
  TagDetector(const TagDetector&) = delete;
  TagDetector& operator=(const TagDetector&) = delete;

  // Detections in `image`, or only inside `region` when it is not empty
  // (clipped to the image); corners are in full-image pixels either way.
  std::vector<TagDetection> Detect(const GrayView& image, PixelRect region = {}) const;

  const DetectorOptions& Options() const { return options_; }

 private:
  struct Impl;
  DetectorOptions options_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vision
