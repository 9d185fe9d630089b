// The simulated world and the trackers that see it: surfaces found the way a
// phone finds them, image targets going through their statuses, the session
// origin, and strict room and marker files.
#include "platform/world/world.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/camera/camera_feed.hpp"
#include "platform/camera/xr_camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/renderer.hpp"
#include "platform/services/ar_kit.hpp"
#include "platform/services/device.hpp"
#include "platform/services/marker_engine.hpp"
#include "platform/world/room_loader.hpp"
#include "platform/world/room_scene.hpp"

using namespace engine;
using platform::TrackingStatus;
using platform::world::World;

namespace {

const std::string kAssets = std::string(NV_SOURCE_DIR) + "/assets";

platform::MarkerDatabase Database() {
  auto r = platform::LoadMarkerDatabase(kAssets + "/markers/markers.json");
  EXPECT_TRUE(r) << r.Error;
  return r.Database;
}

platform::world::Room LoadNamedRoom(const std::string& name) {
  std::set<std::string> names;
  for (const auto& t : Database().targets) names.insert(t.name);
  auto r = platform::world::LoadRoom(platform::world::ResolveRoomFile(kAssets, name), &names);
  EXPECT_TRUE(r) << r.Error;
  return r.room;
}

// An engine with the world in a room and a device of the given surface
// estimation level.
struct WorldFixture {
  explicit WorldFixture(const std::string& room = "living-room", int surfaceEstimation = 3) {
    platform::DeviceProfile d;
    d.surface_estimation = surfaceEstimation;
    platform::Device::SetCurrent(d);
    auto& me = platform::MarkerEngine::Instance();
    me.Reset(0);
    me.SetDatabase(Database());
    World::Instance().Reset(LoadNamedRoom(room));
    World::Instance().Attach(engine);
    me.Initialize();
  }
  ~WorldFixture() {
    platform::Device::ResetToDefault();
    World::Instance().Reset();
  }
  void Look(Vec3 from, Vec3 at, double seconds = 0) {
    World::Instance().MovePhone(from, at, seconds);
    engine.Step();
  }
  // Sways the phone sideways around `from` for `seconds`, looking at `at`,
  // as a user scanning a surface does.
  void Scan(Vec3 from, Vec3 at, double seconds, float sway = 0.4f) {
    const Vec3 side = glm::normalize(glm::cross(Vec3(0, 1, 0), at - from));
    int leg = 0;
    for (double t = 0; t < seconds; t += 1.0, ++leg) {
      const float s = (leg % 2 == 0 ? 1.0f : -1.0f) * sway * 0.5f;
      World::Instance().MovePhone(from + side * s, at + side * s, 1.0);
      engine.StepSeconds(1.0);
    }
  }
  Engine engine;
};

struct SurfaceScene {
  SurfaceScene() {
    Scene& s = *Engine::Current().Scenes().GetActiveScene();
    camera = &platform::CreateArCamera(s);
    GameObject& kit = GameObject::CreateIn(s, "ARKit");
    controller = &kit.AddComponent<platform::ArKitController>();
    GameObject& surf = GameObject::CreateIn(s, "Surface");
    surf.AddComponent<MeshFilter>();
    collider = &surf.AddComponent<MeshCollider>();
    surface = &surf.AddComponent<platform::ArKitSurface>();
    surface->SurfaceReady.Connect([this] { readyAt.push_back(Engine::Current().FrameCount()); });
    surface->SurfaceAttached.Connect([this] { attachedAt.push_back(Engine::Current().FrameCount()); });
  }
  int Count(platform::SurfaceType t) const {
    int n = 0;
    for (const auto& s : controller->GetSurfaces()) n += s.type == t;
    return n;
  }
  GameObject* camera;
  platform::ArKitController* controller;
  platform::ArKitSurface* surface;
  MeshCollider* collider;
  std::vector<long long> readyAt, attachedAt;
};

constexpr auto kH = platform::SurfaceType::HORIZONTAL_PLANE;
constexpr auto kV = platform::SurfaceType::VERTICAL_PLANE;

}  // namespace

TEST(WorldSurfaces, FloorFirstThenTheWallLookedAtAndRaysHitBoth) {
  WorldFixture w;
  SurfaceScene s;
  // Looking down at the open floor between the table and the sideboard.
  w.Scan({0.8f, 1.3f, -0.5f}, {0.8f, 0.0f, 0.3f}, 4);
  ASSERT_FALSE(s.controller->GetSurfaces().empty());
  const auto& first = s.controller->GetSurfaces().front();
  EXPECT_EQ(first.type, kH);
  EXPECT_EQ(first.mesh->Name(), "Floor");
  EXPECT_EQ(s.Count(kV), 0);
  ASSERT_EQ(s.readyAt.size(), 1u);
  ASSERT_EQ(s.attachedAt.size(), 1u);
  EXPECT_EQ(s.attachedAt[0], s.readyAt[0] + 1);
  const float firstArea = first.area;

  // Then the front wall, beside the sideboard.
  w.Scan({0.0f, 1.4f, 0.0f}, {1.6f, 1.4f, 2.0f}, 5);
  EXPECT_GE(s.Count(kV), 1);
  EXPECT_EQ(s.readyAt.size(), 1u);
  EXPECT_EQ(s.attachedAt.size(), 1u);
  EXPECT_GE(s.controller->GetSurfaces().front().area, firstArea);

  // The surface object sits at the floor's centre; the collider holds the
  // floor and the wall: the view centre hits the wall, a downward ray the floor.
  const World& world = World::Instance();
  Camera* cam = Camera::Main();
  ASSERT_EQ(cam, s.camera->GetComponent<Camera>());
  RaycastHit hit;
  w.Look({1.6f, 1.4f, 0.5f}, {1.6f, 1.4f, 2.0f});
  ASSERT_TRUE(s.collider->Intersect(cam->ViewportPointToRay({0.5f, 0.5f}), 100, hit));
  EXPECT_NEAR(world.SessionToRoom(hit.point).z, 2.0f, 0.01f);
  w.Look({0.8f, 1.4f, 0.2f}, {0.8f, 0.0f, 0.6f});
  ASSERT_TRUE(s.collider->Intersect(cam->ViewportPointToRay({0.5f, 0.5f}), 100, hit));
  EXPECT_NEAR(world.SessionToRoom(hit.point).y, 0.0f, 0.01f);
  EXPECT_NEAR(world.SessionToRoom(s.surface->transform().Position()).y, 0.0f, 0.01f);
}

// A browser's AR session in place of the simulated room: its planes are the
// AR kit's surfaces (a floor given upside down, as an emulated room gives it,
// is turned to face the phone, so the view centre's ray hits it where the
// browser's floor lies), and the AR camera clears to transparent and draws
// no picture, so the browser's camera view shows through; after the session
// the camera draws its picture again.
TEST(WorldSurfaces, ABrowsersSessionGivesTheSurfacesAndTheCameraShowsThrough) {
  WorldFixture w;
  SurfaceScene s;
  platform::camera::CameraFeed& feed = platform::camera::CameraFeed::Instance();
  auto owned = std::make_unique<platform::camera::XrCamera>(World::Instance().GetLens());
  platform::camera::XrCamera& xr = *owned;
  xr.BeginSession();
  feed.SetSource(std::move(owned));
  platform::camera::XrViewerFrame view;
  view.hasPose = true;
  view.position = {0, 1.4f, 0};
  const float down = glm::radians(-50.0f);  // about XR's x: looking down towards -z
  view.orientation = {std::sin(down / 2), 0, 0, std::cos(down / 2)};
  view.projection[0] = 1.0f / std::tan(glm::radians(30.0f));
  view.viewportWidth = 720;
  view.viewportHeight = 1560;
  platform::camera::XrSurface floor;
  floor.id = 1;
  floor.position = {0, 0, -1.5f};
  floor.orientation = {1, 0, 0, 0};  // +y pointing down
  floor.polygon = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    xr.Push(view);
    xr.PushSurfaces({floor});
    w.engine.Step();
  }
  ASSERT_EQ(s.controller->GetSurfaces().size(), 1u);
  EXPECT_EQ(s.Count(kH), 1);
  EXPECT_EQ(s.attachedAt.size(), 1u);
  Camera* cam = s.camera->GetComponent<Camera>();
  RaycastHit hit;
  ASSERT_TRUE(s.collider->Intersect(cam->ViewportPointToRay({0.5f, 0.5f}), 100, hit));
  // XR's ray meets the floor 1.4 / tan(50 degrees) ahead, along its -z: the session's +z.
  EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
  EXPECT_NEAR(hit.point.z, 1.4f / std::tan(glm::radians(50.0f)), 1e-3f);
  EXPECT_FALSE(cam->background);
  EXPECT_EQ(cam->clearFlags, CameraClearFlags::SolidColor);
  EXPECT_EQ(cam->backgroundColor.a, 0.0f);
  EXPECT_EQ(cam->backgroundColor.r + cam->backgroundColor.g + cam->backgroundColor.b, 0.0f);

  xr.EndSession();
  feed.SetSource(std::make_unique<platform::camera::SimulatedCamera>());
  w.engine.Step();
  EXPECT_TRUE(cam->background);
}

// A placed object held by an anchor: it takes the anchor's pose as the
// platform refines it, a new placement lets the old anchor go (and the
// object no longer follows it), and the anchor goes with the object and
// with the session. Where no anchor is kept the object stays as placed.
TEST(WorldAnchors, APlacedObjectFollowsItsAnchorUntilLetGo) {
  using platform::camera::XrAnchor;
  WorldFixture w;
  SurfaceScene s;
  platform::camera::CameraFeed& feed = platform::camera::CameraFeed::Instance();
  Scene& scene = *Engine::Current().Scenes().GetActiveScene();
  const Vec3 placedAt(0.3f, 0.0f, 2.0f);
  const Quat facing = glm::angleAxis(glm::radians(20.0f), Vec3(0, 1, 0));

  // No anchors: the simulated room, and a browser's session that did not grant them.
  for (bool xrSession : {false, true}) {
    if (xrSession) {
      auto cam = std::make_unique<platform::camera::XrCamera>(World::Instance().GetLens());
      cam->BeginSession(false);
      feed.SetSource(std::move(cam));
    }
    GameObject& tv = GameObject::CreateIn(scene, "TV");
    tv.transform().SetPositionAndRotation(placedAt, facing);
    platform::ArAnchor& a = platform::ArAnchor::Of(tv);
    EXPECT_FALSE(a.Hold()) << feed.Source().Name();
    w.engine.Step();
    EXPECT_LT(glm::length(tv.transform().Position() - placedAt), 1e-6f) << feed.Source().Name();
    GameObject::Destroy(&tv);
  }

  auto owned = std::make_unique<platform::camera::XrCamera>(World::Instance().GetLens());
  platform::camera::XrCamera& xr = *owned;
  xr.BeginSession(true);
  feed.SetSource(std::move(owned));
  GameObject& tv = GameObject::CreateIn(scene, "TV");
  tv.transform().SetPositionAndRotation(placedAt, facing);
  platform::ArAnchor& anchor = platform::ArAnchor::Of(tv);
  ASSERT_TRUE(anchor.Hold());
  auto asked = xr.TakeAnchorRequests();
  ASSERT_EQ(asked.add.size(), 1u);
  const XrAnchor made = asked.add[0];
  // The page's frames: the anchor where it was made, then refined 5 cm along
  // XR's x and turned 10 degrees more.
  XrAnchor refined = made;
  refined.position[0] += 0.05f;
  const Quat turn = glm::angleAxis(glm::radians(10.0f), Vec3(0, 1, 0));
  const Quat q = Quat(made.orientation[3], made.orientation[0], made.orientation[1], made.orientation[2]) * turn;
  refined.orientation = {q.x, q.y, q.z, q.w};
  xr.PushAnchors({made});
  w.engine.Step();
  EXPECT_LT(glm::length(tv.transform().Position() - placedAt), 1e-5f);
  xr.PushAnchors({refined});
  w.engine.Step();
  const platform::world::Pose want = platform::camera::PoseFromXr(refined.position, refined.orientation);
  EXPECT_LT(glm::length(tv.transform().Position() - want.position), 1e-5f);
  EXPECT_NEAR(tv.transform().Position().x, placedAt.x + 0.05f, 1e-5f);
  EXPECT_GT(std::abs(glm::dot(tv.transform().Rotation(), want.rotation)), 1 - 1e-6f);
  EXPECT_LT(std::abs(glm::dot(tv.transform().Rotation(), facing)), std::cos(glm::radians(4.0f)));

  // Placed again: the old anchor is let go and no longer moves it.
  const Vec3 second(-0.5f, 0.0f, 1.5f);
  tv.transform().SetPosition(second);
  ASSERT_TRUE(anchor.Hold());
  asked = xr.TakeAnchorRequests();
  EXPECT_EQ(asked.remove, std::vector<std::uint64_t>{made.id});
  ASSERT_EQ(asked.add.size(), 1u);
  xr.PushAnchors({refined});
  w.engine.Step();
  EXPECT_LT(glm::length(tv.transform().Position() - second), 1e-5f);

  // The object goes: so does its anchor.
  const std::uint64_t last = anchor.Id();
  GameObject::Destroy(&tv);
  w.engine.Step();
  EXPECT_EQ(xr.TakeAnchorRequests().remove, std::vector<std::uint64_t>{last});

  // The session ends: the object stays where its anchor last was.
  GameObject& portal = GameObject::CreateIn(scene, "Portal");
  platform::ArAnchor& pa = platform::ArAnchor::Of(portal);
  ASSERT_TRUE(pa.Hold());
  XrAnchor p = xr.TakeAnchorRequests().add.at(0);
  p.position = {0.1f, 0.0f, -1.0f};
  xr.PushAnchors({p});
  w.engine.Step();
  xr.EndSession();
  feed.SetSource(std::make_unique<platform::camera::SimulatedCamera>());
  w.engine.Step();
  EXPECT_FALSE(pa.Held());
  EXPECT_LT(glm::length(portal.transform().Position() - Vec3(0.1f, 0.0f, 1.0f)), 1e-5f);
}

TEST(WorldSurfaces, WhatADeviceAndARoomLetAPhoneFind) {
  struct Case {
    const char* room;
    int estimation;
    float tremor;  // the only motion when `scan` is false
    bool scan;
    int minHorizontal, maxHorizontal, minVertical, maxVertical;
  };
  const Case cases[] = {
      // A horizontal-only device never finds walls, however long it looks.
      {"living-room", 2, 0, true, 1, 9, 0, 0},
      // A phone held perfectly still sees no parallax: nothing.
      {"living-room", 3, 0, false, 0, 0, 0, 0},
      // A steady hand's tremor is enough, slowly.
      {"living-room", 3, 0.002f, false, 1, 9, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.room) + " estimation " + std::to_string(c.estimation));
    WorldFixture w(c.room, c.estimation);
    SurfaceScene s;
    World::Instance().SetTremor(c.tremor);
    if (c.scan) {
      w.Scan({0.8f, 1.3f, -0.5f}, {0.8f, 0.0f, 0.3f}, 4);
      w.Scan({0.0f, 1.4f, 0.0f}, {1.6f, 1.4f, 2.0f}, 8);
    } else {
      w.Look({0.8f, 1.3f, -0.5f}, {0.8f, 0.0f, 0.9f});
      w.engine.StepSeconds(8);
    }
    EXPECT_GE(s.Count(kH), c.minHorizontal);
    EXPECT_LE(s.Count(kH), c.maxHorizontal);
    EXPECT_GE(s.Count(kV), c.minVertical);
    EXPECT_LE(s.Count(kV), c.maxVertical);
  }
}

TEST(WorldSurfaces, TheWhiteWallIsFoundLateIfAtAll) {
  // The same scan of a wall: the papered wall of the living room within a few
  // seconds, the white wall not within that time.
  auto secondsToWall = [](const char* room, double limit) {
    WorldFixture w(room, 3);
    SurfaceScene s;
    const Vec3 from{0.0f, 1.4f, 0.2f}, at{0.3f, 1.4f, 1.5f};
    double t = 0;
    for (int leg = 0; t < limit && s.Count(kV) == 0; t += 1.0, ++leg) {
      const Vec3 side{leg % 2 == 0 ? 0.2f : -0.2f, 0, 0};
      World::Instance().MovePhone(from + side, at + side, 1.0);
      w.engine.StepSeconds(1.0);
    }
    return t;
  };
  const double papered = secondsToWall("living-room", 30);
  const double white = secondsToWall("white-room", 30);
  EXPECT_LE(papered, 6) << "white " << white;
  EXPECT_GT(white, 3 * papered);
}

TEST(WorldSession, OriginIsWhereThePhoneWasGravityAligned) {
  WorldFixture w;
  // Looking down and to the right when the session starts.
  w.Look({1.0f, 1.5f, 0.0f}, {2.0f, 0.5f, 1.0f});
  SurfaceScene s;
  const World& world = World::Instance();
  EXPECT_NEAR(glm::length(world.SessionOrigin().position - Vec3(1.0f, 1.5f, 0.0f)), 0.0f, 1e-4f);
  // Gravity-aligned: the session's up is the room's up; its heading the phone's.
  EXPECT_NEAR(glm::length(world.SessionOrigin().Up() - Vec3(0, 1, 0)), 0.0f, 1e-4f);
  EXPECT_NEAR(EulerAngles(world.SessionOrigin().rotation).y, 45.0f, 0.1f);
  // The AR camera starts at the session origin, pitched down.
  w.engine.Step();
  EXPECT_NEAR(glm::length(s.camera->transform().Position()), 0.0f, 1e-4f);
  // Walking one metre along the room's x shows up along the session's axes.
  w.Look({2.0f, 1.5f, 0.0f}, {3.0f, 0.5f, 1.0f});
  const Vec3 p = s.camera->transform().Position();
  EXPECT_NEAR(p.x, std::sqrt(0.5f), 1e-3f);
  EXPECT_NEAR(p.z, std::sqrt(0.5f), 1e-3f);
  EXPECT_NEAR(glm::length(world.SessionToRoom(p) - Vec3(2.0f, 1.5f, 0.0f)), 0.0f, 1e-3f);
}

namespace {

struct Recorder : Component, platform::TrackableEventHandler {
  void OnTrackableStateChanged(TrackingStatus previous, TrackingStatus next) override {
    changes.emplace_back(static_cast<int>(previous), static_cast<int>(next));
  }
  std::vector<std::pair<int, int>> changes;
};

}  // namespace

TEST(WorldMarkers, EachPartnersMarkerGoesFromNoPoseToTrackedToExtendedToNoPose) {
  WorldFixture w;
  for (const auto& m : World::Instance().GetRoom().markers) {
    SCOPED_TRACE(m.image);
    auto& me = platform::MarkerEngine::Instance();
    me.StartImageTracker();
    GameObject& g = GameObject::Create(m.image);
    auto& target = g.AddComponent<platform::ImageTarget>(m.image);
    auto& rec = g.AddComponent<Recorder>();
    target.RegisterTrackableEventHandler(rec);
    // Looking away first, then at the print from half a metre along its normal.
    w.Look(m.position + m.normal * 0.5f + Vec3(0, 0.3f, 0),
           m.position + m.normal * 0.5f - m.up * 3.0f + Vec3(0, 0.3f, 0));
    EXPECT_EQ(target.CurrentStatus(), TrackingStatus::NoPose);
    w.Look(m.position + m.normal * 0.5f + m.up * 0.01f, m.position);
    EXPECT_EQ(target.CurrentStatus(), TrackingStatus::Tracked);
    // The object is where the print is, within a tracker's error.
    const World& world = World::Instance();
    const Vec3 seen = world.SessionToRoom(g.transform().Position());
    EXPECT_LT(glm::length(seen - m.position), 0.005f);
    EXPECT_LT(Angle(world.SessionToRoom({g.transform().Position(), g.transform().Rotation()}).rotation, m.Rotation()),
              1.0f);
    // Turned away: extended tracking holds the pose.
    w.Look(m.position + m.normal * 0.5f, m.position + m.normal * 0.5f + m.normal * 2.0f + m.up * 0.3f);
    EXPECT_EQ(target.CurrentStatus(), TrackingStatus::ExtendedTracked);
    EXPECT_LT(glm::length(world.SessionToRoom(g.transform().Position()) - seen), 1e-4f);
    // Stopped: no pose at the next frame.
    me.StopImageTracker();
    EXPECT_EQ(target.CurrentStatus(), TrackingStatus::ExtendedTracked);
    w.engine.Step();
    EXPECT_EQ(target.CurrentStatus(), TrackingStatus::NoPose);
    const std::vector<std::pair<int, int>> want{{0, 3}, {3, 4}, {4, 0}};
    EXPECT_EQ(rec.changes, want);
    GameObject::DestroyImmediate(&g);
  }
}

TEST(WorldMarkers, EdgesOfTheWindowGiveLimitedBeforeTracking) {
  WorldFixture w;
  const auto* m = World::Instance().GetRoom().FindMarker("Belmira");
  ASSERT_NE(m, nullptr);
  GameObject& g = GameObject::Create("Belmira");
  auto& target = g.AddComponent<platform::ImageTarget>("Belmira");
  struct Case {
    const char* what;
    Vec3 from;
    Vec3 at;
    TrackingStatus want;
  };
  const Vec3 p = m->position;
  const Case cases[] = {
      {"too oblique for tracking", p + Vec3(0, 0.35f, -0.8f), p, TrackingStatus::Limited},
      {"too far for tracking", p + Vec3(0, 2.9f, 0.05f), p, TrackingStatus::Limited},
      {"too far to see", p + Vec3(0, 4.5f, 0.05f), p, TrackingStatus::NoPose},
      {"behind a piece of furniture", Vec3(0.55f, 0.3f, 1.45f), p, TrackingStatus::NoPose},
      {"in full view", p + Vec3(0, 0.6f, 0.05f), p, TrackingStatus::Tracked},
  };
  for (const Case& c : cases) {
    w.Look(c.from, c.at);
    EXPECT_EQ(target.CurrentStatus(), c.want) << c.what;
  }
}

TEST(WorldFiles, BadRoomsAndMarkerDatabasesNameTheFileAndTheField) {
  const std::string good = [] {
    std::ifstream in(kAssets + "/rooms/white-room.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  auto edit = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  const std::string kLights =
      "\"lights\": [\n    {\"kind\": \"point\", \"position\": [0.0, 2.5, 0.0], \"color\": [1.0, 1.0, 1.0], "
      "\"intensity\": 1.4, \"range\": 6.0}\n  ]";
  const std::set<std::string> names{"NorvaneAR"};
  struct Case {
    std::string text;
    std::string field;
  };
  const Case cases[] = {
      {edit("\"height\": 2.6", "\"height\": -1"), "\"height\""},
      {edit("\"floor\": \"glossy-tiles\"", "\"floor\": \"marble\""), "\"floor\": no material \"marble\""},
      {edit("\"trackability\": 0.22", "\"trackability\": 1.5"), "\"materials[0].trackability\""},
      {edit("\"width\": 0.85", "\"width\": 9"), "\"walls.back.openings[0].center\""},
      {edit("[0.0, 0.0, 1.3]", "[0.0, 0.0, 1.4]"), "\"furniture[0].position\""},
      {edit("\"image\": \"NorvaneAR\"", "\"image\": \"Other\""), "\"markers[0].image\""},
      {edit("\"normal\": [0, 1, 0], \"up\": [0, 0, 1]", "\"normal\": [0, 1, 0], \"up\": [0, 2, 0]"),
       "\"markers[0].up\""},
      {edit("\"name\": \"white-room\"", "\"name\": \"../x\""), "\"name\""},
      {edit("\"size\": [3.5, 3.0]", "\"size\": [3.5, 3.0], \"colour\": 1"), "\"colour\": unknown key"},
      {edit(kLights, "\"lights\": {\"kind\": \"point\"}"), "\"lights\": expected an array"},
  };
  for (const Case& c : cases) {
    const auto r = platform::world::ParseRoom(c.text, "bad-room.json", &names);
    EXPECT_FALSE(r);
    EXPECT_NE(r.Error.find("bad-room.json: "), std::string::npos) << r.Error;
    EXPECT_NE(r.Error.find(c.field), std::string::npos) << r.Error;
  }
  EXPECT_TRUE(platform::world::ParseRoom(good, "white-room.json", &names)) << "the unedited room loads";
  // The room is drawn unlit: what its lights hold is not read, so room files
  // written for a lit room keep loading whatever their lights say.
  EXPECT_TRUE(platform::world::ParseRoom(edit("\"kind\": \"point\"", "\"kind\": \"neon\""), "white-room.json", &names));
  EXPECT_TRUE(platform::world::ParseRoom(edit(kLights, "\"lights\": []"), "white-room.json", &names));

  // A database lives next to its images: write edited copies beside them.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("nv-marker-db-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(kAssets + "/markers/NorvaneAR.png", dir / "NorvaneAR.png",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string entry =
      R"({"name": "NorvaneAR", "image": "NorvaneAR.png", "width": 0.2, "height": 0.26, "tag": 0})";
  const Case dbCases[] = {
      {R"({"family": "tag36h11", "targets": [)" + entry + "]}", ""},
      {R"({"family": "tag25h9", "targets": [)" + entry + "]}", "\"family\""},
      {R"({"family": "tag36h11", "targets": [)" + entry + "," + entry + "]}", "\"targets[1].name\""},
      {R"({"family": "tag36h11", "targets": [{"name": "NorvaneAR", "image": "Missing.png", "width": 0.2, "height": 0.26, "tag": 0}]})",
       "\"targets[0].image\""},
      {R"({"family": "tag36h11", "targets": [{"name": "NorvaneAR", "image": "NorvaneAR.png", "width": 0.2, "height": 0.2, "tag": 0}]})",
       "\"targets[0].height\""},
      {R"({"family": "tag36h11", "targets": [{"name": "NorvaneAR", "image": "../NorvaneAR.png", "width": 0.2, "height": 0.26, "tag": 0}]})",
       "\"targets[0].image\""},
  };
  for (const Case& c : dbCases) {
    const std::string path = (dir / "markers.json").string();
    const auto r = platform::ParseMarkerDatabase(c.text, path);
    if (c.field.empty()) {
      EXPECT_TRUE(r) << r.Error;
      continue;
    }
    EXPECT_FALSE(r);
    EXPECT_NE(r.Error.find(path + ": " + c.field), std::string::npos) << r.Error;
  }
  std::filesystem::remove_all(dir);
}

TEST(WorldTextures, ThePatternsTheRoomIsDrawnWithTile) {
  // A texture covers one repeat: its last column and row must run on into
  // its first, so each pattern a step past the texture's edge is what it is
  // at the start.
  namespace world = platform::world;
  ASSERT_GE(world::RoomPatterns().size(), 7u);
  for (const world::RoomPattern& p : world::RoomPatterns()) {
    SCOPED_TRACE(p.name);
    const int n = world::kPatternSize;
    float worst = 0, lo = 2, hi = -1;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const float v = world::PatternValue(p.name, x, y);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        worst = std::max(worst, std::abs(world::PatternValue(p.name, x + n, y) - v));
        worst = std::max(worst, std::abs(world::PatternValue(p.name, x, y + n) - v));
      }
    EXPECT_LT(worst, 1e-4f);
    EXPECT_GT(lo, 0.3f);
    EXPECT_LE(hi, 1.0f);
  }
}
