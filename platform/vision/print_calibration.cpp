#include "platform/vision/print_calibration.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "platform/vision/tag_detector.hpp"

namespace vision {

namespace {

// From the tag outwards along several lines across each side: the field's
// edge is the farthest first step from light to dark (print or letters in
// the field stop some lines nearer), and the band the dark run after it.
std::optional<PrintedField> FindField(const GrayView& print, const TagDetection& tag, double mx, double mz) {
  const glm::dvec2 c = (tag.corners[0] + tag.corners[1] + tag.corners[2] + tag.corners[3]) * 0.25;
  double half = 0;
  for (const auto& k : tag.corners) half = std::max(half, std::max(std::abs(k.x - c.x), std::abs(k.y - c.y)));
  const int gap = int(std::ceil(half)) + 2;
  // The light level just outside the tag.
  const int wx = std::clamp(int(c.x) + gap, 0, print.width - 1), wy = std::clamp(int(c.y), 0, print.height - 1);
  const int light = print.At(wx, wy), dark = light - 60;
  if (dark <= 0) return std::nullopt;
  double found[4] = {}, band[4] = {};
  static constexpr int kDir[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};  // left, right, up, down
  for (int d = 0; d < 4; ++d) {
    double far = 0, bandAtFar = 0;
    for (int line = -4; line <= 4; ++line) {
      const double across = half * 0.95 * line / 4;
      int x = int(std::lround(c.x + kDir[d][0] * gap + (kDir[d][0] == 0 ? across : 0)));
      int y = int(std::lround(c.y + kDir[d][1] * gap + (kDir[d][1] == 0 ? across : 0)));
      auto inside = [&] { return x >= 0 && y >= 0 && x < print.width && y < print.height; };
      while (inside() && print.At(x, y) > dark) x += kDir[d][0], y += kDir[d][1];
      if (!inside()) continue;
      const int ex = x, ey = y;
      while (inside() && print.At(x, y) <= dark) x += kDir[d][0], y += kDir[d][1];
      const double dist = kDir[d][0] * (ex - c.x) + kDir[d][1] * (ey - c.y);
      if (dist > far) far = dist, bandAtFar = std::hypot(x - ex, y - ey);
    }
    if (far <= gap) return std::nullopt;
    found[d] = far - 0.5;  // the edge between the last light pixel and the first dark one
    band[d] = bandAtFar;
  }
  PrintedField f;
  f.left = found[0] * mx, f.right = found[1] * mx, f.top = found[2] * mz, f.bottom = found[3] * mz;
  f.band = std::min({band[0] * mx, band[1] * mx, band[2] * mz, band[3] * mz});
  if (!(f.band > 0)) return std::nullopt;
  // Along the middle of each edge (as the tracker measures it), inwards
  // from its last light pixel to the first dark one; deeper than a few
  // bands counts as plain enough.
  const double bandPx = std::min({band[0], band[1], band[2], band[3]});
  const int deepest = std::max(4, int(std::ceil(4 * bandPx)));
  double plain[4];
  for (int d = 0; d < 4; ++d) {
    const bool vertical = kDir[d][0] != 0;  // the left or right edge
    const double from = vertical ? c.y - found[2] : c.x - found[0], to = vertical ? c.y + found[3] : c.x + found[1];
    int depth = deepest;
    for (int u = int(std::ceil(from + 0.12 * (to - from))); u <= int(std::floor(from + 0.88 * (to - from))); ++u) {
      // The last light pixel inside the edge, then inwards.
      const double at = found[d] - 0.5;
      int x = vertical ? int(std::lround(c.x + kDir[d][0] * at)) : u;
      int y = vertical ? u : int(std::lround(c.y + kDir[d][1] * at));
      int k = 0;
      for (; k < depth; ++k, x -= kDir[d][0], y -= kDir[d][1])
        if (x < 0 || y < 0 || x >= print.width || y >= print.height || print.At(x, y) <= dark) break;
      depth = std::min(depth, k);
    }
    plain[d] = depth;
  }
  f.plainLeft = plain[0] * mx, f.plainRight = plain[1] * mx, f.plainTop = plain[2] * mz, f.plainBottom = plain[3] * mz;
  return f;
}

}  // namespace

std::optional<PrintedTag> FindPrintedTag(const GrayView& print, double width, double height, int tagId,
                                         std::vector<int>* shown) {
  if (shown) shown->clear();
  if (print.width <= 0 || print.height <= 0 || width <= 0 || height <= 0) return std::nullopt;
  const TagDetector detector(DetectorOptions{2.0f, 0.0f, 1, 0});
  for (const TagDetection& d : detector.Detect(print)) {
    if (shown) shown->push_back(d.id);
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
    return PrintedTag{side, ((c.x + 0.5) / print.width - 0.5) * width, (0.5 - (c.y + 0.5) / print.height) * height,
                      FindField(print, d, mx, mz)};
  }
  return std::nullopt;
}

}  // namespace vision
