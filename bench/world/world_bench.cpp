// Per-frame cost of the world's trackers in the furnished default room: the
// AR kit's surface detection with its mesh updates, and the marker engine
// with the six partners' prints, as the frame hook runs them; and how the
// detection's cost grows with the area in view. The budget is 1 ms a frame
// on one core; growth should be linear in the area seen (the fitted
// complexity is reported as BigO). Each has a same-work baseline beside it,
// written out without the engine or the detector's own structures, checked
// to reach the very same result before it is timed and while it is.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <memory>
#include <vector>
#include <set>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/physics/collider.hpp"
#include "platform/render/renderer.hpp"
#include "platform/services/ar_kit.hpp"
#include "platform/camera/camera_frame.hpp"
#include "platform/services/device.hpp"
#include "platform/services/geometric_marker_tracker.hpp"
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
    db = platform::LoadMarkerDatabase(kAssets + "/markers/markers.json");
    std::set<std::string> names;
    for (const auto& t : db.Database.targets) names.insert(t.name);
    auto room = platform::world::LoadRoom(kAssets + "/rooms/living-room.json", &names);
    if (!db || !room) throw std::runtime_error(db.Error + room.Error);
    this->room = room.room;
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
      targets.push_back(&engine::GameObject::CreateIn(s, t.name).AddComponent<platform::ImageTarget>(t.name));
  }
  engine::Engine engine;
  platform::MarkerDatabaseResult db;
  platform::world::Room room;
  std::vector<platform::ImageTarget*> targets;
};

constexpr int kWalkFrames = 3600;

// What a frame left behind, folded into one number per walk: the cells seen
// so far, the surfaces found and their areas, and every marker's status.
struct WalkDigest {
  std::uint64_t value = 1469598103934665603ull;
  void Add(std::uint64_t x) { value = (value ^ x) * 1099511628211ull; }
  void AddFloat(float f) { Add(std::bit_cast<std::uint32_t>(f)); }
};

void AddFrame(WalkDigest& d, std::size_t seenCells, const std::vector<float>& areas,
              const std::vector<platform::TrackingStatus>& statuses) {
  d.Add(seenCells);
  d.Add(areas.size());
  for (float a : areas) d.AddFloat(a);
  for (auto s : statuses) d.Add(static_cast<std::uint64_t>(s));
}

// The application's frame: the phone moves, the engine steps (the world's
// camera phase, the feed, the AR camera, detection, the surfaces' meshes,
// the marker engine).
struct AppWalk {
  std::unique_ptr<Setup> setup = std::make_unique<Setup>();
  int frame = 0;
  std::vector<float> areas;
  std::vector<platform::TrackingStatus> statuses;

  void Frame() {
    const auto p = WalkPose(frame++);
    World::Instance().MovePhone(p.position, p.position + p.Forward());
    setup->engine.Step();
  }
  // The scene made again: everything starts with nothing found or seen.
  void Restart() {
    setup.reset();
    setup = std::make_unique<Setup>();
    frame = 0;
  }
  void Add(WalkDigest& d) {
    const auto* c = platform::ArKitController::Current();
    areas.clear();
    for (const auto& s : c->GetSurfaces()) areas.push_back(s.area);
    statuses.clear();
    for (const auto* t : setup->targets) statuses.push_back(t->CurrentStatus());
    AddFrame(d, c->Detector() ? c->Detector()->SeenCellCount() : 0, areas, statuses);
  }
};

// The same work with nothing between the phone and the trackers: the
// detector and the geometric marker tracker called directly with the
// phone's pose, each new or grown surface's fan and the joined surface mesh
// rebuilt as the surface object does, and the statuses decided as the
// marker engine does. No engine, events, components or camera feed.
struct DirectWalk {
  DirectWalk() {
    // The same room and markers as the application's walk, without its objects.
    {
      Setup s;
      room = s.room;
      db = s.db.Database;
    }
    Restart();
  }
  void Restart() {
    World& w = World::Instance();
    w.Reset(room);
    w.BeginSession();
    tracker = platform::GeometricMarkerTracker{};
    std::vector<platform::MarkerTargetInfo> infos;
    for (const auto& m : db.targets) infos.push_back({m.name, m.width, m.height, m.tag, m.imagePath});
    tracker.SetTargets(std::move(infos));
    platform::world::DetectorOptions o;
    o.seed = w.SessionId() * 7919 + 17;
    detector = std::make_unique<platform::world::SurfaceDetector>(w.GetRoom(), o);
    versions.clear();
    fans.clear();
    statuses.assign(db.targets.size(), platform::TrackingStatus::NoPose);
    everTracked.assign(db.targets.size(), false);
    frame = 0;
  }
  void Frame() {
    World& w = World::Instance();
    const auto p = WalkPose(frame++);
    w.MovePhone(p.position, p.position + p.Forward());
    w.Advance(1.0f / 60.0f);
    platform::camera::CameraFrame f;
    f.time = w.Time();
    f.interval = 1.0f / 60.0f;
    f.lens = w.GetLens();
    f.session = w.SessionId();
    f.pose = w.PhoneInSession();
    f.truth = platform::camera::RoomTruth{&w.GetRoom(), w.PhonePose(), w.SessionOrigin(), w.PhoneSpeed(),
                                          w.PhoneAngularSpeed()};
    detector->Update(f.truth->camera, f.lens, f.truth->speed, f.truth->angularSpeed, f.interval);
    bool changed = false;
    const auto& planes = detector->Planes();
    for (std::size_t i = 0; i < planes.size(); ++i) {
      const auto& pl = planes[i];
      if (i >= versions.size()) {
        versions.push_back(0);
        fans.emplace_back();
      }
      if (versions[i] == pl.version) continue;
      versions[i] = pl.version;
      changed = true;
      const platform::world::Pose sess = f.truth->sessionOrigin.Inverse() * platform::world::Pose{pl.center, pl.rotation};
      Fan& fan = fans[i];
      fan.pose = sess;
      fan.area = pl.area;
      fan.vertices.clear();
      for (engine::Vec2 q : pl.outline) fan.vertices.emplace_back(q.x, 0.0f, q.y);
      fan.triangles.clear();
      for (int k = 1; k + 1 < static_cast<int>(fan.vertices.size()); ++k) fan.triangles.insert(fan.triangles.end(), {0, k + 1, k});
    }
    if (changed) {
      // The joined mesh, in the frame of the first surface found.
      const platform::world::Pose inv = fans.front().pose.Inverse();
      std::vector<engine::Vec3> verts;
      std::vector<int> tris;
      for (const Fan& fan : fans) {
        const int base = static_cast<int>(verts.size());
        for (const engine::Vec3& v : fan.vertices) verts.push_back(inv.TransformPoint(fan.pose.TransformPoint(v)));
        for (int i : fan.triangles) tris.push_back(base + i);
      }
      joined.SetTriangles({});
      joined.SetVertices(std::move(verts));
      joined.SetTriangles(std::move(tris));
      joined.RecalculateNormals();
    }
    const std::vector<platform::MarkerSighting> seen = tracker.Track(f);
    for (std::size_t i = 0; i < db.targets.size(); ++i) {
      const platform::MarkerSighting* s = nullptr;
      for (const auto& e : seen)
        if (e.target == db.targets[i].name) s = &e;
      platform::TrackingStatus next = platform::TrackingStatus::NoPose;
      if (s && s->quality == platform::SightingQuality::Full) {
        next = platform::TrackingStatus::Tracked;
        everTracked[i] = true;
      } else if (everTracked[i]) {
        next = platform::TrackingStatus::ExtendedTracked;
      } else if (s) {
        next = platform::TrackingStatus::Limited;
      }
      statuses[i] = next;
    }
  }
  void Add(WalkDigest& d) {
    areas.clear();
    for (const Fan& fan : fans) areas.push_back(fan.area);
    AddFrame(d, detector->SeenCellCount(), areas, statuses);
  }

  struct Fan {
    platform::world::Pose pose;
    float area = 0;
    std::vector<engine::Vec3> vertices;
    std::vector<int> triangles;
  };
  platform::world::Room room;
  platform::MarkerDatabase db;
  platform::GeometricMarkerTracker tracker;
  std::unique_ptr<platform::world::SurfaceDetector> detector;
  std::vector<std::uint64_t> versions;
  std::vector<Fan> fans;
  engine::Mesh joined{"ARSurface"};
  std::vector<platform::TrackingStatus> statuses;
  std::vector<bool> everTracked;
  std::vector<float> areas;
  int frame = 0;
};

// One whole walk of the application's frame, untimed: what the direct
// walk must reproduce, and what the walk found.
struct WalkReference {
  std::vector<std::uint64_t> digests;  // per frame, cumulative
  std::size_t surfaces = 0;
  int trackedFrames = 0;
};
const WalkReference& Reference() {
  static const WalkReference r = [] {
    WalkReference r;
    AppWalk app;
    WalkDigest d;
    for (int i = 0; i < kWalkFrames; ++i) {
      app.Frame();
      app.Add(d);
      r.digests.push_back(d.value);
      for (auto s : app.statuses) r.trackedFrames += s == platform::TrackingStatus::Tracked;
    }
    r.surfaces = platform::ArKitController::Current()->GetSurfaces().size();
    return r;
  }();
  return r;
}

// Times `walk`'s frames over repeated one-minute walks that start with
// nothing found; every finished walk's digest must be the application's.
template <class Walk>
void TimeWalk(benchmark::State& state, Walk& walk) {
  const WalkReference& ref = Reference();
  if (ref.surfaces == 0 || ref.trackedFrames == 0) {
    state.SkipWithError("the walk finds no surface or tracks no marker: it would time nothing");
    return;
  }
  WalkDigest d;
  int walks = 0;
  for (auto _ : state) {
    if (walk.frame == kWalkFrames) {
      state.PauseTiming();
      if (d.value != ref.digests.back()) {
        state.SkipWithError("a walk ended other than the application's");
        return;
      }
      ++walks;
      d = {};
      walk.Restart();
      state.ResumeTiming();
    }
    walk.Frame();
    walk.Add(d);
  }
  // The part of a walk after the last restart, checked frame by frame's end.
  if (walk.frame > 0 && d.value != ref.digests[static_cast<std::size_t>(walk.frame - 1)])
    state.SkipWithError("the walk went other than the application's");
  state.counters["surfaces"] = static_cast<double>(ref.surfaces);
  state.counters["tracked_per_walk"] = ref.trackedFrames;
  state.counters["walks"] = walks;
  state.counters["budget_us"] = 1000;
}

// The whole world frame (phone, AR camera, detection, meshes, markers) as
// the engine runs it, averaged over one-minute walks that start with
// nothing found.
void BM_WorldFrameDuringAWalk(benchmark::State& state) {
  Reference();  // first: it runs an application walk of its own
  AppWalk walk;
  TimeWalk(state, walk);
}
BENCHMARK(BM_WorldFrameDuringAWalk)->Unit(benchmark::kMicrosecond);

// Its same-work baseline: the same walk, detection, meshes and statuses
// without the engine (see DirectWalk), checked to go exactly as the
// application's walk, frame for frame.
void BM_WorldFrameDuringAWalk_Direct(benchmark::State& state) {
  Reference();
  DirectWalk walk;
  TimeWalk(state, walk);
}
BENCHMARK(BM_WorldFrameDuringAWalk_Direct)->Unit(benchmark::kMicrosecond);

// Detection alone in an empty square room of growing size, seen whole from
// above while the floor is being found: the cost per frame against the
// floor area.
struct SquareRoom {
  // Slow to learn by default, so the floor stays in its growing phase.
  explicit SquareRoom(float side, float trackability = 0.05f) : side(side), height(side * 0.9f + 0.5f) {
    room.name = "square";
    room.floorSize = {side, side};
    room.height = 2.7f;
    platform::world::Material m;
    m.trackability = trackability;
    room.materials.push_back(m);
    platform::world::Panel floor;
    floor.name = "Floor";
    floor.kind = platform::world::PanelKind::Floor;
    floor.size = {side, side};
    room.panels.push_back(floor);
    lens.hfov = 100;  // wide enough to see the whole floor
    options.maxDistance = 100;
    options.vertical = false;
  }
  // The camera of frame `frame`, swaying a little so there is parallax.
  platform::world::Pose Camera(int frame) const {
    const float wobble = 0.05f * std::sin(static_cast<float>(frame) * 0.3f);
    return {{wobble, height, 0}, engine::LookRotation({0, -1, 0.0001f}, {0, 0, 1})};
  }
  static constexpr int kRestartEvery = 240;  // frames: still growing then
  float side, height;
  platform::world::Room room;
  platform::world::Lens lens;
  platform::world::DetectorOptions options;
};

// The detector's seen-cell counts over one growing phase, the reference the
// plain grid is checked against, and its outline's corner counts.
struct Phase {
  std::vector<std::size_t> seen, outline;
};
Phase DetectorPhase(const SquareRoom& sq) {
  platform::world::SurfaceDetector d(sq.room, sq.options);
  Phase p;
  for (int f = 0; f < SquareRoom::kRestartEvery; ++f) {
    d.Update(sq.Camera(f), sq.lens, 0.15f, 0, 1.0f / 60.0f);
    p.seen.push_back(d.SeenCellCount());
    p.outline.push_back(d.Planes().empty() ? 0 : d.Planes().front().outline.size());
  }
  return p;
}


// The floor's sides (metres) both detection cases run at, and how their
// time grows with its area.
void FloorSides(benchmark::internal::Benchmark* b) {
  for (int side : {2, 4, 8, 16, 32}) b->Arg(side);
  b->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
}
void BM_DetectionByAreaInView(benchmark::State& state) {
  const SquareRoom sq(static_cast<float>(state.range(0)));
  const std::vector<std::size_t> expected = DetectorPhase(sq).seen;
  int frame = 0;
  std::size_t seenSum = 0, expectedSum = 0;
  auto d = std::make_unique<platform::world::SurfaceDetector>(sq.room, sq.options);
  for (auto _ : state) {
    if (frame == SquareRoom::kRestartEvery) {
      state.PauseTiming();
      d = std::make_unique<platform::world::SurfaceDetector>(sq.room, sq.options);
      frame = 0;
      state.ResumeTiming();
    }
    d->Update(sq.Camera(frame), sq.lens, 0.15f, 0, 1.0f / 60.0f);
    seenSum += d->SeenCellCount();
    expectedSum += expected[static_cast<std::size_t>(frame++)];
  }
  if (seenSum != expectedSum) state.SkipWithError("the detector saw other cells than before the timing");
  state.SetComplexityN(static_cast<long>(sq.side * sq.side));
  state.counters["area_m2"] = sq.side * sq.side;
  state.counters["cells"] = static_cast<double>(d->CellCount());
}
BENCHMARK(BM_DetectionByAreaInView)->Apply(FloorSides);

// Its same-work baseline: the floor as a plain grid of cells written out
// here, each frame the same tests (range, view, facing, nearness) and the
// same evidence for every cell not yet seen, and the outline of the seen
// cells made again (row ends, then their hull) whenever a cell was newly
// seen; checked to see the very cells the detector sees, frame by frame,
// before and while it is timed.
class PlainFloorGrid {
 public:
  explicit PlainFloorGrid(const SquareRoom& sq) : sq_(sq) {
    const float cs = sq.options.cellSize;
    nx_ = std::max(1, static_cast<int>(std::floor(sq.side / cs)));
    const float x0 = -static_cast<float>(nx_) * cs * 0.5f;
    for (int iz = 0; iz < nx_; ++iz)
      for (int ix = 0; ix < nx_; ++ix)
        cells_.push_back({{x0 + (static_cast<float>(ix) + 0.5f) * cs, 0.0f, x0 + (static_cast<float>(iz) + 0.5f) * cs}});
  }

  void Update(const platform::world::Pose& camera, float speed, float dt) {
    const platform::world::DetectorOptions& o = sq_.options;
    const float motion = std::min(1.0f, speed / o.fullParallaxSpeed);
    const glm::mat3 toCam = glm::mat3_cast(glm::inverse(camera.rotation));
    const float tx = std::tan(glm::radians(sq_.lens.hfov) * 0.5f);
    const float ty = std::tan(glm::radians(sq_.lens.VerticalFov()) * 0.5f);
    const float minCos = std::cos(glm::radians(o.maxAngle));
    const float maxD2 = o.maxDistance * o.maxDistance;
    const float gain = dt * sq_.room.materials.front().trackability * motion;
    bool grew = false;
    for (Cell& c : cells_) {
      if (c.seen) continue;
      const Vec3 rel = c.position - camera.position;
      const float d2 = glm::dot(rel, rel);
      if (d2 > maxD2 || d2 < 0.04f) continue;
      const Vec3 cc = toCam * rel;
      if (cc.z <= 0.1f || std::abs(cc.x) > tx * cc.z || std::abs(cc.y) > ty * cc.z) continue;
      const float dist = std::sqrt(d2);
      const float facing = -glm::dot(Vec3(0, 1, 0), rel) / dist;
      if (facing < minCos) continue;
      c.evidence += gain * facing * (dist < 2.5f ? 1.0f : 2.5f / dist);
      if (c.evidence >= o.seenEvidence) {
        c.seen = true;
        ++seen_;
        grew = true;
      }
    }
    if (grew && seen_ >= static_cast<std::size_t>(o.minCells)) Outline();
  }
  std::size_t Seen() const { return seen_; }
  std::size_t OutlinePoints() const { return outline_.size(); }

 private:
  void Outline() {
    const float cs = sq_.options.cellSize;
    const float x0 = -static_cast<float>(nx_) * cs * 0.5f;
    std::vector<engine::Vec2> pts;
    for (int iz = 0; iz < nx_; ++iz) {
      int lo = -1, hi = -1;
      for (int ix = 0; ix < nx_; ++ix)
        if (cells_[static_cast<std::size_t>(iz * nx_ + ix)].seen) {
          if (lo < 0) lo = ix;
          hi = ix;
        }
      if (lo < 0) continue;
      const float za = x0 + static_cast<float>(iz) * cs, zb = za + cs;
      const float xa = x0 + static_cast<float>(lo) * cs, xb = x0 + static_cast<float>(hi + 1) * cs;
      pts.insert(pts.end(), {{xa, za}, {xa, zb}, {xb, za}, {xb, zb}});
    }
    outline_ = engine::ConvexHull(std::move(pts));
  }

  struct Cell {
    Vec3 position;
    float evidence = 0;
    bool seen = false;
  };
  const SquareRoom& sq_;
  int nx_ = 0;
  std::vector<Cell> cells_;
  std::vector<engine::Vec2> outline_;
  std::size_t seen_ = 0;
};

void BM_DetectionByAreaInView_PlainGrid(benchmark::State& state) {
  const SquareRoom sq(static_cast<float>(state.range(0)));
  const std::vector<std::size_t> expected = DetectorPhase(sq).seen;
  // Checked in the timed room, and in one that learns twenty times faster,
  // where cells are seen and the outline grows within the phase.
  std::size_t checkedSeen = 0;
  const SquareRoom quick(sq.side, 1.0f);
  for (const SquareRoom* room : {&sq, &quick}) {
    const Phase want = DetectorPhase(*room);
    PlainFloorGrid g(*room);
    for (int f = 0; f < SquareRoom::kRestartEvery; ++f) {
      g.Update(room->Camera(f), 0.15f, 1.0f / 60.0f);
      const auto i = static_cast<std::size_t>(f);
      if (g.Seen() != want.seen[i] || g.OutlinePoints() != want.outline[i]) {
        state.SkipWithError("the plain grid sees other cells than the detector");
        return;
      }
    }
    checkedSeen = std::max(checkedSeen, g.Seen());
  }
  int frame = 0;
  std::size_t seenSum = 0, expectedSum = 0;
  auto g = std::make_unique<PlainFloorGrid>(sq);
  for (auto _ : state) {
    if (frame == SquareRoom::kRestartEvery) {
      state.PauseTiming();
      g = std::make_unique<PlainFloorGrid>(sq);
      frame = 0;
      state.ResumeTiming();
    }
    g->Update(sq.Camera(frame), 0.15f, 1.0f / 60.0f);
    seenSum += g->Seen();
    expectedSum += expected[static_cast<std::size_t>(frame++)];
  }
  if (seenSum != expectedSum) state.SkipWithError("the plain grid saw other cells than the detector");
  state.SetComplexityN(static_cast<long>(sq.side * sq.side));
  state.counters["area_m2"] = sq.side * sq.side;
  state.counters["checked_seen_cells"] = static_cast<double>(checkedSeen);
}
BENCHMARK(BM_DetectionByAreaInView_PlainGrid)->Apply(FloorSides);

}  // namespace

BENCHMARK_MAIN();
