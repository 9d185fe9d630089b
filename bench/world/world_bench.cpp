// Per-frame cost of the world's trackers in the furnished default room: the
// AR kit's surface detection with its mesh updates, and the marker engine
// with the six partners' prints, as the frame hook runs them; and how the
// detection's cost grows with the area in view. The budget is 1 ms a frame
// on one core; growth should be linear in the area seen (the fitted
// complexity is reported as BigO).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/physics/collider.hpp"
#include "platform/render/renderer.hpp"
#include "platform/services/ar_kit.hpp"
#include "platform/services/device.hpp"
#include "platform/services/marker_engine.hpp"
#include "platform/world/room_loader.hpp"
#include "platform/world/surface_detector.hpp"
#include "platform/world/world.hpp"

namespace {

using engine::Vec3;
using platform::world::World;

const std::string kAssets = std::string(NV_SOURCE_DIR) + "/assets";

// A walk through the room: around the sofa, looking at the floor, the front
// wall, the side walls and the prints, over a minute of frames.
platform::world::Pose WalkPose(int frame) {
  const float t = static_cast<float>(frame) / 60.0f;
  const float a = t * 0.35f;
  const Vec3 at{2.0f * std::sin(a), 0.3f + 0.8f * (0.5f + 0.5f * std::sin(t * 0.9f)), 1.5f * std::cos(a)};
  const Vec3 from{0.6f * std::sin(t * 0.5f), 1.35f + 0.05f * std::sin(t * 2.1f), -0.6f + 0.3f * std::cos(t * 0.4f)};
  return {from, engine::LookRotation(glm::normalize(at - from))};
}

struct Setup {
  Setup() {
    platform::Device::SetCurrent({});
    auto db = platform::LoadMarkerDatabase(kAssets + "/markers/markers.json");
    std::set<std::string> names;
    for (const auto& t : db.Database.targets) names.insert(t.name);
    auto room = platform::world::LoadRoom(kAssets + "/rooms/living-room.json", &names);
    if (!db || !room) throw std::runtime_error(db.Error + room.Error);
    auto& me = platform::MarkerEngine::Instance();
    me.Reset(0);
    me.SetDatabase(db.Database);
    World::Instance().Reset(room.room);
    me.Initialize();
    engine::Scene& s = *engine.Scenes().GetActiveScene();
    platform::CreateArCamera(s);
    engine::GameObject::CreateIn(s, "ARKit").AddComponent<platform::ArKitController>();
    engine::GameObject& surf = engine::GameObject::CreateIn(s, "Surface");
    surf.AddComponent<engine::MeshFilter>();
    surf.AddComponent<engine::MeshCollider>();
    surf.AddComponent<platform::ArKitSurface>();
    for (const auto& t : db.Database.targets)
      engine::GameObject::CreateIn(s, t.name).AddComponent<platform::ImageTarget>(t.name);
  }
  engine::Engine engine;
};

// The whole world frame (phone, AR camera, detection, meshes, markers),
// averaged over a one-minute walk that starts with nothing found.
void BM_WorldFrameDuringAWalk(benchmark::State& state) {
  Setup setup;
  World& w = World::Instance();
  int frame = 0;
  for (auto _ : state) {
    if (frame == 3600) {
      state.PauseTiming();
      World::Instance().BeginSession();  // a fresh session: detection starts again
      frame = 0;
      state.ResumeTiming();
    }
    const auto p = WalkPose(frame++);
    w.MovePhone(p.position, p.position + p.Forward());
    w.Advance(1.0f / 60.0f);
    benchmark::ClobberMemory();
  }
  const auto* c = platform::ArKitController::Current();
  state.counters["surfaces"] = static_cast<double>(c->GetSurfaces().size());
  state.counters["budget_us"] = 1000;
}
BENCHMARK(BM_WorldFrameDuringAWalk)->Unit(benchmark::kMicrosecond);

// Detection alone in an empty square room of growing size, seen whole from
// above while the floor is being found: the cost per frame against the
// floor area.
void BM_DetectionByAreaInView(benchmark::State& state) {
  const float side = static_cast<float>(state.range(0));
  platform::world::Room room;
  room.name = "square";
  room.floorSize = {side, side};
  room.height = 2.7f;
  platform::world::Material m;
  m.trackability = 0.05f;  // slow, so the floor stays in its growing phase
  room.materials.push_back(m);
  platform::world::Panel floor;
  floor.name = "Floor";
  floor.kind = platform::world::PanelKind::Floor;
  floor.size = {side, side};
  room.panels.push_back(floor);
  platform::world::Lens lens;
  lens.hfov = 100;  // wide enough to see the whole floor
  platform::world::DetectorOptions o;
  o.maxDistance = 100;
  o.vertical = false;
  const float height = side * 0.9f + 0.5f;
  int frame = 0;
  auto d = std::make_unique<platform::world::SurfaceDetector>(room, o);
  for (auto _ : state) {
    if (frame % 240 == 239) {
      // Still growing: start again before the whole floor has been seen.
      state.PauseTiming();
      d = std::make_unique<platform::world::SurfaceDetector>(room, o);
      state.ResumeTiming();
    }
    const float wobble = 0.05f * std::sin(static_cast<float>(frame++) * 0.3f);
    const platform::world::Pose cam{{wobble, height, 0}, engine::LookRotation({0, -1, 0.0001f}, {0, 0, 1})};
    d->Update(cam, lens, 0.15f, 0, 1.0f / 60.0f);
    benchmark::DoNotOptimize(d->SeenCellCount());
  }
  state.SetComplexityN(static_cast<long>(side * side));
  state.counters["area_m2"] = side * side;
  state.counters["cells"] = static_cast<double>(d->CellCount());
}
BENCHMARK(BM_DetectionByAreaInView)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
