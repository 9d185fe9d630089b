#pragma once
// Sub-pixel corners of a detected tag: each side of its black square is
// found again along its normal in the full-resolution image (the centroid
// of the intensity gradient across the edge), a line is fitted through each
// side, and neighbouring lines meet in the corners. Perspective keeps sides
// straight, so this holds for any view.
#include <array>
#include <glm/vec2.hpp>

#include "platform/vision/gray_image.hpp"

namespace vision {

// Corners TL, TR, BR, BL; returns them refined, or unchanged where a side
// cannot be measured (too short, at the image border, no clear edge).
std::array<glm::dvec2, 4> RefineCorners(const GrayView& image, const std::array<glm::dvec2, 4>& corners);

}  // namespace vision
