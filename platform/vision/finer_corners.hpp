#pragma once
// A small tag's corners measured again on a finer picture of the same frame
// (the camera's pixels at a multiple of the working resolution, as the
// sensor has them): a tag a few dozen pixels across has its sides a pixel
// or two apart from their true lines wherever the picture steps, and twice
// the pixels halve that.
#include <array>
#include <glm/vec2.hpp>

#include "platform/vision/gray_image.hpp"

namespace vision {

// The finer picture: `scale` of its pixels to a working pixel, both in the
// pixel-centre convention of Intrinsics. Only the part asked for need hold
// this frame's pixels.
struct FinerPicture {
  GrayView view;
  double scale = 0;
};

// Corners TL, TR, BR, BL in working pixels, refined on `finer`; unchanged
// where a side cannot be measured there.
std::array<glm::dvec2, 4> RefineOnFiner(const FinerPicture& finer, const std::array<glm::dvec2, 4>& corners);

}  // namespace vision
