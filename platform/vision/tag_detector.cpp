#include "platform/vision/tag_detector.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "platform/vision/edge_refine.hpp"

extern "C" {
#include <apriltag/apriltag.h>
#include <apriltag/tag36h11.h>
}

namespace vision {

Intrinsics Intrinsics::FromHorizontalFov(double hfovDegrees, int width, int height) {
  const double f = (width / 2.0) / std::tan(hfovDegrees * 3.14159265358979323846 / 360.0);
  return {f, f, (width - 1) / 2.0, (height - 1) / 2.0};
}

Intrinsics Intrinsics::Scaled(double s) const {
  // Pixel centres are at integer coordinates, so the principal point moves
  // by the half pixel that the pixel edges keep: u' = (u + 0.5) s - 0.5.
  return {fx * s, fy * s, (cx + 0.5) * s - 0.5, (cy + 0.5) * s - 0.5};
}

double TagDetection::SidePixels() const {
  double m = 0;
  for (int i = 0; i < 4; ++i) m = std::max(m, glm::length(corners[(i + 1) % 4] - corners[i]));
  return m;
}

struct TagDetector::Impl {
  apriltag_family_t* family = nullptr;
  apriltag_detector_t* detector = nullptr;
};

TagDetector::TagDetector(DetectorOptions options) : options_(options), impl_(std::make_unique<Impl>()) {
  impl_->family = tag36h11_create();
  impl_->detector = apriltag_detector_create();
  apriltag_detector_add_family_bits(impl_->detector, impl_->family, std::clamp(options_.maxHamming, 0, 3));
  impl_->detector->quad_decimate = std::max(1.0f, options_.decimate);
  impl_->detector->quad_sigma = options_.blur;
  impl_->detector->nthreads = std::max(1, options_.threads);
  impl_->detector->refine_edges = true;
  impl_->detector->decode_sharpening = 0.25;
}

TagDetector::~TagDetector() {
  apriltag_detector_destroy(impl_->detector);
  tag36h11_destroy(impl_->family);
}

std::vector<TagDetection> TagDetector::Detect(const GrayView& image, PixelRect region) const {
  std::vector<TagDetection> out;
  if (!image.pixels || image.width <= 0 || image.height <= 0) return out;
  if (region.Empty()) region = {0, 0, image.width, image.height};
  const int x0 = std::clamp(region.x, 0, image.width), y0 = std::clamp(region.y, 0, image.height);
  const int x1 = std::clamp(region.x + region.width, 0, image.width);
  const int y1 = std::clamp(region.y + region.height, 0, image.height);
  // The detector needs room for a quad; a sliver of a region finds nothing.
  if (x1 - x0 < 16 || y1 - y0 < 16) return out;

  // A region is a view into the same rows: no copy.
  image_u8_t view{x1 - x0, y1 - y0, image.stride,
                  const_cast<std::uint8_t*>(image.pixels + std::size_t(y0) * image.stride + x0)};
  zarray_t* found = apriltag_detector_detect(impl_->detector, &view);
  for (int i = 0; i < zarray_size(found); ++i) {
    apriltag_detection_t* d = nullptr;
    zarray_get(found, i, &d);
    if (d->hamming > options_.maxHamming) continue;
    TagDetection t;
    t.id = d->id;
    t.hamming = d->hamming;
    t.decisionMargin = d->decision_margin;
    // The library reports corners half a pixel off the pixel-centre
    // convention and wound from the printed bottom-left; bring both in line.
    static constexpr int kFromPrinted[4] = {3, 2, 1, 0};
    for (int c = 0; c < 4; ++c) {
      const double* p = d->p[kFromPrinted[c]];
      t.corners[c] = {p[0] + x0 - 0.5, p[1] + y0 - 0.5};
    }
    t.corners = RefineCorners(image, t.corners);
    t.centre = {d->c[0] + x0 - 0.5, d->c[1] + y0 - 0.5};
    out.push_back(t);
  }
  apriltag_detections_destroy(found);
  return out;
}

}  // namespace vision
