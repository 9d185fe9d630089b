/*
 * Keeps a triangle mesh as parallel vertex, index, normal and uv lists, and builds the quad, cube
 * and sphere on top of them. The vertex count is the measure for the other lists, so vertices are
 * set first and later setters are checked against them. A refused list leaves both the old data
 * and the version as they were, while an accepted one raises the version that consumers compare.
 * Normals follow a change of shape only when RecalculateNormals is called or new ones are set.
 */
#include "platform/render/mesh.hpp"

#include <cmath>
#include <numbers>

#include "platform/engine/log.hpp"

namespace engine {

namespace {
std::string Label(const std::string& name) {
  return name.empty() ? std::string("mesh") : "mesh '" + name + "'";
}

bool IndicesFit(const std::vector<int>& t, std::size_t vertexCount) {
  for (int i : t)
    if (i < 0 || static_cast<std::size_t>(i) >= vertexCount) return false;
  return true;
}
}  // namespace

void Mesh::SetVertices(std::vector<Vec3> v) {
  vertices_ = std::move(v);
  // Checks the old triangles against the new vertices: going from 4 vertices to 3 clears the whole
  // list if an index 3 is in it, while growing to 5 keeps it.
  if (!IndicesFit(triangles_, vertices_.size())) {
    Log::Error("[Mesh] " + Label(name_) + ": triangles refer to vertices beyond the new count " +
               std::to_string(vertices_.size()) + "; triangles cleared");
    triangles_.clear();
  }
  // Attributes survive when the count is unchanged, so moving the points of a mesh keeps its old
  // normals until they are recalculated.
  if (normals_.size() != vertices_.size()) normals_.clear();
  if (uv_.size() != vertices_.size()) uv_.clear();
  RecalculateBounds();
  ++version_;
}

bool Mesh::SetTriangles(std::vector<int> t) {
  // An empty list passes this test and the next, which is how a caller removes the triangles
  // alone.
  if (t.size() % 3 != 0) {
    Log::Error("[Mesh] " + Label(name_) + ": triangle index count " + std::to_string(t.size()) +
               " is not a multiple of 3; ignored");
    return false;
  }
  if (!IndicesFit(t, vertices_.size())) {
    Log::Error("[Mesh] " + Label(name_) + ": triangle index out of range 0.." + std::to_string(vertices_.size()) +
               "; ignored");
    return false;
  }
  triangles_ = std::move(t);
  ++version_;
  return true;
}

bool Mesh::SetNormals(std::vector<Vec3> n) {
  // An empty list is accepted at any vertex count and drops the normals.
  if (!n.empty() && n.size() != vertices_.size()) {
    Log::Error("[Mesh] " + Label(name_) + ": " + std::to_string(n.size()) + " normals for " +
               std::to_string(vertices_.size()) + " vertices; ignored");
    return false;
  }
  normals_ = std::move(n);
  ++version_;
  return true;
}

bool Mesh::SetUV(std::vector<Vec2> uv) {
  if (!uv.empty() && uv.size() != vertices_.size()) {
    Log::Error("[Mesh] " + Label(name_) + ": " + std::to_string(uv.size()) + " uv for " +
               std::to_string(vertices_.size()) + " vertices; ignored");
    return false;
  }
  uv_ = std::move(uv);
  ++version_;
  return true;
}

// The caller keeps i below TriangleCount(), as the index is not checked here. For the first
// triangle of Quad(1), 0-2-1, the edges are (0,1,0) and (1,0,0), whose cross product is (0,0,-1).
Vec3 Mesh::FaceNormal(std::size_t i) const {
  const Vec3& a = vertices_[static_cast<std::size_t>(triangles_[i * 3])];
  const Vec3& b = vertices_[static_cast<std::size_t>(triangles_[i * 3 + 1])];
  const Vec3& c = vertices_[static_cast<std::size_t>(triangles_[i * 3 + 2])];
  Vec3 n = glm::cross(b - a, c - a);
  float len = glm::length(n);
  return len > 1e-20f ? n / len : Vec3(0);
}

void Mesh::RecalculateNormals() {
  std::vector<Vec3> n(vertices_.size(), Vec3(0));
  // Written as i + 2 < size because size - 2 would wrap round to a huge unsigned number on an
  // empty list.
  for (std::size_t i = 0; i + 2 < triangles_.size(); i += 3) {
    auto ia = static_cast<std::size_t>(triangles_[i]);
    auto ib = static_cast<std::size_t>(triangles_[i + 1]);
    auto ic = static_cast<std::size_t>(triangles_[i + 2]);
    // The unnormalised cross product weighs each face by its area.
    Vec3 f = glm::cross(vertices_[ib] - vertices_[ia], vertices_[ic] - vertices_[ia]);
    // Vertices shared between faces collect a share from each, which smooths the edge; faces with
    // vertices of their own stay flat.
    n[ia] += f;
    n[ib] += f;
    n[ic] += f;
  }
  for (Vec3& v : n) {
    float len = glm::length(v);
    // A vertex that no triangle uses has a zero sum and keeps a zero normal, where a division
    // would give NaN.
    v = len > 1e-20f ? v / len : Vec3(0);
  }
  normals_ = std::move(n);
  ++version_;
}

void Mesh::RecalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = Bounds{};
    return;
  }
  // Starts from a real vertex, since starting from zero would stretch the box of an off-centre
  // mesh to the origin.
  Vec3 mn = vertices_[0], mx = vertices_[0];
  for (const Vec3& v : vertices_) {
    mn = glm::min(mn, v);
    mx = glm::max(mx, v);
  }
  bounds_ = Bounds::FromMinMax(mn, mx);
}

void Mesh::Clear() {
  vertices_.clear();
  triangles_.clear();
  normals_.clear();
  uv_.clear();
  bounds_ = Bounds{};
  // The count goes on rather than restarting, so a cache does not mistake the emptied mesh for an
  // earlier state.
  ++version_;
}

std::shared_ptr<Mesh> Mesh::Quad(float size) {
  auto m = std::make_shared<Mesh>("Quad");
  float h = size * 0.5f;
  // Goes first: on a mesh still without vertices the uv and triangle lists below would be refused.
  m->SetVertices({{-h, -h, 0}, {h, -h, 0}, {-h, h, 0}, {h, h, 0}});
  m->SetUV({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  // Clockwise seen from -z, so the face points at a default camera behind it.
  m->SetTriangles({0, 2, 1, 2, 3, 1});
  m->RecalculateNormals();
  return m;
}

std::shared_ptr<Mesh> Mesh::Cube(float size) {
  auto m = std::make_shared<Mesh>("Cube");
  float h = size * 0.5f;
  std::vector<Vec3> v;
  std::vector<Vec2> uv;
  std::vector<int> t;
  // One quad per face, own vertices so normals stay flat.
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& n : normals) {
    // u must not be parallel to n, or the cross product below would be zero and the face would
    // collapse to a line.
    Vec3 u = std::fabs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    Vec3 w = glm::cross(n, u);  // u, w span the face
    int base = static_cast<int>(v.size());
    // For n = (1,0,0), u is (0,1,0) and w is (0,0,1), so at size 1 this first corner is
    // (0.5,-0.5,-0.5).
    v.push_back((n - u - w) * h);
    v.push_back((n + u - w) * h);
    v.push_back((n + u + w) * h);
    v.push_back((n - u + w) * h);
    uv.insert(uv.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Pick the winding whose cross product points along n.
    Vec3 f = glm::cross(v[static_cast<std::size_t>(base + 1)] - v[static_cast<std::size_t>(base)],
                        v[static_cast<std::size_t>(base + 2)] - v[static_cast<std::size_t>(base)]);
    if (glm::dot(f, n) > 0) {
      t.insert(t.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    } else {
      t.insert(t.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
  }
  m->SetVertices(std::move(v));
  m->SetUV(std::move(uv));
  m->SetTriangles(std::move(t));
  m->RecalculateNormals();
  return m;
}

std::shared_ptr<Mesh> Mesh::Sphere(float diameter, int segments) {
  auto m = std::make_shared<Mesh>("Sphere");
  if (segments < 3) segments = 3;
  // The default 12 segments give 7 rings, hence 8 rows of 13 vertices.
  const int rings = segments / 2 + 1;
  const float r = diameter * 0.5f;
  std::vector<Vec3> v;
  std::vector<Vec2> uv;
  for (int i = 0; i <= rings; ++i) {
    float phi = std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(rings);
    // Runs to segments inclusive: the first and last columns share their place but have u = 0 and
    // u = 1, so the texture does not run backwards across the seam.
    for (int j = 0; j <= segments; ++j) {
      float th = 2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / static_cast<float>(segments);
      v.push_back(Vec3(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th)) * r);
      uv.push_back({static_cast<float>(j) / static_cast<float>(segments),
                    1.0f - static_cast<float>(i) / static_cast<float>(rings)});
    }
  }
  std::vector<int> t;
  const int row = segments + 1;
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      int a = i * row + j, b = a + 1, c = a + row, d = c + 1;
      // Outward facing: a (top) -> b -> c (below) is clockwise seen from outside.
      if (i != 0) t.insert(t.end(), {a, b, c});
      // In the first ring a and b both sit at the top pole, and in the last c and d meet at the
      // bottom one; the triangle holding both would have no area, so it is left out.
      if (i != rings - 1) t.insert(t.end(), {b, d, c});
    }
  // Taken from v before v is moved into the mesh below.
  std::vector<Vec3> n;
  n.reserve(v.size());
  for (const Vec3& p : v) n.push_back(glm::normalize(p));  // exact, also at the seam and poles
  m->SetVertices(std::move(v));
  m->SetUV(std::move(uv));
  m->SetTriangles(std::move(t));
  m->SetNormals(std::move(n));
  return m;
}

}  // namespace engine
