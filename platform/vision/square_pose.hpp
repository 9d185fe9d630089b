#pragma once
// The pose of a printed square from its four image corners, the square's
// side and the lens. The square's own frame: x along the printed top edge
// (left to right), y out of the printed face, z towards the printed top;
// origin at its centre. The camera frame: x right, y up, z forward (the
// engine's). The detector library's orthogonal-iteration pose gives the
// first solution, the mirror image of its tilt about the line of sight the
// second; a few Gauss-Newton steps on the reprojection error finish each.
#include <array>
#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <optional>
#include <vector>

#include "platform/vision/gray_image.hpp"

namespace vision {

struct SquarePose {
  glm::dmat3 rotation{1.0};  // columns: the square's axes in camera coordinates
  glm::dvec3 position{0.0};  // the square's centre in camera coordinates
  double rmsError = 0;       // reprojection error, pixels
};

// Corners in the order TL, TR, BR, BL as printed. A small or distant square
// seen nearly head-on fits two poses almost equally well: its tilt and the
// mirror image of that tilt about the line of sight. Both are returned, the
// better fit first, each with its reprojection error; which one the print
// really has is for the caller to settle (the frame before, gravity). Empty
// when the corners do not form a square in front of the lens.
std::vector<SquarePose> EstimateSquarePoses(const std::array<glm::dvec2, 4>& corners, double side,
                                            const Intrinsics& lens);

// The better fit of the two.
std::optional<SquarePose> EstimateSquarePose(const std::array<glm::dvec2, 4>& corners, double side,
                                             const Intrinsics& lens);

// Gauss-Newton on the reprojection error of the points `local` (the square's
// frame) against `image`, from `start`; sets rmsError.
SquarePose RefinePose(SquarePose start, const std::vector<glm::dvec3>& local, const std::vector<glm::dvec2>& image,
                      const Intrinsics& lens);

// A straight edge from `a` to `b` (the square's frame) that the image shows
// through the point `at`: where it is seen, not where along it.
struct EdgeSighting {
  glm::dvec3 a{0.0}, b{0.0};
  glm::dvec2 at{0.0};
};

// The same with edges too: each sighting's distance from its edge's image
// joins the points' errors; rmsError is over points and sightings.
SquarePose RefinePose(SquarePose start, const std::vector<glm::dvec3>& local, const std::vector<glm::dvec2>& image,
                      const std::vector<EdgeSighting>& edges, const Intrinsics& lens);

// Where a point of the square's frame lands in the image.
glm::dvec2 Project(const SquarePose& pose, glm::dvec3 local, const Intrinsics& lens);

// How far one rotation is from another, degrees.
double DegreesBetween(const glm::dmat3& a, const glm::dmat3& b);

}  // namespace vision
