#pragma once
// The detected surface shown as a wireframe: every distinct edge of the
// surface mesh as a thin line and every vertex as a small point, redrawn
// every frame from the mesh the AR kit keeps in this object's mesh filter.
// `meshColor` is the one knob other components turn to show, tint or hide
// it.
//
// Lines and points are pooled slots of one WireframeBatch renderer on the
// "MeshVisualization" child, so the whole wireframe is a draw call or two.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ar/placement/wireframe_batch.hpp"
#include "platform/engine/object.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/renderer.hpp"

namespace norvane {

class MeshVisualizer : public engine::Component {
 public:
  // An edge as a vertex index pair, a <= b.
  struct Edge {
    std::int32_t a, b;
  };

  // One pooled line: a segment slot of the batch on `parentTransform`'s
  // object (added there on first use).
  class LineWithRenderer {
   public:
    LineWithRenderer(engine::Transform& parentTransform, engine::Color meshColor, float lineWidth);
    void RenderLine(engine::Vec3 v0, engine::Vec3 v1, engine::Color color);
    void SetEnabled(bool enabled);  // the line's renderer on or off
    WireframeBatch* renderer;
    std::size_t line;  // slot index in the batch
  };
  // One pooled point (a small sphere); its colour is the one it was built
  // with, for good.
  class PointWithRenderer {
   public:
    PointWithRenderer(engine::Transform& parentTransform, engine::Color meshColor, float pointWidth);
    void RenderPoint(engine::Vec3 v0, bool render);
    void SetEnabled(bool enabled);
    WireframeBatch* renderer;
    std::size_t point;
  };

  // ---- scene data ----
  engine::Color meshColor{0.541f, 0.0f, 0.796f, 0.5f};
  float lineWidth = 0.007f;
  float pointWidth = 0.015f;

  // ---- state ----
  engine::Ref<engine::MeshFilter> meshFilter;
  engine::Ref<engine::GameObject> visualization;
  // Set once the AR kit's surface-ready event has fired.
  bool hasSurface = false;
  std::vector<LineWithRenderer> meshLines;
  std::vector<PointWithRenderer> meshPoints;

  void Start() override;
  void Update() override;

  // The wireframe's own colour made fully transparent: hidden, so that a
  // later tint of its alpha brings it back in its colour, not in black.
  engine::Color HiddenColor() const { return engine::Color{ownColor_.r, ownColor_.g, ownColor_.b, 0.0f}; }

  // The surface-ready handler.
  void OnSurfaceReady() { hasSurface = true; }

  // Draws the wireframe of `mesh` into the pools (lines in the order their
  // edges first appear, then a point per vertex); surplus entries are hidden.
  void RenderMesh(const engine::Mesh& mesh);

  // The pool half of RenderMesh: draws the given edges (vertex index pairs
  // of `mesh`) and the points of its vertices.
  void RenderEdges(const engine::Mesh& mesh, const std::vector<Edge>& edges);

  // Distinct edges of the last drawn mesh, in first-seen order.
  const std::vector<Edge>& Edges() const { return edges_; }

  std::string TypeName() const override { return "MeshVisualizer"; }
  std::string Describe() const override;

  // The distinct edges of a triangle list (index triples; trailing indices
  // that make no triple are ignored), in first-seen order. Keeps its table
  // between calls, so a mesh that does not grow allocates nothing.
  class EdgeSet {
   public:
    void Collect(const std::vector<int>& triangles, std::vector<Edge>& out);

   private:
    struct Slot {
      std::uint64_t key = 0;
      std::uint32_t generation = 0;
    };
    std::vector<Slot> slots_;
    unsigned shift_ = 60;
    std::uint32_t generation_ = 0;
  };

 private:
  std::vector<Edge> edges_;
  EdgeSet edgeSet_;
  engine::Color ownColor_{0.541f, 0.0f, 0.796f, 0.5f};  // meshColor as the scene set it
};

}  // namespace norvane
