/*
 * Draws the surface mesh as pooled lines and points, finding the distinct edges with a hash table.
 * Start takes the mesh filter and subscribes to the surface-ready event; once a model is selected
 * and hasSurface is set, Update sends the mesh through RenderMesh, which collects the edges and
 * hands them to RenderEdges. The pools belong to the current visualization object and start again
 * with a new one.
 */
#include "ar/placement/mesh_visualizer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

#include "core/game_state_manager.hpp"
#include "platform/services/ar_kit.hpp"

namespace norvane {

namespace {
WireframeBatch& BatchOn(engine::Transform& parent) {
  engine::GameObject& go = parent.gameObject();
  if (auto* b = go.GetComponent<WireframeBatch>()) return *b;
  return go.AddComponent<WireframeBatch>();
}
}  // namespace

// line is built from renderer, so the class has to declare renderer first.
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
  // Copies the colour as it stands at Start; later changes to meshColor do not reach the copy.
  ownColor_ = meshColor;
  meshLines.clear();
  meshPoints.clear();
  engine::MeshFilter* f = GetComponent<engine::MeshFilter>();
  if (!f) f = &gameObject().AddComponent<engine::MeshFilter>();
  meshFilter = f;
  // Looked up on this same object; without one no handler is attached here.
  if (auto* surface = GetComponent<platform::ArKitSurface>())
    Subscribe(surface->SurfaceReady, [this] { OnSurfaceReady(); });
}

void MeshVisualizer::Update() {
  if (!GameStateManager::Instance().SelectedModel() || !hasSurface) return;
  engine::MeshFilter* f = meshFilter.Get();
  if (!f || !f->sharedMesh || f->sharedMesh->VertexCount() == 0) return;
  RenderMesh(*f->sharedMesh);
}

void MeshVisualizer::EdgeSet::Collect(const std::vector<int>& triangles, std::vector<Edge>& out) {
  // Open addressing over packed index pairs, four slots per triangle: at
  // most three quarters full, about a third for a connected surface. A new
  // generation empties the table without touching it, so a steady mesh
  // costs one pass over its triangles and no allocation.
  out.clear();
  const std::size_t n = triangles.size() / 3 * 3;
  // The size is a power of two so that a mask can wrap the probe: 100 triangles need 400 slots and
  // get 512.
  std::size_t want = 16;
  while (want < n / 3 * 4) want <<= 1;
  // The table only grows, so a smaller mesh reuses the larger one.
  if (want > slots_.size()) {
    slots_.assign(want, Slot{});
    // Leaves the top log2(want) bits of a 64-bit product: 512 slots give a shift of 64 - 9 = 55
    // and an index of 0 to 511.
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(want));
    generation_ = 0;
  }
  if (++generation_ == 0) {  // wrapped: every slot may look current
    std::fill(slots_.begin(), slots_.end(), Slot{});
    generation_ = 1;
  }
  const std::size_t mask = slots_.size() - 1;
  auto add = [&](std::int32_t a, std::int32_t b) {
    // One index fills the high 32 bits and the other the low 32, so distinct pairs have distinct
    // keys: (1, 2) packs to 0x100000002.
    const std::uint64_t key =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
    // Multiplication carries low bits upwards, so the top of the product is the well-mixed part
    // and supplies the index.
    std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    for (;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      // A slot from an older generation counts as empty and ends the probe: the pair is new, so it
      // takes the slot and joins out. With at most three edges to four slots, the probe always
      // meets such a slot or its own key.
      if (s.generation != generation_) {
        s.key = key;
        s.generation = generation_;
        out.push_back(Edge{a, b});
        return;
      }
      if (s.key == key) return;
    }
  };
  for (std::size_t i = 0; i < n; i += 3) {
    std::int32_t v[3] = {triangles[i], triangles[i + 1], triangles[i + 2]};
    // Sorting gives a shared edge the same key from both its triangles: (0, 1, 2) and (2, 1, 3)
    // yield five edges, not six.
    if (v[0] > v[1]) std::swap(v[0], v[1]);
    if (v[1] > v[2]) std::swap(v[1], v[2]);
    if (v[0] > v[1]) std::swap(v[0], v[1]);
    add(v[0], v[1]);
    add(v[0], v[2]);
    add(v[1], v[2]);
  }
}

void MeshVisualizer::RenderMesh(const engine::Mesh& mesh) {
  edgeSet_.Collect(mesh.Triangles(), edges_);
  RenderEdges(mesh, edges_);
}

// Edge indices are used unchecked, so the list has to belong to this mesh.
void MeshVisualizer::RenderEdges(const engine::Mesh& mesh, const std::vector<Edge>& edges) {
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
  for (std::size_t i = 0; i < edges.size(); ++i) {
    // Width is passed only when a slot is made, while the colour is passed again on every draw.
    if (meshLines.size() < i + 1) meshLines.emplace_back(parent, meshColor, lineWidth);
    meshLines[i].RenderLine(verts[static_cast<std::size_t>(edges[i].a)], verts[static_cast<std::size_t>(edges[i].b)],
                            meshColor);
  }
  // Surplus slots are switched off but kept, so a mesh that shrinks and grows again adds none
  // until it passes its earlier peak.
  for (std::size_t i = edges.size(); i < meshLines.size(); ++i) meshLines[i].SetEnabled(false);

  // Points of a wireframe hidden in its own colour are not drawn either.
  const bool render = meshColor.a != 0.0f;
  for (std::size_t k = 0; k < verts.size(); ++k) {
    // A point is given its colour only here; a later meshColor affects it just through the
    // zero-alpha test above.
    if (meshPoints.size() < k + 1) meshPoints.emplace_back(parent, meshColor, pointWidth);
    meshPoints[k].RenderPoint(verts[k], render);
  }
  for (std::size_t k = verts.size(); k < meshPoints.size(); ++k) meshPoints[k].SetEnabled(false);
}

std::string MeshVisualizer::Describe() const {
  // Both counts stay 0 until the first draw has made the visualization object.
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
