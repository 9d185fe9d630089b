/*
 * Turns slots of segments and points into triangle meshes, one per kind and colour, and draws
 * them. The setters change a slot and mark the batch dirty; the next Draw then rebuilds all the
 * meshes before submitting them. Rebuild first gathers the groups in use, then fills shared
 * scratch arrays for one group at a time. The caches are mutable because Draw is const. Bounds and
 * counts are read from the slots themselves, so they are right even while the meshes are out of
 * date.
 */
#include "ar/placement/wireframe_batch.hpp"

#include <fmt/format.h>

#include <cmath>

#include "platform/render/backend.hpp"

namespace norvane {

namespace {

bool SameColor(const engine::Color& a, const engine::Color& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Appends triangle (i, j, k) of `v`, wound so that its face normal points
// away from `centre` (the outside of a convex piece).
void AddOutward(std::vector<int>& t, const std::vector<engine::Vec3>& v, engine::Vec3 centre, int i, int j, int k) {
  const engine::Vec3& a = v[static_cast<std::size_t>(i)];
  const engine::Vec3& b = v[static_cast<std::size_t>(j)];
  const engine::Vec3& c = v[static_cast<std::size_t>(k)];
  engine::Vec3 n = glm::cross(b - a, c - a);
  // A negative dot product means the normal points inwards, and swapping two corners flips it. For
  // an octahedron of radius r, the corners +x, +y, +z give the normal (r², r², r²) and stay as
  // they are; -x, +y, +z give (r², -r², -r²), a dot product of -r³, and are swapped.
  if (glm::dot(n, (a + b + c) / 3.0f - centre) < 0) std::swap(j, k);
  t.push_back(i);
  t.push_back(j);
  t.push_back(k);
}

// A prism of three long faces around the segment a-b; a zero-length segment
// gives a zero-length prism (nothing visible).
void AppendSegment(std::vector<engine::Vec3>& v, std::vector<engine::Vec3>& n, std::vector<int>& t,
                   const WireframeBatch::Segment& s) {
  engine::Vec3 d = s.b - s.a;
  float len = glm::length(d);
  // Too short a segment has no usable direction, so a fixed one stands in and the division by zero
  // is avoided.
  d = len > 1e-12f ? d / len : engine::kRight;
  // The reference must not be parallel to d, or the cross product below would be zero and could
  // not be normalized. Up serves until the segment is within about 26 degrees of vertical.
  engine::Vec3 ref = std::abs(d.y) < 0.9f ? engine::kUp : engine::kRight;
  engine::Vec3 u = glm::normalize(glm::cross(d, ref));
  engine::Vec3 w = glm::cross(d, u);
  // An equilateral cross-section whose side is the line width.
  float r = s.width * 0.57735027f;
  int base = static_cast<int>(v.size());
  engine::Vec3 centre = (s.a + s.b) * 0.5f;
  for (int k = 0; k < 3; ++k) {
    // The corners lie a third of a turn apart. A width of 0.007 gives r of about 0.00404, and the
    // distance between two corners is r times the square root of 3, which is 0.007 again.
    float th = 2.0943951f * static_cast<float>(k);
    engine::Vec3 off = (u * std::cos(th) + w * std::sin(th)) * r;
    // With a zero width, off / r would not be a number, so u is used as the normal.
    engine::Vec3 dir = r > 0 ? off / r : u;
    v.push_back(s.a + off);
    n.push_back(dir);
    v.push_back(s.b + off);
    n.push_back(dir);
  }
  // Corner k put its two ends at base + 2k and base + 2k + 1. The modulo joins corner 2 back to
  // corner 0. Two triangles per side make six; the ends are left open.
  for (int k = 0; k < 3; ++k) {
    int a0 = base + 2 * k, a1 = a0 + 1;
    int b0 = base + 2 * ((k + 1) % 3), b1 = b0 + 1;
    AddOutward(t, v, centre, a0, a1, b0);
    AddOutward(t, v, centre, b0, a1, b1);
  }
}

void AppendPoint(std::vector<engine::Vec3>& v, std::vector<engine::Vec3>& n, std::vector<int>& t,
                 const WireframeBatch::Point& p) {
  static const engine::Vec3 kAxes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  float r = p.diameter * 0.5f;
  int base = static_cast<int>(v.size());
  for (const engine::Vec3& a : kAxes) {
    v.push_back(p.position + a * r);
    n.push_back(a);
  }
  // Picks one corner from each opposite pair in kAxes (0-1, 2-3, 4-5), which gives the eight faces
  // of the octahedron.
  for (int x = 0; x < 2; ++x)
    for (int y = 2; y < 4; ++y)
      for (int z = 4; z < 6; ++z) AddOutward(t, v, p.position, base + x, base + y, base + z);
}

}  // namespace

// The index returned stays valid because slots are not removed. The new slot is on but has zero
// length until SetSegment gives it ends.
std::size_t WireframeBatch::AddSegment(engine::Color color, float width) {
  segments_.push_back(Segment{engine::Vec3(0), engine::Vec3(0), color, width, true});
  dirty_ = true;
  return segments_.size() - 1;
}

std::size_t WireframeBatch::AddPoint(engine::Color color, float diameter) {
  points_.push_back(Point{engine::Vec3(0), color, diameter, true});
  dirty_ = true;
  return points_.size() - 1;
}

// Also switches the slot on. An unchanged call returns before marking the batch dirty, so
// redrawing the same surface each frame costs no rebuild. An index out of range is ignored.
void WireframeBatch::SetSegment(std::size_t i, engine::Vec3 a, engine::Vec3 b, engine::Color color) {
  if (i >= segments_.size()) return;
  Segment& s = segments_[i];
  if (s.enabled && s.a == a && s.b == b && SameColor(s.color, color)) return;
  s.a = a;
  s.b = b;
  s.color = color;
  s.enabled = true;
  dirty_ = true;
}

// The ends and colour are kept while the slot is off, so switching it on again shows the same
// line.
void WireframeBatch::SetSegmentEnabled(std::size_t i, bool enabled) {
  if (i >= segments_.size() || segments_[i].enabled == enabled) return;
  segments_[i].enabled = enabled;
  dirty_ = true;
}

void WireframeBatch::SetPoint(std::size_t i, engine::Vec3 position, bool enabled) {
  if (i >= points_.size()) return;
  Point& p = points_[i];
  if (p.position == position && p.enabled == enabled) return;
  p.position = position;
  p.enabled = enabled;
  dirty_ = true;
}

void WireframeBatch::SetPointEnabled(std::size_t i, bool enabled) {
  if (i >= points_.size() || points_[i].enabled == enabled) return;
  points_[i].enabled = enabled;
  dirty_ = true;
}

std::size_t WireframeBatch::EnabledSegments() const {
  std::size_t n = 0;
  for (const Segment& s : segments_) n += s.enabled ? 1 : 0;
  return n;
}

std::size_t WireframeBatch::EnabledPoints() const {
  std::size_t n = 0;
  for (const Point& p : points_) n += p.enabled ? 1 : 0;
  return n;
}

// Entries below `used` belong to the current rebuild; later ones are left from earlier rebuilds
// and are taken over with their mesh and material. Adding an entry may move the vector, so the
// returned reference must not be kept across another call.
WireframeBatch::Group& WireframeBatch::GroupFor(std::size_t& used, bool lines, engine::Color c) const {
  for (std::size_t g = 0; g < used; ++g)
    if (groups_[g].lines == lines && SameColor(groups_[g].color, c)) return groups_[g];
  if (used == groups_.size()) groups_.emplace_back();
  Group& g = groups_[used++];
  g.lines = lines;
  g.color = c;
  // A reused entry may have served the other kind before, so its shader is checked as well.
  if (!g.material || g.material->Shader() != (lines ? kLineShader : kPointShader))
    g.material = std::make_shared<engine::Material>(lines ? kLineShader : kPointShader);
  g.material->SetColor(c);
  return g;
}

void WireframeBatch::Rebuild() const {
  // The distinct colours first; a wireframe has one or two.
  std::size_t used = 0;
  for (const Segment& s : segments_)
    if (s.enabled) GroupFor(used, true, s.color);
  for (const Point& p : points_)
    if (p.enabled) GroupFor(used, false, p.color);
  for (std::size_t gi = 0; gi < used; ++gi) {
    Group& g = groups_[gi];
    // Must be emptied for each group, since the Append functions number their corners from the
    // current vertex count.
    vertices_.clear();
    normals_.clear();
    triangles_.clear();
    if (g.lines) {
      for (const Segment& s : segments_)
        if (s.enabled && SameColor(s.color, g.color)) AppendSegment(vertices_, normals_, triangles_, s);
    } else {
      for (const Point& p : points_)
        if (p.enabled && SameColor(p.color, g.color)) AppendPoint(vertices_, normals_, triangles_, p);
    }
    g.mesh.Clear();
    g.mesh.SetVertices(vertices_);
    g.mesh.SetNormals(normals_);
    g.mesh.SetTriangles(triangles_);
  }
  groupsUsed_ = used;
  dirty_ = false;
}

void WireframeBatch::Draw(engine::RenderBackend& backend) const {
  if (dirty_) Rebuild();
  // The meshes are in local space and the matrix is read at each draw, so moving the object needs
  // no rebuild.
  engine::Mat4 m = transform().LocalToWorld();
  for (std::size_t gi = 0; gi < groupsUsed_; ++gi) {
    const Group& g = groups_[gi];
    // Fully transparent lines add nothing to the picture.
    if (g.lines && g.color.a == 0.0f) continue;
    if (g.mesh.TriangleCount() > 0) backend.DrawMesh(g.mesh, m, g.material.get());
  }
}

engine::Bounds WireframeBatch::WorldBounds() const {
  bool any = false;
  engine::Bounds b;
  auto take = [&](engine::Vec3 p, float pad) {
    engine::Bounds pb{p, engine::Vec3(pad)};
    // The first box replaces b instead of being merged, so the default box does not influence the
    // result.
    if (!any) {
      b = pb;
      any = true;
    } else {
      b.Encapsulate(pb);
    }
  };
  for (const Segment& s : segments_)
    if (s.enabled) {
      take(s.a, s.width);
      take(s.b, s.width);
    }
  for (const Point& p : points_)
    if (p.enabled) take(p.position, p.diameter);
  // With nothing enabled, the result is an empty box at the object's position.
  if (!any) return engine::Bounds{transform().Position(), engine::Vec3(0)};
  return b.Transformed(transform().LocalToWorld());
}

std::string WireframeBatch::Describe() const {
  return fmt::format("lines={}/{} points={}/{}", EnabledSegments(), segments_.size(), EnabledPoints(), points_.size());
}

}  // namespace norvane
