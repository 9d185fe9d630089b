#pragma once
// Triangle meshes, shared between mesh filters and mesh colliders through
// std::shared_ptr: whoever writes the mesh (an AR surface, a primitive
// builder) is seen at once by every holder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/bounds.hpp"
#include "platform/engine/math.hpp"
#include "platform/render/gpu_link.hpp"

namespace engine {

class Mesh {
 public:
  Mesh() = default;
  explicit Mesh(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }

  // Setting the vertices recomputes the bounds. Triangles that no longer fit
  // the new vertex count are dropped (with an error in the log).
  const std::vector<Vec3>& Vertices() const { return vertices_; }
  void SetVertices(std::vector<Vec3> v);
  std::size_t VertexCount() const { return vertices_.size(); }

  // Index triples, front faces clockwise when seen from the front (the side
  // the face normal points to). A list whose length is not a multiple of 3 or
  // that names a missing vertex is refused with an error, keeping the old one.
  const std::vector<int>& Triangles() const { return triangles_; }
  bool SetTriangles(std::vector<int> t);
  std::size_t TriangleCount() const { return triangles_.size() / 3; }

  // Per-vertex attributes; a list of another length than the vertices is
  // refused with an error.
  const std::vector<Vec3>& Normals() const { return normals_; }
  bool SetNormals(std::vector<Vec3> n);
  const std::vector<Vec2>& UV() const { return uv_; }
  bool SetUV(std::vector<Vec2> uv);

  // Smooth vertex normals: area-weighted sum of the adjacent face normals.
  void RecalculateNormals();
  void RecalculateBounds();
  const Bounds& GetBounds() const { return bounds_; }

  void Clear();  // vertices, triangles and attributes
  // Bumped by every change, so consumers can cache derived data.
  std::uint64_t Version() const { return version_; }

  // Face normal of triangle i (unit length; zero for a degenerate one).
  Vec3 FaceNormal(std::size_t i) const;

  // The backend's copy of this mesh.
  GpuLink& Gpu() const { return gpu_; }

  // Simple shapes, centred on the origin.
  static std::shared_ptr<Mesh> Cube(float size = 1.0f);
  static std::shared_ptr<Mesh> Quad(float size = 1.0f);  // in the x-y plane, facing -z
  static std::shared_ptr<Mesh> Sphere(float diameter = 1.0f, int segments = 12);

 private:
  std::string name_;
  std::vector<Vec3> vertices_;
  std::vector<int> triangles_;
  std::vector<Vec3> normals_;
  std::vector<Vec2> uv_;
  Bounds bounds_;
  std::uint64_t version_ = 0;
  mutable GpuLink gpu_;
};

}  // namespace engine
