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

#include "ar/markerless/wireframe_batch.hpp"
#include "platform/engine/object.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/renderer.hpp"

namespace norvane {

class MeshVisualizer : public engine::Component {
 public:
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

  // The surface-ready handler.
  void OnSurfaceReady() { hasSurface = true; }

  // Draws the wireframe of `mesh` into the pools (lines in the order their
  // edges first appear, then a point per vertex); surplus entries are hidden.
  void RenderMesh(const engine::Mesh& mesh);

  // Distinct edges of the last drawn mesh, as vertex index pairs (a < b), in
  // first-seen order.
  struct Edge {
    std::int32_t a, b;
  };
  const std::vector<Edge>& Edges() const { return edges_; }

  std::string TypeName() const override { return "MeshVisualizer"; }
  std::string Describe() const override;

  // Collects the distinct edges of `triangles` (index triples) into `out`,
  // in first-seen order. `head` and `next` are scratch space kept between
  // calls so a steady mesh allocates nothing.
  static void CollectEdges(const std::vector<int>& triangles, std::size_t vertexCount, std::vector<Edge>& out,
                           std::vector<std::int32_t>& head, std::vector<std::int32_t>& next);

 private:
  std::vector<Edge> edges_;
  std::vector<std::int32_t> head_, next_;
};

}  // namespace norvane
