#pragma once
// One renderer for a whole wireframe: every line segment and every point is
// a slot here, and the lot is drawn in one mesh draw per colour, however
// many edges the surface has. Slots are only added, never removed; a slot
// that is off is not drawn.
//
// Geometry, in the object's local frame: a segment is a thin triangular
// prism along its two ends (seen as a line from any side), a point a small
// octahedron of the given diameter. The meshes are rebuilt only when a slot
// changed since the last draw.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/engine/math.hpp"
#include "platform/render/material.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/renderer.hpp"

namespace norvane {

class WireframeBatch : public engine::Renderer {
 public:
  // Blend mode of the lines: premultiplied alpha, so a colour of
  // (0, 0, 0, 0) draws nothing at all.
  static constexpr const char* kLineShader = "Legacy Shaders/Particles/Alpha Blended Premultiply";
  static constexpr const char* kPointShader = "Standard";

  struct Segment {
    engine::Vec3 a{0}, b{0};
    engine::Color color{1, 1, 1, 1};
    float width = 0;
    bool enabled = true;
  };
  struct Point {
    engine::Vec3 position{0};
    engine::Color color{1, 1, 1, 1};
    float diameter = 0;
    bool enabled = true;
  };

  std::size_t AddSegment(engine::Color color, float width);
  std::size_t AddPoint(engine::Color color, float diameter);
  void SetSegment(std::size_t i, engine::Vec3 a, engine::Vec3 b, engine::Color color);
  void SetSegmentEnabled(std::size_t i, bool enabled);
  void SetPoint(std::size_t i, engine::Vec3 position, bool enabled);
  void SetPointEnabled(std::size_t i, bool enabled);

  const std::vector<Segment>& Segments() const { return segments_; }
  const std::vector<Point>& Points() const { return points_; }
  std::size_t EnabledSegments() const;
  std::size_t EnabledPoints() const;

  engine::Bounds WorldBounds() const override;
  void Draw(engine::RenderBackend& backend) const override;
  std::string TypeName() const override { return "WireframeBatch"; }
  std::string Describe() const override;

 private:
  // Slots of one colour, drawn with one mesh and one material.
  struct Group {
    engine::Color color;
    bool lines = true;
    engine::Mesh mesh;
    std::shared_ptr<engine::Material> material;
  };
  void Rebuild() const;
  Group& GroupFor(std::size_t& used, bool lines, engine::Color c) const;

  std::vector<Segment> segments_;
  std::vector<Point> points_;
  mutable bool dirty_ = true;
  mutable std::vector<Group> groups_;
  mutable std::size_t groupsUsed_ = 0;
  mutable std::vector<engine::Vec3> vertices_, normals_;
  mutable std::vector<int> triangles_;
};

}  // namespace norvane
