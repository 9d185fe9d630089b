#pragma once
// The pose of a printed square from its four image corners, the square's
// side and the lens. The square's own frame: x along the printed top edge
// (left to right), y out of the printed face, z towards the printed top;
// origin at its centre. The camera frame: x right, y up, z forward (the
// engine's). A homography gives the first guess, a few Gauss-Newton steps
// on the reprojection error finish it.
#include <array>
#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <optional>

#include "platform/vision/gray_image.hpp"

namespace vision {

struct SquarePose {
  glm::dmat3 rotation{1.0};  // columns: the square's axes in camera coordinates
  glm::dvec3 position{0.0};  // the square's centre in camera coordinates
  double rmsError = 0;       // reprojection error, pixels
};

// Corners in the order TL, TR, BR, BL as printed. None when the corners do
// not form a square in front of the lens. `previous`, the rotation seen a
// frame ago, settles which of the two mirror-image poses it is when the
// corners fit both about equally well.
std::optional<SquarePose> EstimateSquarePose(const std::array<glm::dvec2, 4>& corners, double side,
                                             const Intrinsics& lens, const glm::dmat3* previous = nullptr);

// Where a point of the square's frame lands in the image.
glm::dvec2 Project(const SquarePose& pose, glm::dvec3 local, const Intrinsics& lens);

}  // namespace vision
