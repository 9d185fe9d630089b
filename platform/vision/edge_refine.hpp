#pragma once
// Sub-pixel corners of a detected tag: each side of its black square is
// found again along its normal in the full-resolution image (the centroid
// of the intensity gradient across the edge), a line is fitted through each
// side, and neighbouring lines meet in the corners. Perspective keeps sides
// straight, so this holds for any view.
#include <array>
#include <glm/vec2.hpp>
#include <optional>
#include <utility>

#include "platform/vision/gray_image.hpp"

namespace vision {

// Corners TL, TR, BR, BL; returns them refined, or unchanged where a side
// cannot be measured (too short, at the image border, no clear edge).
std::array<glm::dvec2, 4> RefineCorners(const GrayView& image, const std::array<glm::dvec2, 4>& corners);

// How an outline's edge looks across it.
struct EdgeProfile {
  bool darkInside = true;
  double reach = 0;        // pixels either side of the guessed edge; 0: from the side's length
  double reachInside = 0;  // pixels inwards, when more than `reach`
  double maxShift = 1.5;   // a corner further than this from its guess is a misfit
  // The edge located over a stretch centred on its steepest fall, rather
  // than over all of the range looked at: where the range reaches much
  // further in than out, the grain's small falls pull the edge inwards, a
  // pull that cancels between opposite sides of a whole outline but not
  // where only some of its sides are seen.
  bool centred = false;
};

// Corners of a quadrilateral outline found again from guesses, only when
// all four sides show an edge of that profile; none otherwise.
std::optional<std::array<glm::dvec2, 4>> FitOutline(const GrayView& image, const std::array<glm::dvec2, 4>& guess,
                                                    const EdgeProfile& profile);
// The same with a profile for each side (corner i to the next).
std::optional<std::array<glm::dvec2, 4>> FitOutline(const GrayView& image, const std::array<glm::dvec2, 4>& guess,
                                                    const std::array<EdgeProfile, 4>& profiles);

// The part of one side of an outline, from the guess `a` to `b` (`centre`
// inside the outline), that lies within the box `lo`..`hi` (pixels; e.g.
// the image, or the part of it that holds this frame): the fitted edge's
// two ends there, from points found as for a whole outline; none when too
// little of it is seen or too few points show an edge within `maxShift` of
// the guess. For an outline cut by the image's border.
std::optional<std::pair<glm::dvec2, glm::dvec2>> FitSeenSide(const GrayView& image, glm::dvec2 a, glm::dvec2 b,
                                                               glm::dvec2 centre, const EdgeProfile& profile,
                                                               glm::dvec2 lo, glm::dvec2 hi);

}  // namespace vision
