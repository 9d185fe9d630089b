// The surface wireframe: distinct edges in first-seen order, a point per
// vertex, pools that only grow and hide their surplus, the colour rules, and
// one batch that draws the lot in a call or two.
#include "ar/placement/mesh_visualizer.hpp"

#include <set>
#include <utility>

#include "platform/render/backend.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"
#include "tests/core/core_test_support.hpp"

using namespace engine;

namespace norvane::testing {
namespace {

// Takes both lists by value and moves them into the mesh, so a caller can pass temporaries without
// a copy. The mesh is shared because a test hands it to the filter and may still change it there.
std::shared_ptr<Mesh> MakeMesh(std::vector<Vec3> v, std::vector<int> t) {
  auto m = std::make_shared<Mesh>("surface");
  m->SetVertices(std::move(v));
  m->SetTriangles(std::move(t));
  return m;
}

// An n-by-n grid of quads in the x-z plane, two triangles each.
std::shared_ptr<Mesh> Grid(int n) {
  std::vector<Vec3> v;
  std::vector<int> t;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) v.push_back({0.1f * static_cast<float>(x), 0, 0.1f * static_cast<float>(z)});
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      // Rows are n + 1 vertices apart. For n = 4, the quad at x = 2, z = 1 has a = 7, b = 8, c =
      // 12, d = 13 and gives triangles (7, 12, 8) and (8, 12, 13), which share the diagonal 8-12.
      // A grid thus has 2n(n + 1) sides plus n * n diagonals: 40 + 16 = 56 edges for n = 4.
      int a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      t.insert(t.end(), {a, c, b, b, c, d});
    }
  return MakeMesh(std::move(v), std::move(t));
}

class MeshVisualizerTest : public CoreTest {
 protected:
  // Sets up what drawing needs except a mesh: a selected model and a reported surface. The filter
  // stays empty, so no wireframe exists until a test assigns a mesh and steps the engine.
  MeshVisualizerTest() {
    manager = &MakeManager();
    manager->SetCurrentTvDescription(&catalogue->TVs[0]);
    manager->SetSelectedModel(&catalogue->TVs[0].AvailableModels[0]);
    GameObject& go = GameObject::Create("Surface");
    filter = &go.AddComponent<MeshFilter>();
    vis = &go.AddComponent<MeshVisualizer>();
    engine.Step();
    vis->OnSurfaceReady();
  }

  // Dereferences without a check, so it may be called only after a step has drawn a mesh with
  // vertices; before that the visualization is null.
  const WireframeBatch& Batch() const { return *vis->visualization->GetComponent<WireframeBatch>(); }
  // Counts the entries being shown, whereas meshLines.size() also includes the hidden ones kept in
  // the pool.
  std::size_t ShownLines() const { return Batch().EnabledSegments(); }
  std::size_t ShownPoints() const { return Batch().EnabledPoints(); }

  GameStateManager* manager = nullptr;
  MeshFilter* filter = nullptr;
  MeshVisualizer* vis = nullptr;
};

struct EdgeCase {
  const char* name;
  std::vector<int> triangles;
  std::vector<std::pair<int, int>> edges;  // expected, in order
};

class CollectEdgesTest : public ::testing::TestWithParam<EdgeCase> {};

// Both the order and the content must match. Each triangle's indices are sorted, then give (low,
// middle), (low, high), (middle, high), with pairs already seen dropped.
TEST_P(CollectEdgesTest, DistinctSortedPairsInFirstSeenOrder) {
  const EdgeCase& c = GetParam();
  std::vector<MeshVisualizer::Edge> out;
  MeshVisualizer::EdgeSet set;
  set.Collect(c.triangles, out);
  std::vector<std::pair<int, int>> got;
  for (auto e : out) got.emplace_back(e.a, e.b);
  EXPECT_EQ(got, c.edges);
}

// In shared_edge the second triangle (2, 1, 3) sorts to 1, 2, 3; its pair (1, 2) is already known,
// so only (1, 3) and (2, 3) are added. In repeated_vertex, 4, 4, 5 yields (4, 4) and then (4, 5)
// twice, leaving two edges.
INSTANTIATE_TEST_SUITE_P(
    Meshes, CollectEdgesTest,
    ::testing::Values(EdgeCase{"one_triangle", {2, 0, 1}, {{0, 1}, {0, 2}, {1, 2}}},
                      EdgeCase{"shared_edge", {0, 1, 2, 2, 1, 3}, {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}}},
                      EdgeCase{"repeated_vertex", {4, 4, 5}, {{4, 4}, {4, 5}}},
                      EdgeCase{"same_triangle_twice", {0, 1, 2, 1, 2, 0}, {{0, 1}, {0, 2}, {1, 2}}},
                      EdgeCase{"trailing_indices_ignored", {0, 1, 2, 3, 4}, {{0, 1}, {0, 2}, {1, 2}}}),
    [](const auto& i) { return std::string(i.param.name); });

// A polygon fanned from its centre (vertex 0): one vertex on every triangle.
std::shared_ptr<Mesh> Fan(int n) {
  std::vector<Vec3> v{{0, 0, 0}};
  std::vector<int> t;
  for (int i = 0; i < n; ++i) {
    float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    v.push_back({std::cos(a), 0, std::sin(a)});
    // The modulo closes the ring: for the last i = n - 1 the next rim vertex is 1 again. Vertex 0
    // ends up as the lower index of n edges, a heavy load on one vertex that a grid never
    // produces.
    t.insert(t.end(), {0, 1 + (i + 1) % n, 1 + i});
  }
  return MakeMesh(std::move(v), std::move(t));
}

TEST(EdgeSetReuse, MatchesAnOrderedSetAcrossMeshesOfEveryShape) {
  // Nothing may carry over between calls. The second Grid(30) has the same edges as the first, so
  // any pair still remembered would be missing from its result.
  MeshVisualizer::EdgeSet set;  // one set, as a visualizer keeps it from frame to frame
  for (const auto& m : {Grid(30), Fan(500), MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2}), Grid(30)}) {
    std::vector<std::pair<int, int>> want;
    std::set<std::pair<int, int>> seen;
    const auto& t = m->Triangles();
    // Reading i + 1 and i + 2 unchecked is fine here because these meshes hold whole triangles
    // only.
    for (std::size_t i = 0; i < t.size(); i += 3) {
      int v[3] = {t[i], t[i + 1], t[i + 2]};
      std::sort(v, v + 3);
      for (auto e : {std::pair{v[0], v[1]}, std::pair{v[0], v[2]}, std::pair{v[1], v[2]}})
        if (seen.insert(e).second) want.push_back(e);
    }
    std::vector<MeshVisualizer::Edge> out;
    set.Collect(t, out);
    std::vector<std::pair<int, int>> got;
    for (auto e : out) got.emplace_back(e.a, e.b);
    EXPECT_EQ(got, want) << m->VertexCount() << " vertices";
  }
}

// Takes away one condition at a time while the others hold, so each is shown to block the drawing
// by itself.
TEST_F(MeshVisualizerTest, DrawsNothingWithoutSurfaceModelOrVertices) {
  filter->sharedMesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 2, 1});
  vis->hasSurface = false;
  engine.Step();
  EXPECT_FALSE(vis->visualization);
  vis->hasSurface = true;
  manager->SetSelectedModel(nullptr);
  engine.Step();
  EXPECT_FALSE(vis->visualization);
  manager->SetSelectedModel(&catalogue->TVs[0].AvailableModels[0]);
  filter->sharedMesh = std::make_shared<Mesh>();
  engine.Step();
  EXPECT_FALSE(vis->visualization);

  filter->sharedMesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 2, 1});
  engine.Step();
  ASSERT_TRUE(vis->visualization);
  EXPECT_EQ(vis->visualization->Name(), "MeshVisualization");
  EXPECT_EQ(vis->visualization->transform().Parent(), &vis->transform());
  EXPECT_EQ(ShownLines(), 3u);
  EXPECT_EQ(ShownPoints(), 3u);

  // An empty mesh afterwards leaves the last wireframe as it was.
  filter->sharedMesh->Clear();
  engine.Step();
  EXPECT_EQ(ShownLines(), 3u);
  EXPECT_EQ(ShownPoints(), 3u);
}

TEST_F(MeshVisualizerTest, PoolsOnlyGrowAndReuseHiddenEntries) {
  filter->sharedMesh = Grid(4);  // 25 vertices, 56 edges
  engine.Step();
  EXPECT_EQ(vis->meshLines.size(), 56u);
  EXPECT_EQ(vis->meshPoints.size(), 25u);
  // Two triangles sharing edge 1-2 have 6 - 1 = 5 distinct edges, so 51 of the 56 pooled lines
  // must be hidden.
  filter->sharedMesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 2, 1, 1, 2, 3});
  engine.Step();
  EXPECT_EQ(vis->meshLines.size(), 56u);
  EXPECT_EQ(vis->meshPoints.size(), 25u);
  EXPECT_EQ(ShownLines(), 5u);
  EXPECT_EQ(ShownPoints(), 4u);
  // Entry i draws the i-th edge in local coordinates of the visualization.
  const auto& seg = Batch().Segments()[vis->meshLines[3].line];
  // The edges come out as 0-1, 0-2, 1-2, 1-3, 2-3, so index 3 is 1-3, from (1, 0, 0) to (1, 0, 1).
  EXPECT_EQ(seg.a, Vec3(1, 0, 0));
  EXPECT_EQ(seg.b, Vec3(1, 0, 1));
  filter->sharedMesh = Grid(4);
  engine.Step();
  EXPECT_EQ(vis->meshLines.size(), 56u);
  EXPECT_EQ(Batch().Segments().size(), 56u);
  EXPECT_EQ(ShownLines(), 56u);
  EXPECT_EQ(ShownPoints(), 25u);
}

TEST_F(MeshVisualizerTest, ColourRulesForLinesAndPoints) {
  filter->sharedMesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 2, 1});
  const Color purple = vis->meshColor;
  engine.Step();
  const Color red{1, 0, 0, 1};
  // The colour changes before the larger mesh arrives, so one step covers both the three points
  // that already exist and the fourth, which is created in red.
  vis->meshColor = red;
  filter->sharedMesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 2, 1, 1, 2, 3});
  engine.Step();
  for (const auto& s : Batch().Segments()) EXPECT_EQ(s.color, red);  // lines follow at once
  EXPECT_EQ(Batch().Points()[0].color, purple);                      // points keep their first colour
  EXPECT_EQ(Batch().Points()[3].color, red);                         // a later point has the new one
  EXPECT_EQ(Batch().Segments()[4].color, red);

  vis->meshColor = {0, 0, 0, 0};
  engine.Step();
  EXPECT_EQ(ShownPoints(), 0u);
  EXPECT_EQ(ShownLines(), 5u);  // still drawn, fully transparent
  for (const auto& s : Batch().Segments()) EXPECT_EQ(s.color, (Color{0, 0, 0, 0}));
}

TEST_F(MeshVisualizerTest, TheWholeWireframeIsAFewDrawCalls) {
  auto null = std::make_unique<NullRenderBackend>();
  // Keeps a plain pointer for reading the stats, since ownership moves to Graphics on the next
  // line. It must not be used after the backend is replaced at the end of the test.
  NullRenderBackend* backend = null.get();
  Graphics::SetBackend(std::move(null));
  GameObject& cam = GameObject::Create("Camera");
  cam.AddComponent<Camera>();
  filter->sharedMesh = Grid(25);  // 1,250 triangles, 1,925 edges, 676 points
  engine.Step();
  // Clears the counts after the step, so that they cover the single RenderFrame below.
  backend->ResetStats();
  Graphics::RenderFrame();
  EXPECT_EQ(backend->Stats().lineDraws, 0u);
  EXPECT_EQ(backend->Stats().meshDraws, 2u);  // the lines and the points

  // Transparent lines draw nothing; there are no points to draw either.
  vis->meshColor = {0, 0, 0, 0};
  engine.Step();
  backend->ResetStats();
  Graphics::RenderFrame();
  EXPECT_EQ(backend->Stats().meshDraws, 0u);
  // Graphics is shared by the whole process, so the counting backend is removed before another
  // test runs.
  Graphics::SetBackend(nullptr);
}

}  // namespace
}  // namespace norvane::testing
