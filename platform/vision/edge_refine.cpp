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

// Where the edge crosses the normal `n` (outward) through `p`: the centroid
// of the intensity's fall towards the outside's shade, from `inside` pixels
// in to `reach` out (with `profile.centred`, over a stretch centred on the
// steepest fall, as wide as the range allows); none off the image or
// without a clear edge.
std::optional<glm::dvec2> EdgeAt(const GrayView& im, glm::dvec2 p, glm::dvec2 n, double reach, double inside,
                                 const EdgeProfile& profile) {
  constexpr double step = 0.25;
  thread_local std::vector<double> g;
  g.clear();
  std::optional<double> prev = Sample(im, p - n * inside);
  if (!prev) return std::nullopt;
  for (double s = -inside + step; s <= reach + 1e-9; s += step) {
    const auto v = Sample(im, p + n * s);
    if (!v) return std::nullopt;
    g.push_back(profile.darkInside ? *v - *prev : *prev - *v);  // towards the outside's shade
    prev = v;
  }
  const int count = int(g.size());
  if (count == 0) return std::nullopt;
  int from = 0, to = count - 1;
  if (profile.centred) {
    const int peak = int(std::max_element(g.begin(), g.end()) - g.begin());
    const int around = std::min(peak, count - 1 - peak);
    from = peak - around, to = peak + around;
  }
  double wsum = 0, ssum = 0;
  for (int i = from; i <= to; ++i)
    if (g[std::size_t(i)] > 0) {
      wsum += g[std::size_t(i)];
      ssum += g[std::size_t(i)] * (-inside + step * (i + 1) - step / 2);
    }
  if (wsum < 20) return std::nullopt;
  return p + n * (ssum / wsum);
}

glm::dvec2 Outward(glm::dvec2 a, glm::dvec2 b, glm::dvec2 centre) {
  const glm::dvec2 e = glm::normalize(b - a);
  glm::dvec2 n{-e.y, e.x};
  if (glm::dot(n, (a + b) * 0.5 - centre) < 0) n = -n;
  return n;
}

// The line nearest the points (least squares across it): through their
// mean, along their spread's main axis.
Line FitLine(const std::vector<glm::dvec2>& pts) {
  glm::dvec2 mean(0);
  for (const glm::dvec2& p : pts) mean += p;
  mean /= double(pts.size());
  double sxx = 0, sxy = 0, syy = 0;
  for (const glm::dvec2& p : pts) {
    const glm::dvec2 d = p - mean;
    sxx += d.x * d.x, sxy += d.x * d.y, syy += d.y * d.y;
  }
  const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
  return Line{mean, {std::cos(angle), std::sin(angle)}};
}

// Fits the side from a to b (the square's inside on the left of a -> b
// turned towards `inward`); none when too few points show an edge.
std::optional<Line> FitSide(const GrayView& im, glm::dvec2 a, glm::dvec2 b, glm::dvec2 centre,
                            const EdgeProfile& profile) {
  const double len = glm::length(b - a);
  if (len < 12) return std::nullopt;
  const glm::dvec2 n = Outward(a, b, centre);
  // The black border and the white ring are each an eighth of the side
  // wide: stay inside them.
  const double reach = profile.reach > 0 ? profile.reach : std::clamp(len / 8 * 0.7, 1.5, 8.0);
  const int samples = std::clamp(int(len / 2), 6, 64);
  std::vector<glm::dvec2> pts;
  pts.reserve(samples);
  for (int k = 0; k < samples; ++k) {
    const double t = 0.12 + 0.76 * (k + 0.5) / samples;
    if (const auto e = EdgeAt(im, a + (b - a) * t, n, reach, std::max(reach, profile.reachInside), profile))
      pts.push_back(*e);
  }
  if (int(pts.size()) < std::max(4, samples / 2)) return std::nullopt;
  return FitLine(pts);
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
  return FitOutline(image, guess, std::array<EdgeProfile, 4>{profile, profile, profile, profile});
}

std::optional<std::array<glm::dvec2, 4>> FitOutline(const GrayView& image, const std::array<glm::dvec2, 4>& guess,
                                                    const std::array<EdgeProfile, 4>& profiles) {
  const glm::dvec2 centre = (guess[0] + guess[1] + guess[2] + guess[3]) * 0.25;
  std::array<std::optional<Line>, 4> sides;
  for (int i = 0; i < 4; ++i) {
    sides[i] = FitSide(image, guess[i], guess[(i + 1) % 4], centre, profiles[std::size_t(i)]);
    if (!sides[i]) return std::nullopt;
  }
  std::array<glm::dvec2, 4> out;
  for (int i = 0; i < 4; ++i) {
    const double maxShift = std::min(profiles[std::size_t(i)].maxShift, profiles[std::size_t((i + 3) % 4)].maxShift);
    const auto c = Meet(*sides[(i + 3) % 4], *sides[i]);
    if (!c || glm::length(*c - guess[i]) > maxShift) return std::nullopt;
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

std::optional<std::pair<glm::dvec2, glm::dvec2>> FitSeenSide(const GrayView& image, glm::dvec2 a, glm::dvec2 b,
                                                               glm::dvec2 centre, const EdgeProfile& profile,
                                                               glm::dvec2 lo, glm::dvec2 hi) {
  const double len = glm::length(b - a);
  if (!(len >= 12)) return std::nullopt;
  const glm::dvec2 n = Outward(a, b, centre);
  const double reach = profile.reach > 0 ? profile.reach : std::clamp(len / 8 * 0.7, 1.5, 8.0);
  const double inside = std::max(reach, profile.reachInside);
  // Every sample across the edge within the box: its ends lie up to
  // `inside` or `reach` off the side, and the edge up to maxShift.
  const double m = inside + profile.maxShift + 1;
  lo += glm::dvec2(m), hi -= glm::dvec2(m);
  if (!(lo.x < hi.x && lo.y < hi.y)) return std::nullopt;
  // The part of the side (kept clear of its corners, as for a whole side)
  // within the box: Liang-Barsky on t in [0.12, 0.88].
  double t0 = 0.12, t1 = 0.88;
  const glm::dvec2 d = b - a;
  const double p[4] = {-d.x, d.x, -d.y, d.y}, q[4] = {a.x - lo.x, hi.x - a.x, a.y - lo.y, hi.y - a.y};
  for (int i = 0; i < 4; ++i) {
    if (std::abs(p[i]) < 1e-12) {
      if (q[i] < 0) return std::nullopt;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  const double seen = (t1 - t0) * len;
  if (!(seen >= 12)) return std::nullopt;
  // As densely as a whole side of that length is sampled.
  const int samples = std::clamp(int(seen / 2), 6, 64);
  std::vector<glm::dvec2> pts;
  pts.reserve(samples);
  for (int k = 0; k < samples; ++k) {
    const glm::dvec2 at = a + d * (t0 + (t1 - t0) * (k + 0.5) / samples);
    if (const auto e = EdgeAt(image, at, n, reach, inside, profile))
      if (std::abs(glm::dot(*e - at, n)) <= profile.maxShift) pts.push_back(*e);
  }
  if (int(pts.size()) < std::max(4, samples / 2)) return std::nullopt;
  const Line line = FitLine(pts);
  // The fitted line where the seen part begins and ends.
  const auto onLine = [&](glm::dvec2 x) { return line.point + line.direction * glm::dot(x - line.point, line.direction); };
  return std::pair{onLine(a + d * t0), onLine(a + d * t1)};
}

}  // namespace vision
