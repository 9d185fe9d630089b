#include "platform/vision/finer_corners.hpp"

#include "platform/vision/edge_refine.hpp"

namespace vision {

std::array<glm::dvec2, 4> RefineOnFiner(const FinerPicture& finer, const std::array<glm::dvec2, 4>& corners) {
  if (!(finer.scale > 1) || !finer.view.pixels) return corners;
  // Pixel centres sit at integers in both: u' = (u + 0.5) s - 0.5.
  const double s = finer.scale;
  std::array<glm::dvec2, 4> there;
  for (int i = 0; i < 4; ++i) there[i] = (corners[i] + 0.5) * s - 0.5;
  there = RefineCorners(finer.view, there);
  std::array<glm::dvec2, 4> out;
  for (int i = 0; i < 4; ++i) out[i] = (there[i] + 0.5) / s - 0.5;
  return out;
}

}  // namespace vision
