/*
 * Turns the surface mesh into pooled line and point slots. Once a model is selected and hasSurface
 * is set, Update passes the filter's mesh to RenderMesh each frame, which gathers the distinct
 * edges through CollectEdges, draws edge i in line slot i and vertex k in point slot k, and
 * disables the slots left over. The pool entries hold raw pointers to the batch on the
 * visualization object, so the pools have to be emptied whenever that object is replaced.
 */
#include "ar/markerless/mesh_visualizer.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/game_state_manager.hpp"

namespace norvane {

namespace {
// Finds or adds the batch on the parent's object, so the lines and points built on one parent
// share a renderer.
WireframeBatch& BatchOn(engine::Transform& parent) {
  engine::GameObject& go = parent.gameObject();
  if (auto* b = go.GetComponent<WireframeBatch>()) return *b;
  return go.AddComponent<WireframeBatch>();
}
}  // namespace

// The class declares renderer before line, so it is initialised first; AddSegment here depends on
// that order.
MeshVisualizer::LineWithRenderer::LineWithRenderer(engine::Transform& parentTransform, engine::Color meshColor,
                                                   float lineWidth)
    : renderer(&BatchOn(parentTransform)), line(renderer->AddSegment(meshColor, lineWidth)) {}

void MeshVisualizer::LineWithRenderer::RenderLine(engine::Vec3 v0, engine::Vec3 v1, engine::Color color) {
  renderer->SetSegment(line, v0, v1, color);
}

void MeshVisualizer::LineWithRenderer::SetEnabled(bool enabled) {
  renderer->SetSegmentEnabled(line, enabled);
}

MeshVisualizer::PointWithRenderer::PointWithRenderer(engine::Transform& parentTransform, engine::Color meshColor,
                                                     float pointWidth)
    : renderer(&BatchOn(parentTransform)), point(renderer->AddPoint(meshColor, pointWidth)) {}

void MeshVisualizer::PointWithRenderer::RenderPoint(engine::Vec3 v0, bool render) {
  renderer->SetPoint(point, v0, render);
}

void MeshVisualizer::PointWithRenderer::SetEnabled(bool enabled) {
  renderer->SetPointEnabled(point, enabled);
}

void MeshVisualizer::Start() {
  meshLines.clear();
  meshPoints.clear();
  engine::MeshFilter* f = GetComponent<engine::MeshFilter>();
  if (!f) f = &gameObject().AddComponent<engine::MeshFilter>();
  meshFilter = f;
}

void MeshVisualizer::Update() {
  if (!GameStateManager::Instance().SelectedModel() || !hasSurface) return;
  engine::MeshFilter* f = meshFilter.Get();
  if (!f || !f->sharedMesh || f->sharedMesh->VertexCount() == 0) return;
  RenderMesh(*f->sharedMesh);
}

// head[a] is the index in out of the newest edge whose lower vertex is a, next[e] is the edge
// filed there before e, and -1 ends the list. Triangles (0, 1, 2) and (2, 1, 3) give 0-1, 0-2,
// 1-2, 1-3 and 2-3; the second 1-2 is found in vertex 1's list and skipped. Indices are used
// unchecked and must lie in 0 to vertexCount - 1.
void MeshVisualizer::CollectEdges(const std::vector<int>& triangles, std::size_t vertexCount, std::vector<Edge>& out,
                                  std::vector<std::int32_t>& head, std::vector<std::int32_t>& next) {
  // Each edge is filed under its lower vertex: a vertex has a handful of
  // edges, so a lookup walks a short list, and the whole pass is linear.
  out.clear();
  next.clear();
  head.assign(vertexCount, -1);
  auto add = [&](std::int32_t a, std::int32_t b) {
    for (std::int32_t e = head[static_cast<std::size_t>(a)]; e >= 0; e = next[static_cast<std::size_t>(e)])
      if (out[static_cast<std::size_t>(e)].b == b) return;
    // next grows in step with out, so one edge index serves both; head has to take out.size()
    // before the push.
    next.push_back(head[static_cast<std::size_t>(a)]);
    head[static_cast<std::size_t>(a)] = static_cast<std::int32_t>(out.size());
    out.push_back(Edge{a, b});
  };
  // Rounds down to whole triples: of 8 indices 6 are used.
  const std::size_t n = triangles.size() / 3 * 3;
  for (std::size_t i = 0; i < n; i += 3) {
    std::int32_t v[3] = {triangles[i], triangles[i + 1], triangles[i + 2]};
    // Three compare-and-swaps sort the triple, so a shared edge is filed the same way whichever
    // direction its triangles run.
    if (v[0] > v[1]) std::swap(v[0], v[1]);
    if (v[1] > v[2]) std::swap(v[1], v[2]);
    if (v[0] > v[1]) std::swap(v[0], v[1]);
    add(v[0], v[1]);
    add(v[0], v[2]);
    add(v[1], v[2]);
  }
}

void MeshVisualizer::RenderMesh(const engine::Mesh& mesh) {
  if (!visualization) {
    // Pool entries live in the batch of the visualization object: a new
    // object starts new pools.
    meshLines.clear();
    meshPoints.clear();
    engine::GameObject& v = engine::GameObject::Create("MeshVisualization", &transform());
    v.AddComponent<WireframeBatch>();
    visualization = v;
  }
  engine::Transform& parent = visualization->transform();
  const std::vector<engine::Vec3>& verts = mesh.Vertices();

  CollectEdges(mesh.Triangles(), verts.size(), edges_, head_, next_);
  for (std::size_t i = 0; i < edges_.size(); ++i) {
    if (meshLines.size() < i + 1) meshLines.emplace_back(parent, meshColor, lineWidth);
    meshLines[i].RenderLine(verts[static_cast<std::size_t>(edges_[i].a)], verts[static_cast<std::size_t>(edges_[i].b)],
                            meshColor);
  }
  for (std::size_t i = edges_.size(); i < meshLines.size(); ++i) meshLines[i].SetEnabled(false);

  // Only the all-zero colour turns the points off; any other tint reaches the lines alone.
  const bool render = !(meshColor == engine::Color{0, 0, 0, 0});
  for (std::size_t k = 0; k < verts.size(); ++k) {
    if (meshPoints.size() < k + 1) meshPoints.emplace_back(parent, meshColor, pointWidth);
    meshPoints[k].RenderPoint(verts[k], render);
  }
  for (std::size_t k = verts.size(); k < meshPoints.size(); ++k) meshPoints[k].SetEnabled(false);
}

std::string MeshVisualizer::Describe() const {
  std::size_t lines = 0, points = 0;
  if (visualization)
    if (auto* b = visualization->GetComponent<WireframeBatch>()) {
      lines = b->EnabledSegments();
      points = b->EnabledPoints();
    }
  return fmt::format("meshColor=({:.3f}, {:.3f}, {:.3f}, {:.3f}) surface={} lines={} points={}", meshColor.r,
                     meshColor.g, meshColor.b, meshColor.a, hasSurface ? 1 : 0, lines, points);
}

}  // namespace norvane
