// The surface wireframe's per-frame work: rebuilding the set of distinct
// edges from the surface's triangles and updating the pooled lines and
// points, for meshes of 100 to 20,000 triangles. Next to it, the same
// edge set (same edges, same first-seen order) built by sort-and-unique, by
// std::unordered_set and by a plain open-addressing table, each also with the
// same pool update after it.
//
// Counters: allocs_per_frame counts operator new calls inside the timed
// loop, after a first frame has grown the pools and tables.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "ar/placement/mesh_visualizer.hpp"
#include "core/game_state_manager.hpp"
#include "platform/engine/engine.hpp"

namespace {
std::atomic<long long> gAllocations{0};
}  // namespace

// The counting allocator below pairs malloc with free itself; g++ cannot see
// that through the replaced operators once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using Edge = norvane::MeshVisualizer::Edge;

// A surface as the AR kit grows it: a jittered grid of roughly `triangles`
// triangles, or a polygon fanned from its centre (every triangle shares one
// vertex).
std::shared_ptr<engine::Mesh> Surface(int triangles, bool fan) {
  std::vector<engine::Vec3> v;
  std::vector<int> t;
  if (fan) {
    v.push_back({0, 0, 0});
    for (int i = 0; i < triangles; ++i) {
      float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(triangles);
      v.push_back({std::cos(a), 0, std::sin(a)});
      t.insert(t.end(), {0, 1 + (i + 1) % triangles, 1 + i});
    }
  } else {
    const int n = std::max(1, static_cast<int>(std::lround(std::sqrt(triangles / 2.0))));
    for (int z = 0; z <= n; ++z)
      for (int x = 0; x <= n; ++x)
        v.push_back({0.05f * static_cast<float>(x) + 0.01f * std::sin(static_cast<float>(x * 7 + z)), 0,
                     0.05f * static_cast<float>(z) + 0.01f * std::cos(static_cast<float>(x + z * 5))});
    for (int z = 0; z < n; ++z)
      for (int x = 0; x < n; ++x) {
        int a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
        t.insert(t.end(), {a, c, b, b, c, d});
      }
  }
  auto m = std::make_shared<engine::Mesh>("surface");
  m->SetVertices(std::move(v));
  m->SetTriangles(std::move(t));
  return m;
}

void Sort3(const std::vector<int>& t, std::size_t i, std::int32_t v[3]) {
  v[0] = t[i];
  v[1] = t[i + 1];
  v[2] = t[i + 2];
  if (v[0] > v[1]) std::swap(v[0], v[1]);
  if (v[1] > v[2]) std::swap(v[1], v[2]);
  if (v[0] > v[1]) std::swap(v[0], v[1]);
}

std::uint64_t Key(std::int32_t a, std::int32_t b) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

// Baseline 1: every pair with its position, sorted by pair then position,
// the first of each run kept, and the survivors put back in position order.
// Buffers are kept between frames, as the pools are.
struct SortUnique {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
  __attribute__((noinline)) void Collect(const std::vector<int>& t, std::vector<Edge>& out) {
    pairs.clear();
    out.clear();
    const std::size_t n = t.size() / 3 * 3;
    std::uint32_t pos = 0;
    for (std::size_t i = 0; i < n; i += 3) {
      std::int32_t v[3];
      Sort3(t, i, v);
      pairs.push_back({Key(v[0], v[1]), pos++});
      pairs.push_back({Key(v[0], v[2]), pos++});
      pairs.push_back({Key(v[1], v[2]), pos++});
    }
    std::sort(pairs.begin(), pairs.end());
    auto last =
        std::unique(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first == b.first; });
    pairs.erase(last, pairs.end());
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& p : pairs)
      out.push_back(Edge{static_cast<std::int32_t>(p.first >> 32), static_cast<std::int32_t>(p.first & 0xffffffffu)});
  }
};

// Baseline 2: the standard hash set, reserved once and cleared every frame.
struct HashSet {
  std::unordered_set<std::uint64_t> set;
  __attribute__((noinline)) void Collect(const std::vector<int>& t, std::vector<Edge>& out) {
    set.clear();
    out.clear();
    const std::size_t n = t.size() / 3 * 3;
    auto add = [&](std::int32_t a, std::int32_t b) {
      if (set.insert(Key(a, b)).second) out.push_back(Edge{a, b});
    };
    for (std::size_t i = 0; i < n; i += 3) {
      std::int32_t v[3];
      Sort3(t, i, v);
      add(v[0], v[1]);
      add(v[0], v[2]);
      add(v[1], v[2]);
    }
  }
};

// Baseline 3: an open-addressing peer, written plainly: linear probing in a
// power-of-two table kept at most half full, each slot stamped with the
// frame that filled it, so a new frame clears nothing.
struct OpenAddressing {
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t stamp = 0;
  };
  std::vector<Slot> slots;
  std::uint32_t stamp = 0;
  __attribute__((noinline)) void Collect(const std::vector<int>& t, std::vector<Edge>& out) {
    out.clear();
    const std::size_t n = t.size() / 3 * 3;
    std::size_t size = 16;
    while (size < n * 2) size *= 2;  // at most n edges: at most half full
    if (slots.size() < size || ++stamp == 0) {
      slots.assign(std::max(size, slots.size()), Slot{});
      stamp = 1;
    }
    const std::size_t mask = slots.size() - 1;
    auto add = [&](std::int32_t a, std::int32_t b) {
      const std::uint64_t k = Key(a, b);
      std::size_t i = static_cast<std::size_t>((k * 0x9e3779b97f4a7c15ull) >> 20) & mask;
      for (;; i = (i + 1) & mask) {
        Slot& s = slots[i];
        if (s.stamp != stamp) {
          s = Slot{k, stamp};
          out.push_back(Edge{a, b});
          return;
        }
        if (s.key == k) return;
      }
    };
    for (std::size_t i = 0; i < n; i += 3) {
      std::int32_t v[3];
      Sort3(t, i, v);
      add(v[0], v[1]);
      add(v[0], v[2]);
      add(v[1], v[2]);
    }
  }
};

struct Ours {
  norvane::MeshVisualizer::EdgeSet set;
  __attribute__((noinline)) void Collect(const std::vector<int>& t, std::vector<Edge>& out) { set.Collect(t, out); }
};

// A visualizer on its own object, with a chosen model so it draws.
struct Rig {
  engine::Engine engine;
  norvane::MeshVisualizer* vis = nullptr;
  Rig() {
    engine::GameObject& go = engine::GameObject::Create("Surface");
    vis = &go.AddComponent<norvane::MeshVisualizer>();
    engine.Step();
  }
};

template <class Collector>
void Frame(benchmark::State& state, bool withPools) {
  const int triangles = static_cast<int>(state.range(0));
  const bool fan = state.range(1) != 0;
  auto mesh = Surface(triangles, fan);
  Rig rig;
  Collector c;
  std::vector<Edge> edges;
  auto once = [&] {
    c.Collect(mesh->Triangles(), edges);
    if (withPools) rig.vis->RenderEdges(*mesh, edges);
    benchmark::DoNotOptimize(edges.data());
    benchmark::ClobberMemory();
  };
  once();  // the pools and tables grow here
  {
    // Every collector must give the very edges, in the very order, the
    // visualizer's own does.
    Ours reference;
    std::vector<Edge> want;
    reference.Collect(mesh->Triangles(), want);
    bool same = want.size() == edges.size();
    for (std::size_t i = 0; same && i < want.size(); ++i) same = want[i].a == edges[i].a && want[i].b == edges[i].b;
    if (!same) {
      state.SkipWithError("edge list differs from the visualizer's");
      return;
    }
  }
  once();
  const long long before = gAllocations.load();
  for (auto _ : state) once();
  const long long allocs = gAllocations.load() - before;
  state.counters["triangles"] = static_cast<double>(mesh->TriangleCount());
  state.counters["edges"] = static_cast<double>(edges.size());
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(std::max<long long>(1, state.iterations())));
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(mesh->TriangleCount()));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int fan : {0, 1})
    for (int t : {100, 1000, 5000, 20000}) b->Args({t, fan});
  b->ArgNames({"triangles", "fan"});
}

void BM_EdgeSet(benchmark::State& s) {
  Frame<Ours>(s, false);
}
void BM_EdgeSet_SortUnique(benchmark::State& s) {
  Frame<SortUnique>(s, false);
}
void BM_EdgeSet_HashSet(benchmark::State& s) {
  Frame<HashSet>(s, false);
}
void BM_EdgeSet_OpenAddressing(benchmark::State& s) {
  Frame<OpenAddressing>(s, false);
}
void BM_WireframeFrame(benchmark::State& s) {
  Frame<Ours>(s, true);
}
void BM_WireframeFrame_SortUnique(benchmark::State& s) {
  Frame<SortUnique>(s, true);
}
void BM_WireframeFrame_HashSet(benchmark::State& s) {
  Frame<HashSet>(s, true);
}
void BM_WireframeFrame_OpenAddressing(benchmark::State& s) {
  Frame<OpenAddressing>(s, true);
}

BENCHMARK(BM_EdgeSet)->Apply(Sizes);
BENCHMARK(BM_EdgeSet_SortUnique)->Apply(Sizes);
BENCHMARK(BM_EdgeSet_HashSet)->Apply(Sizes);
BENCHMARK(BM_EdgeSet_OpenAddressing)->Apply(Sizes);
BENCHMARK(BM_WireframeFrame)->Apply(Sizes);
BENCHMARK(BM_WireframeFrame_SortUnique)->Apply(Sizes);
BENCHMARK(BM_WireframeFrame_HashSet)->Apply(Sizes);
BENCHMARK(BM_WireframeFrame_OpenAddressing)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
