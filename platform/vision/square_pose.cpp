#include "platform/vision/square_pose.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>

extern "C" {
#include <apriltag/apriltag.h>
#include <apriltag/apriltag_pose.h>
}

namespace vision {

namespace {

// Gauss elimination with partial pivoting on a small dense system.
template <int N>
bool Solve(double (&a)[N][N], double (&b)[N]) {
  for (int c = 0; c < N; ++c) {
    int p = c;
    for (int r = c + 1; r < N; ++r)
      if (std::abs(a[r][c]) > std::abs(a[p][c])) p = r;
    if (std::abs(a[p][c]) < 1e-14) return false;
    if (p != c) {
      for (int k = 0; k < N; ++k) std::swap(a[p][k], a[c][k]);
      std::swap(b[p], b[c]);
    }
    for (int r = c + 1; r < N; ++r) {
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < N; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  for (int c = N - 1; c >= 0; --c) {
    for (int k = c + 1; k < N; ++k) b[c] -= a[c][k] * b[k];
    b[c] /= a[c][c];
  }
  return true;
}

// The square's corners in its own frame, in the printed order.
std::array<glm::dvec3, 4> Corners(double side) {
  const double h = side / 2;
  return {glm::dvec3{-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}};
}

glm::dmat3 Rodrigues(glm::dvec3 w) {
  const double a = glm::length(w);
  if (a < 1e-12) return glm::dmat3(1.0);
  const glm::dvec3 k = w / a;
  const glm::dmat3 K(0, k.z, -k.y, -k.z, 0, k.x, k.y, -k.x, 0);  // column-major
  return glm::dmat3(1.0) + std::sin(a) * K + (1 - std::cos(a)) * (K * K);
}

// Nearest rotation to a 3x3 matrix, by iterating the polar decomposition.
glm::dmat3 Orthonormalise(glm::dmat3 m) {
  for (int i = 0; i < 20; ++i) m = 0.5 * (m + glm::transpose(glm::inverse(m)));
  return m;
}

double Residuals(const SquarePose& p, const std::vector<glm::dvec3>& obj, const std::vector<glm::dvec2>& img,
                 const Intrinsics& lens, std::vector<double>& r) {
  double sum = 0;
  r.resize(2 * obj.size());
  for (std::size_t i = 0; i < obj.size(); ++i) {
    const glm::dvec2 d = Project(p, obj[i], lens) - img[i];
    r[2 * i] = d.x;
    r[2 * i + 1] = d.y;
    sum += glm::dot(d, d);
  }
  return sum;
}

// The library's pose of a tag from its corners: the homography's guess
// finished by orthogonal iteration, the better of the two minima it finds.
std::optional<SquarePose> LibraryPose(const std::array<glm::dvec2, 4>& corners, double side, const Intrinsics& lens) {
  // The library's tag corners (-1, 1), (1, 1), (1, -1), (-1, -1), y towards
  // the printed bottom: BL, BR, TR, TL of the print.
  static constexpr int kPrinted[4] = {3, 2, 1, 0};
  static constexpr double kTag[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  double a[8][8] = {}, b[8] = {};
  apriltag_detection_t det{};
  for (int i = 0; i < 4; ++i) {
    const glm::dvec2 c = corners[kPrinted[i]];
    det.p[i][0] = c.x, det.p[i][1] = c.y;
    const double X = kTag[i][0], Y = kTag[i][1];
    double* r0 = a[2 * i];
    double* r1 = a[2 * i + 1];
    r0[0] = X, r0[1] = Y, r0[2] = 1, r0[6] = -c.x * X, r0[7] = -c.x * Y;
    r1[3] = X, r1[4] = Y, r1[5] = 1, r1[6] = -c.y * X, r1[7] = -c.y * Y;
    b[2 * i] = c.x;
    b[2 * i + 1] = c.y;
  }
  if (!Solve(a, b)) return std::nullopt;
  // The library's matrices are one block each (header and elements), freed
  // with free(); its own destroy function is not exported.
  struct Free {
    void operator()(matd_t* m) const { std::free(m); }
  };
  std::unique_ptr<matd_t, Free> H(static_cast<matd_t*>(std::malloc(sizeof(matd_t) + 9 * sizeof(double))));
  if (!H) return std::nullopt;
  H->nrows = 3, H->ncols = 3;
  for (int k = 0; k < 8; ++k) H->data[k] = b[k];
  H->data[8] = 1;
  det.H = H.get();
  apriltag_detection_info_t info{&det, side, lens.fx, lens.fy, lens.cx, lens.cy};
  apriltag_pose_t pose{nullptr, nullptr};
  estimate_tag_pose(&info, &pose);
  std::unique_ptr<matd_t, Free> R(pose.R), t(pose.t);
  if (!R || !t) return std::nullopt;
  // The library's camera has y down and its tag x right, y towards the
  // printed bottom, z into the print; ours y up, and the square's y out of
  // the print, z towards its top: R = F RL M, t = F tL.
  glm::dmat3 RL;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) RL[c][r] = R->data[r * 3 + c];
  const glm::dmat3 F(glm::dvec3{1, 0, 0}, glm::dvec3{0, -1, 0}, glm::dvec3{0, 0, 1});
  const glm::dmat3 M(glm::dvec3{1, 0, 0}, glm::dvec3{0, 0, -1}, glm::dvec3{0, -1, 0});
  SquarePose p;
  p.rotation = Orthonormalise(F * RL * M);
  p.position = F * glm::dvec3{t->data[0], t->data[1], t->data[2]};
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(p.position[k]) || !std::isfinite(p.rotation[k][0] + p.rotation[k][1] + p.rotation[k][2]))
      return std::nullopt;
  if (!(p.position.z > 0)) return std::nullopt;
  return p;
}

}  // namespace

glm::dvec2 Project(const SquarePose& pose, glm::dvec3 local, const Intrinsics& lens) {
  const glm::dvec3 c = pose.rotation * local + pose.position;
  // Engine camera: y up; the image's y grows downwards.
  return {lens.cx + lens.fx * c.x / c.z, lens.cy - lens.fy * c.y / c.z};
}

double DegreesBetween(const glm::dmat3& a, const glm::dmat3& b) {
  const glm::dmat3 d = glm::transpose(a) * b;
  return std::acos(std::clamp((d[0][0] + d[1][1] + d[2][2] - 1) / 2, -1.0, 1.0)) * 57.29577951308232;
}

namespace {

// Gauss-Newton from `p` on `residuals(pose, r)` (returns the sum of
// squares), `count` residuals.
template <typename F>
SquarePose GaussNewton(SquarePose p, std::size_t count, const F& residuals, double& err) {
  std::vector<double> r, rq;
  err = residuals(p, r);
  std::vector<std::array<double, 6>> J(count);
  for (int it = 0; it < 12; ++it) {
    const double eps = 1e-7;
    const double tStep = eps * std::max(1.0, p.position.z);
    for (int k = 0; k < 6; ++k) {
      SquarePose q = p;
      if (k < 3) {
        glm::dvec3 w(0);
        w[k] = eps;
        q.rotation = Rodrigues(w) * p.rotation;
      } else {
        q.position[k - 3] += tStep;
      }
      residuals(q, rq);
      for (std::size_t i = 0; i < count; ++i) J[i][std::size_t(k)] = (rq[i] - r[i]) / (k < 3 ? eps : tStep);
    }
    double nm[6][6] = {}, g[6] = {};
    for (std::size_t i = 0; i < count; ++i)
      for (std::size_t k = 0; k < 6; ++k) {
        g[k] -= J[i][k] * r[i];
        for (std::size_t l = 0; l < 6; ++l) nm[k][l] += J[i][k] * J[i][l];
      }
    for (int k = 0; k < 6; ++k) nm[k][k] *= 1.0 + 1e-9;
    if (!Solve(nm, g)) break;
    // The step, halved while it does not lower the error.
    SquarePose q = p;
    double e = err;
    for (double f = 1; f > 1.0 / 64; f /= 2) {
      q = p;
      q.rotation = Orthonormalise(Rodrigues(glm::dvec3{g[0], g[1], g[2]} * f) * p.rotation);
      q.position += glm::dvec3{g[3], g[4], g[5]} * f;
      e = residuals(q, rq);
      if (e < err) break;
    }
    if (!(e < err)) break;
    const bool done = err - e < 1e-12 * (1 + err);
    p = q;
    err = e;
    r.swap(rq);
    if (done) break;
  }
  return p;
}

}  // namespace

SquarePose RefinePose(SquarePose p, const std::vector<glm::dvec3>& obj, const std::vector<glm::dvec2>& image,
                      const Intrinsics& lens) {
  const std::size_t n = std::min(obj.size(), image.size());
  const std::vector<glm::dvec3> local(obj.begin(), obj.begin() + std::ptrdiff_t(n));
  double err = 0;
  p = GaussNewton(
      p, 2 * n, [&](const SquarePose& q, std::vector<double>& r) { return Residuals(q, local, image, lens, r); }, err);
  p.rmsError = n > 0 ? std::sqrt(err / double(n)) : 0;
  return p;
}

SquarePose RefinePose(SquarePose p, const std::vector<glm::dvec3>& obj, const std::vector<glm::dvec2>& image,
                      const std::vector<EdgeSighting>& edges, const Intrinsics& lens) {
  const std::size_t n = std::min(obj.size(), image.size());
  const std::vector<glm::dvec3> local(obj.begin(), obj.begin() + std::ptrdiff_t(n));
  const auto residuals = [&](const SquarePose& q, std::vector<double>& r) {
    double sum = Residuals(q, local, image, lens, r);
    r.resize(2 * n + edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const glm::dvec2 a = Project(q, edges[i].a, lens), b = Project(q, edges[i].b, lens);
      const glm::dvec2 d = b - a;
      const double len = glm::length(d);
      const double dist = len > 1e-12 ? (d.x * (edges[i].at.y - a.y) - d.y * (edges[i].at.x - a.x)) / len : 0;
      r[2 * n + i] = dist;
      sum += dist * dist;
    }
    return sum;
  };
  double err = 0;
  p = GaussNewton(p, 2 * n + edges.size(), residuals, err);
  const std::size_t count = n + edges.size();
  p.rmsError = count > 0 ? std::sqrt(err / double(count)) : 0;
  return p;
}

std::vector<SquarePose> EstimateSquarePoses(const std::array<glm::dvec2, 4>& corners, double side,
                                            const Intrinsics& lens) {
  std::vector<SquarePose> out;
  if (!(side > 0) || lens.fx <= 0 || lens.fy <= 0) return out;
  for (const auto& c : corners)
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return out;
  const auto p = LibraryPose(corners, side, lens);
  if (!p) return out;
  const auto obj = Corners(side);
  const std::vector<glm::dvec3> local(obj.begin(), obj.end());
  const std::vector<glm::dvec2> image(corners.begin(), corners.end());
  const SquarePose first = RefinePose(*p, local, image, lens);
  if (first.position.z > 0) out.push_back(first);
  // The other minimum: the normal mirrored about the line of sight, then
  // fitted to the corners in its own right.
  const glm::dvec3 sight = glm::normalize(p->position), normal = p->rotation[1];
  const glm::dvec3 mirrored = 2 * glm::dot(normal, sight) * sight - normal;
  const glm::dvec3 axis = glm::cross(normal, mirrored);
  if (glm::length(axis) > 1e-9) {
    const double angle = std::atan2(glm::length(axis), glm::dot(normal, mirrored));
    SquarePose q = *p;
    q.rotation = Orthonormalise(Rodrigues(glm::normalize(axis) * angle) * p->rotation);
    const SquarePose other = RefinePose(q, local, image, lens);
    // Fitted back to the first minimum: no second solution.
    const glm::dmat3 d = glm::transpose(other.rotation) * first.rotation;
    const bool same = 3.0 - (d[0][0] + d[1][1] + d[2][2]) < 1e-6;
    if (other.position.z > 0 && !same) out.push_back(other);
  }
  std::sort(out.begin(), out.end(), [](const SquarePose& a, const SquarePose& b) { return a.rmsError < b.rmsError; });
  return out;
}

std::optional<SquarePose> EstimateSquarePose(const std::array<glm::dvec2, 4>& corners, double side,
                                             const Intrinsics& lens) {
  auto all = EstimateSquarePoses(corners, side, lens);
  if (all.empty()) return std::nullopt;
  return all.front();
}

}  // namespace vision
