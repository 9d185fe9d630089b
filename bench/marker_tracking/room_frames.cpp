/*
 * Draws the default room off screen from a list of phone positions and pairs each grey picture
 * with the print's true pose in the camera frame. PrepareRoom fills one process-wide setup and the
 * World singleton; Shoot calls it itself, then moves the phone along the path, draws, converts and
 * measures. StandAt later replays a step of that path for the tracker. Shoot and StandAt move the
 * same World phone, so the phone's pose is that of whichever call came last.
 */
#include "bench/marker_tracking/room_frames.hpp"

#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>

#include "platform/engine/engine.hpp"
#include "platform/render/gl_backend.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/room_image.hpp"
#include "platform/services/marker_database.hpp"
#include "platform/services/marker_engine.hpp"
#include "platform/world/room_loader.hpp"
#include "platform/world/room_scene.hpp"

namespace bench {

namespace {

using platform::world::Pose;
using platform::world::Vec3;

const std::string kAssets = std::string(NV_SOURCE_DIR) + "/assets";

struct Setup {
  engine::Engine engine;
  platform::MarkerDatabase db;
  engine::RoomImage sensor, finerSensor;
  engine::RoomScene scene;
  long long frame = 0;
};
// Null until PrepareRoom runs; Shoot dereferences it only after calling that.
std::unique_ptr<Setup> g;

}  // namespace

void PrepareRoom() {
  if (g) return;
  g = std::make_unique<Setup>();
  engine::Graphics::Attach(g->engine);
  engine::Graphics::SetBackend(engine::CreateHeadlessGlBackend());
  auto db = platform::LoadMarkerDatabase(kAssets + "/markers/markers.json");
  if (!db) throw std::runtime_error(db.Error);
  g->db = db.Database;
  std::set<std::string> names;
  // The room loader takes these names, so the database has to be read before the room.
  for (const auto& t : g->db.targets) names.insert(t.name);
  auto room = platform::world::LoadRoom(platform::world::ResolveRoomFile(kAssets, "living-room"), &names);
  if (!room) throw std::runtime_error(room.Error);
  platform::MarkerEngine::Instance().SetDatabase(g->db);
  platform::DescribePrints(g->db, room.room);
  g->scene = platform::world::BuildRoomScene(room.room);
  auto& w = platform::world::World::Instance();
  w.Reset(room.room);
  w.SetLens({53.1f, 1440, 1920});
}

platform::CameraFrame StandAt(const RoomShots& shots, std::size_t i) {
  const auto& [from, at] = shots.path[i % shots.path.size()];
  auto& w = platform::world::World::Instance();
  w.MovePhone(from, at, 0);
  platform::CameraFrame f;
  // The picture wraps round the path but the index does not: with 60 steps, i = 60 stands at step
  // 0 again and still gets index 61, so indices keep rising over repeated walks.
  f.index = (long long)i + 1;
  f.lens = shots.lens;
  f.pose = w.PhoneInSession();
  return f;
}

namespace {

// The texture's rows run bottom up and the image's top down, so y = 0 reads the last row. The
// weights add up to 256, which makes the shift by 8 keep white at 255.
vision::GrayImage Grey(const engine::RenderTexture& rt) {
  const auto& px = rt.Pixels32();
  vision::GrayImage out(rt.Width(), rt.Height());
  for (int y = 0; y < rt.Height(); ++y)
    for (int x = 0; x < rt.Width(); ++x) {
      const auto& c = px[std::size_t(rt.Height() - 1 - y) * rt.Width() + x];
      out.At(x, y) = std::uint8_t((c.r * 77 + c.g * 150 + c.b * 29) >> 8);
    }
  return out;
}

// FNV-1a over the shot: the same shot and drawing, the same grain.
unsigned ShotSeed(const Vec3& from, const Vec3& at, int width, unsigned grain, unsigned picture) {
  std::uint32_t h = 2166136261u;
  const auto mix = [&h](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 16777619u;
  };
  for (const Vec3* v : {&from, &at})
    for (int k = 0; k < 3; ++k) {
      const float c = (*v)[k];
      mix(&c, sizeof c);
    }
  mix(&width, sizeof width);
  mix(&grain, sizeof grain);
  // Separates the working picture (0) from the finer one (1), which would otherwise share a seed
  // for the same shot.
  mix(&picture, sizeof picture);
  return h;
}

}  // namespace

RoomShots Shoot(const std::string& target, const std::vector<std::pair<Vec3, Vec3>>& path, int width, bool finer,
                unsigned grain) {
  PrepareRoom();
  auto& w = platform::world::World::Instance();
  RoomShots shots;
  shots.lens = w.GetLens();
  shots.width = width;
  shots.height = width * shots.lens.height / shots.lens.width;
  shots.path = path;
  for (const auto& t : g->db.targets) shots.targets.push_back({t.name, t.width, t.height, t.tag, t.imagePath});
  const platform::world::MarkerPlacement* m = w.GetRoom().FindMarker(target);
  const platform::MarkerTarget* info = g->db.Find(target);
  if (!m || !info) throw std::runtime_error("no marker " + target);
  engine::RenderTexture rt(shots.width, shots.height, 24);
  // With the 1440 px lens, a width of 480 gives k = 3 and 720 gives 2. From 721 up k is below 2,
  // and the finer image stays empty even when asked for.
  const int k = int(shots.lens.width) / std::max(1, width);
  std::unique_ptr<engine::RenderTexture> finerTarget;
  if (finer && k >= 2) finerTarget = std::make_unique<engine::RenderTexture>(k * shots.width, k * shots.height, 24);
  for (const auto& [from, at] : path) {
    w.MovePhone(from, at, 0);
    // A jump between shots: no frame follows the one before, so none is smeared.
    g->frame += 2;
    g->sensor.SetSeed(ShotSeed(from, at, width, grain, 0));
    g->sensor.Draw(engine::Graphics::Backend(), rt, g->scene, w.PhonePose().position, w.PhonePose().rotation,
                   shots.lens.hfov, g->frame);
    RoomFrame f;
    f.image = Grey(rt);
    if (finer && k >= 2) {
      g->finerSensor.SetSeed(ShotSeed(from, at, width, grain, 1));
      g->finerSensor.Draw(engine::Graphics::Backend(), *finerTarget, g->scene, w.PhonePose().position,
                          w.PhonePose().rotation, shots.lens.hfov, g->frame);
      f.finer = Grey(*finerTarget);
    }
    const Pose& cam = w.PhonePose();
    // Room to camera, then print to room: the result is the print as the camera sees it, the form
    // a sighting is compared with.
    f.truth = cam.Inverse() * Pose{m->position, m->Rotation()};
    // Whole print in view, and its tag (0.69 of the print's width) 60 px or more.
    const float fpx = float(shots.width) / 2 / std::tan(glm::radians(shots.lens.hfov) / 2);
    bool inside = true;
    float minSide = 1e9f;
    Vec3 c[4];
    const Vec3 ax = m->Rotation() * Vec3(info->width / 2, 0, 0), az = m->Rotation() * Vec3(0, 0, info->height / 2);
    // In order round the outline, so that neighbours in the array, with the last joined to the
    // first, are the print's sides.
    const Vec3 corners[4] = {m->position - ax - az, m->position + ax - az, m->position + ax + az,
                             m->position - ax + az};
    glm::vec2 p[4];
    for (int k = 0; k < 4; ++k) {
      c[k] = cam.InverseTransformPoint(corners[k]);
      // A corner behind the camera would project to a mirrored point that could land in view. Once
      // false, inside stays false, whatever the division below yields.
      if (c[k].z < 0.05f) inside = false;
      p[k] = {c[k].x / c[k].z * fpx, c[k].y / c[k].z * fpx};
      // The projections are measured from the picture's centre, hence half the width and height as
      // limits.
      inside = inside && std::abs(p[k].x) < shots.width / 2.0f && std::abs(p[k].y) < shots.height / 2.0f;
    }
    for (int k = 0; k < 4; ++k) minSide = std::min(minSide, glm::length(p[(k + 1) % 4] - p[k]));
    // The shortest projected side decides, so a steep view fails early: it must reach about 87 px,
    // as 87 * 0.69 is just over 60.
    f.wholeAndLarge = inside && minSide * 0.69f >= 60;
    shots.frames.push_back(std::move(f));
  }
  return shots;
}

}  // namespace bench
