#pragma once
// Draws a printed fiducial into a grey image as a pinhole camera would see
// it, with supersampling, so detector and pose tests know the truth.
#include <cstdint>

#include "platform/vision/gray_image.hpp"
#include "platform/vision/square_pose.hpp"

namespace vision::testing {

// The pattern of tag `id` (36-bit family): cell (col, row) of its 10x10
// grid, rows from the printed top; true is white.
bool TagCell(int id, int col, int row);

// Renders a tag whose black square has side `side` at `pose` (the square's
// frame in camera coordinates) over a mid-grey background.
GrayImage RenderTag(int id, double side, const SquarePose& pose, const Intrinsics& lens, int width, int height,
                    int samples = 8, std::uint32_t noiseSeed = 0, double noiseSigma = 0);

// A print round the tag: a light field reaching `left`, `right`, `top` and
// `bottom` (metres from the tag's centre, in the square's frame) edged by a
// darker band `band` wide, over the mid-grey background.
struct PrintAround {
  double left = 0, right = 0, top = 0, bottom = 0, band = 0;
};
GrayImage RenderTag(int id, double side, const SquarePose& pose, const Intrinsics& lens, int width, int height,
                    const PrintAround& print, int samples = 8, std::uint32_t noiseSeed = 0, double noiseSigma = 0);

}  // namespace vision::testing
