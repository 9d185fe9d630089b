#pragma once
// Where the fiducial sits on a printed marker: found once per target by
// detecting the tag in the marker's own image, so the tracker measures the
// print as it really is (branding around the tag, any margins) rather than
// trusting a second copy of its layout.
#include <optional>
#include <vector>

#include "platform/vision/gray_image.hpp"

namespace vision {

// The light field the tag stands in, where the print itself edges it with a
// darker band (a frame printed round it): a larger outline than the tag's,
// which sets the print's tilt more closely. Metres from the tag's centre.
struct PrintedField {
  double left = 0, right = 0, top = 0, bottom = 0;
  double band = 0;  // the narrowest width of the darker band outside it
  // How far in from each edge (left, right, top, bottom) the field is
  // plain all along it: letters or a picture near an edge would otherwise
  // be taken for part of it.
  double plainLeft = 0, plainRight = 0, plainTop = 0, plainBottom = 0;
};

struct PrintedTag {
  double side = 0;     // the tag's black square, metres
  double offsetX = 0;  // its centre from the print's centre: x along the top edge
  double offsetZ = 0;  // and z towards the top, metres
  std::optional<PrintedField> field;
};

// `print`: the marker's image as printed (rows top to bottom) at `width` by
// `height` metres; none when tag `tagId` is not found on it. `shown`, when
// given, receives the ids of the tags the print does show.
std::optional<PrintedTag> FindPrintedTag(const GrayView& print, double width, double height, int tagId,
                                         std::vector<int>* shown = nullptr);

}  // namespace vision
