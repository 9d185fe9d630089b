#include "platform/vision/print_calibration.hpp"

#include <glm/geometric.hpp>

#include "platform/vision/tag_detector.hpp"

namespace vision {

std::optional<PrintedTag> FindPrintedTag(const GrayView& print, double width, double height, int tagId) {
  if (print.width <= 0 || print.height <= 0 || width <= 0 || height <= 0) return std::nullopt;
  const TagDetector detector(DetectorOptions{2.0f, 0.0f, 1, 0});
  for (const TagDetection& d : detector.Detect(print)) {
    if (d.id != tagId) continue;
    // Pixel centres sit at integer coordinates; the print's edges half a
    // pixel outside the first and last.
    const double mx = width / print.width, mz = height / print.height;
    double side = 0;
    for (int i = 0; i < 4; ++i) {
      const glm::dvec2 e = d.corners[(i + 1) % 4] - d.corners[i];
      side += glm::length(glm::dvec2{e.x * mx, e.y * mz}) / 4;
    }
    const glm::dvec2 c = (d.corners[0] + d.corners[1] + d.corners[2] + d.corners[3]) * 0.25;
    return PrintedTag{side, ((c.x + 0.5) / print.width - 0.5) * width, (0.5 - (c.y + 0.5) / print.height) * height};
  }
  return std::nullopt;
}

}  // namespace vision
