#pragma once
// Where the fiducial sits on a printed marker: found once per target by
// detecting the tag in the marker's own image, so the tracker measures the
// print as it really is (branding around the tag, any margins) rather than
// trusting a second copy of its layout.
#include <optional>

#include "platform/vision/gray_image.hpp"

namespace vision {

struct PrintedTag {
  double side = 0;     // the tag's black square, metres
  double offsetX = 0;  // its centre from the print's centre: x along the top edge
  double offsetZ = 0;  // and z towards the top, metres
};

// `print`: the marker's image as printed (rows top to bottom) at `width` by
// `height` metres; none when tag `tagId` is not found on it.
std::optional<PrintedTag> FindPrintedTag(const GrayView& print, double width, double height, int tagId);

}  // namespace vision
