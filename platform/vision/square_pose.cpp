#include "platform/vision/square_pose.hpp"

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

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

double Residuals(const SquarePose& p, const std::array<glm::dvec3, 4>& obj, const std::array<glm::dvec2, 4>& img,
                 const Intrinsics& lens, double (&r)[8]) {
  double sum = 0;
  for (int i = 0; i < 4; ++i) {
    const glm::dvec2 d = Project(p, obj[i], lens) - img[i];
    r[2 * i] = d.x;
    r[2 * i + 1] = d.y;
    sum += glm::dot(d, d);
  }
  return sum;
}

// Gauss-Newton on the eight reprojection residuals over a rotation
// increment and the translation.
SquarePose Polish(SquarePose p, const std::array<glm::dvec3, 4>& obj, const std::array<glm::dvec2, 4>& corners,
                  const Intrinsics& lens) {
  double r[8];
  double err = Residuals(p, obj, corners, lens, r);
  for (int it = 0; it < 12; ++it) {
    double J[8][6];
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
      double rq[8];
      Residuals(q, obj, corners, lens, rq);
      for (int i = 0; i < 8; ++i) J[i][k] = (rq[i] - r[i]) / (k < 3 ? eps : tStep);
    }
    double n[6][6] = {}, g[6] = {};
    for (int i = 0; i < 8; ++i)
      for (int k = 0; k < 6; ++k) {
        g[k] -= J[i][k] * r[i];
        for (int l = 0; l < 6; ++l) n[k][l] += J[i][k] * J[i][l];
      }
    for (int k = 0; k < 6; ++k) n[k][k] *= 1.0 + 1e-9;
    if (!Solve(n, g)) break;
    SquarePose q = p;
    q.rotation = Orthonormalise(Rodrigues({g[0], g[1], g[2]}) * p.rotation);
    q.position += glm::dvec3{g[3], g[4], g[5]};
    double rq[8];
    const double e = Residuals(q, obj, corners, lens, rq);
    if (!(e < err)) break;
    const bool done = err - e < 1e-12 * (1 + err);
    p = q;
    err = e;
    std::copy(rq, rq + 8, r);
    if (done) break;
  }
  p.rmsError = std::sqrt(err / 4);
  return p;
}

// How far apart two rotations are: the trace of their difference.
double RotationDistance(const glm::dmat3& a, const glm::dmat3& b) {
  const glm::dmat3 d = glm::transpose(a) * b;
  return 3.0 - (d[0][0] + d[1][1] + d[2][2]);
}

}  // namespace

glm::dvec2 Project(const SquarePose& pose, glm::dvec3 local, const Intrinsics& lens) {
  const glm::dvec3 c = pose.rotation * local + pose.position;
  // Engine camera: y up; the image's y grows downwards.
  return {lens.cx + lens.fx * c.x / c.z, lens.cy - lens.fy * c.y / c.z};
}

std::optional<SquarePose> EstimateSquarePose(const std::array<glm::dvec2, 4>& corners, double side,
                                             const Intrinsics& lens, const glm::dmat3* previous) {
  if (!(side > 0) || lens.fx <= 0 || lens.fy <= 0) return std::nullopt;
  const auto obj = Corners(side);

  // Homography from the square's plane (x, z) to normalised camera
  // coordinates (x right, y up), h33 = 1.
  double a[8][8] = {}, b[8] = {};
  for (int i = 0; i < 4; ++i) {
    const double X = obj[i].x, Y = obj[i].z;
    const double u = (corners[i].x - lens.cx) / lens.fx, v = -(corners[i].y - lens.cy) / lens.fy;
    double* r0 = a[2 * i];
    double* r1 = a[2 * i + 1];
    r0[0] = X, r0[1] = Y, r0[2] = 1, r0[6] = -u * X, r0[7] = -u * Y;
    r1[3] = X, r1[4] = Y, r1[5] = 1, r1[6] = -v * X, r1[7] = -v * Y;
    b[2 * i] = u;
    b[2 * i + 1] = v;
  }
  if (!Solve(a, b)) return std::nullopt;
  const glm::dvec3 h1{b[0], b[3], b[6]}, h2{b[1], b[4], b[7]}, h3{b[2], b[5], 1.0};
  double scale = 2.0 / (glm::length(h1) + glm::length(h2));
  if (h3.z * scale < 0) scale = -scale;  // the square lies in front of the lens
  const glm::dvec3 ax = h1 * scale, az = h2 * scale;
  SquarePose p;
  // Columns x, y (normal), z of the square's frame; y = z × x keeps it a
  // proper rotation in these axes.
  p.rotation = Orthonormalise(glm::dmat3(ax, glm::cross(az, ax), az));
  p.position = h3 * scale;
  if (p.position.z <= 0) return std::nullopt;

  // A small square seen nearly head-on has two poses that explain its
  // corners almost equally well: the tilt and its mirror image about the
  // line of sight. Polish both and keep the one that fits better.
  SquarePose best = Polish(p, obj, corners, lens);
  const glm::dvec3 sight = glm::normalize(p.position), normal = p.rotation[1];
  const glm::dvec3 mirrored = 2 * glm::dot(normal, sight) * sight - normal;
  const glm::dvec3 axis = glm::cross(normal, mirrored);
  if (glm::length(axis) > 1e-9) {
    const double angle = std::atan2(glm::length(axis), glm::dot(normal, mirrored));
    SquarePose q = p;
    q.rotation = Orthonormalise(Rodrigues(glm::normalize(axis) * angle) * p.rotation);
    const SquarePose other = Polish(q, obj, corners, lens);
    if (other.position.z > 0) {
      // Within a few tenths of a pixel of each other the corners cannot tell
      // the two apart; the pose a frame ago can.
      const bool ambiguous = std::abs(other.rmsError - best.rmsError) < 0.3;
      if (previous && ambiguous) {
        if (RotationDistance(other.rotation, *previous) < RotationDistance(best.rotation, *previous)) best = other;
      } else if (other.rmsError < best.rmsError) {
        best = other;
      }
    }
  }
  if (best.position.z <= 0) return std::nullopt;
  return best;
}

}  // namespace vision
