#include "platform/vision/edge_refine.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <optional>
#include <vector>

namespace vision {

namespace {

std::optional<double> Sample(const GrayView& im, glm::dvec2 p) {
  if (p.x < 0 || p.y < 0 || p.x > im.width - 1.001 || p.y > im.height - 1.001) return std::nullopt;
  const int x = int(p.x), y = int(p.y);
  const double fx = p.x - x, fy = p.y - y;
  const double a = im.At(x, y), b = im.At(x + 1, y), c = im.At(x, y + 1), d = im.At(x + 1, y + 1);
  return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

struct Line {
  glm::dvec2 point, direction;
};

// Fits the side from a to b (the square's inside on the left of a -> b
// turned towards `inward`); none when too few points show an edge.
std::optional<Line> FitSide(const GrayView& im, glm::dvec2 a, glm::dvec2 b, glm::dvec2 centre,
                            const EdgeProfile& profile) {
  const double len = glm::length(b - a);
  if (len < 12) return std::nullopt;
  const glm::dvec2 e = (b - a) / len;
  glm::dvec2 n{-e.y, e.x};
  if (glm::dot(n, (a + b) * 0.5 - centre) < 0) n = -n;  // outward
  // The black border and the white ring are each an eighth of the side
  // wide: stay inside them.
  const double reach = profile.reach > 0 ? profile.reach : std::clamp(len / 8 * 0.7, 1.5, 8.0);
  const double step = 0.25;
  const int samples = std::clamp(int(len / 2), 6, 64);
  std::vector<glm::dvec2> pts;
  pts.reserve(samples);
  for (int k = 0; k < samples; ++k) {
    const double t = 0.12 + 0.76 * (k + 0.5) / samples;
    const glm::dvec2 p = a + (b - a) * t;
    double wsum = 0, ssum = 0;
    const double inside = std::max(reach, profile.reachInside);
    std::optional<double> prev = Sample(im, p - n * inside);
    bool ok = prev.has_value();
    for (double s = -inside + step; ok && s <= reach + 1e-9; s += step) {
      const auto v = Sample(im, p + n * s);
      if (!v) {
        ok = false;
        break;
      }
      const double g = profile.darkInside ? *v - *prev : *prev - *v;  // towards the outside's shade
      if (g > 0) {
        wsum += g;
        ssum += g * (s - step / 2);
      }
      prev = v;
    }
    if (!ok || wsum < 20) continue;
    pts.push_back(p + n * (ssum / wsum));
  }
  if (int(pts.size()) < std::max(4, samples / 2)) return std::nullopt;
  glm::dvec2 mean(0);
  for (auto& p : pts) mean += p;
  mean /= double(pts.size());
  double sxx = 0, sxy = 0, syy = 0;
  for (auto& p : pts) {
    const glm::dvec2 d = p - mean;
    sxx += d.x * d.x, sxy += d.x * d.y, syy += d.y * d.y;
  }
  const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
  return Line{mean, {std::cos(angle), std::sin(angle)}};
}

std::optional<glm::dvec2> Meet(const Line& l, const Line& m) {
  const double den = l.direction.x * m.direction.y - l.direction.y * m.direction.x;
  if (std::abs(den) < 1e-6) return std::nullopt;
  const glm::dvec2 d = m.point - l.point;
  const double t = (d.x * m.direction.y - d.y * m.direction.x) / den;
  return l.point + l.direction * t;
}

}  // namespace

std::optional<std::array<glm::dvec2, 4>> FitOutline(const GrayView& image, const std::array<glm::dvec2, 4>& guess,
                                                    const EdgeProfile& profile) {
  const glm::dvec2 centre = (guess[0] + guess[1] + guess[2] + guess[3]) * 0.25;
  std::array<std::optional<Line>, 4> sides;
  for (int i = 0; i < 4; ++i) {
    sides[i] = FitSide(image, guess[i], guess[(i + 1) % 4], centre, profile);
    if (!sides[i]) return std::nullopt;
  }
  std::array<glm::dvec2, 4> out;
  for (int i = 0; i < 4; ++i) {
    const auto c = Meet(*sides[(i + 3) % 4], *sides[i]);
    if (!c || glm::length(*c - guess[i]) > profile.maxShift) return std::nullopt;
    out[i] = *c;
  }
  return out;
}

std::array<glm::dvec2, 4> RefineCorners(const GrayView& image, const std::array<glm::dvec2, 4>& corners) {
  const glm::dvec2 centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25;
  std::array<std::optional<Line>, 4> sides;
  for (int i = 0; i < 4; ++i) sides[i] = FitSide(image, corners[i], corners[(i + 1) % 4], centre, EdgeProfile{});
  std::array<glm::dvec2, 4> out = corners;
  for (int i = 0; i < 4; ++i) {
    const auto& before = sides[(i + 3) % 4];
    const auto& after = sides[i];
    if (!before || !after) continue;
    const auto c = Meet(*before, *after);
    // A refinement moves a corner by a fraction of a pixel; more means the
    // fit caught something else.
    if (c && glm::length(*c - corners[i]) < 1.5) out[i] = *c;
  }
  return out;
}

}  // namespace vision
