// make-camera-video: draws the simulated room as the phone's sensor sees it
// (the same picture the desktop build's camera gives) from a still view or
// a straight walk, and writes it as a YUV4MPEG2 video, the file a browser's
// fake camera plays in place of a real one. Beside it, FILE.json holds the
// truth: the lens, and for every frame where the camera stood and the pose
// in the camera of each print in view.
//
//   make-camera-video --out FILE.y4m --from X,Y,Z --at X,Y,Z
//                     [--to X,Y,Z --to-at X,Y,Z] [--frames N] [--fps N]
//                     [--width W] [--hfov DEG] [--room NAME|FILE] [--assets-dir DIR]
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/render/gl_backend.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/room_image.hpp"
#include "platform/services/marker_database.hpp"
#include "platform/services/marker_engine.hpp"
#include "platform/world/room_loader.hpp"
#include "platform/world/room_scene.hpp"
#include "platform/world/world.hpp"

namespace {

using platform::world::Pose;
using platform::world::Vec3;

struct Options {
  std::string out, room = "living-room", assets = "assets";
  std::vector<float> from, at, to, toAt;
  int frames = 2, fps = 30, width = 720;
  float hfov = 53.1f;
};

nlohmann::json Array(Vec3 v) { return {v.x, v.y, v.z}; }
nlohmann::json Array(platform::world::Quat q) { return {q.w, q.x, q.y, q.z}; }

// RGBA rows bottom first (a read-back) to one frame of 4:2:0 video, top row
// first, BT.601 studio range as players take a file without colour tags.
void WriteFrame(std::ostream& out, const std::vector<engine::Color32>& px, int w, int h) {
  std::vector<unsigned char> y(std::size_t(w) * h), u(std::size_t(w / 2) * (h / 2)), v(u.size());
  auto at = [&](int x, int row) -> const engine::Color32& { return px[std::size_t(h - 1 - row) * w + x]; };
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) {
      const engine::Color32& c = at(x, row);
      y[std::size_t(row) * w + x] =
          (unsigned char)std::lround(16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255);
    }
  for (int row = 0; row < h / 2; ++row)
    for (int x = 0; x < w / 2; ++x) {
      double r = 0, g = 0, b = 0;
      for (int k = 0; k < 4; ++k) {
        const engine::Color32& c = at(2 * x + k % 2, 2 * row + k / 2);
        r += c.r / 4.0, g += c.g / 4.0, b += c.b / 4.0;
      }
      u[std::size_t(row) * (w / 2) + x] = (unsigned char)std::lround(128 + (-37.797 * r - 74.203 * g + 112 * b) / 255);
      v[std::size_t(row) * (w / 2) + x] = (unsigned char)std::lround(128 + (112 * r - 93.786 * g - 18.214 * b) / 255);
    }
  out << "FRAME\n";
  out.write(reinterpret_cast<const char*>(y.data()), std::streamsize(y.size()));
  out.write(reinterpret_cast<const char*>(u.data()), std::streamsize(u.size()));
  out.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size()));
}

int Run(const Options& o) {
  // 3:4 with both sides even (the chroma is kept a sample per 2 x 2 pixels).
  if (o.width < 18 || o.width > 4098 || o.width % 6 != 0)
    throw std::runtime_error("--width: " + std::to_string(o.width) + ": a multiple of 6 from 18 to 4098");
  const int height = o.width * 4 / 3;  // a phone's sensor, upright
  engine::Engine engine(engine::EngineConfig{1.0 / o.fps});
  engine::Graphics::Attach(engine);
  engine::Graphics::SetBackend(engine::CreateHeadlessGlBackend());
  const auto db = platform::LoadMarkerDatabase(o.assets + "/markers/markers.json");
  if (!db) throw std::runtime_error(db.Error);
  std::set<std::string> names;
  for (const auto& t : db.Database.targets) names.insert(t.name);
  auto room = platform::world::LoadRoom(platform::world::ResolveRoomFile(o.assets, o.room), &names);
  if (!room) throw std::runtime_error(room.Error);
  platform::MarkerEngine::Instance().SetDatabase(db.Database);
  platform::DescribePrints(db.Database, room.room);
  const engine::RoomScene scene = platform::world::BuildRoomScene(room.room);
  auto& world = platform::world::World::Instance();
  world.Reset(room.room);
  world.SetLens({o.hfov, o.width, height});

  engine::RoomImage sensor;
  engine::RenderTexture rt(o.width, height, 24);
  std::ofstream video(o.out, std::ios::binary);
  if (!video) throw std::runtime_error(o.out + ": cannot be written");
  video << "YUV4MPEG2 W" << o.width << " H" << height << " F" << o.fps << ":1 Ip A1:1 C420jpeg\n";
  const Vec3 from(o.from[0], o.from[1], o.from[2]), at(o.at[0], o.at[1], o.at[2]);
  const bool walks = !o.to.empty();
  const Vec3 to = walks ? Vec3(o.to[0], o.to[1], o.to[2]) : from;
  const Vec3 toAt = walks ? Vec3(o.toAt[0], o.toAt[1], o.toAt[2]) : at;
  const float focal = float(o.width) / 2 / std::tan(glm::radians(o.hfov) / 2);

  nlohmann::json truth = {{"video", o.out},
                          {"room", o.room},
                          {"fps", o.fps},
                          {"lens", {{"hfov", o.hfov}, {"width", o.width}, {"height", height}}},
                          {"frames", nlohmann::json::array()}};
  for (int i = 0; i < o.frames; ++i) {
    const float s = o.frames > 1 ? float(i) / float(o.frames - 1) : 0.0f;
    world.MovePhone(glm::mix(from, to, s), glm::mix(at, toAt, s), 0);
    const Pose cam = world.PhonePose();
    // A still view is one picture, the same in every frame (the grain too),
    // so whatever frame a player shows, the picture is the same.
    if (i == 0 || walks) {
      sensor.Draw(engine::Graphics::Backend(), rt, scene, cam.position, cam.rotation, o.hfov, 1 + i);
    }
    WriteFrame(video, rt.Pixels32(), o.width, height);
    nlohmann::json prints = nlohmann::json::array();
    for (const auto& m : world.GetRoom().markers) {
      const Pose inCamera = cam.Inverse() * Pose{m.position, m.Rotation()};
      if (inCamera.position.z < 0.05f) continue;
      // Whole in view: its four corners inside the picture.
      bool whole = true;
      const Vec3 ax = m.Rotation() * Vec3(m.printedSize.x / 2, 0, 0), az = m.Rotation() * Vec3(0, 0, m.printedSize.y / 2);
      for (const Vec3 corner : {m.position - ax - az, m.position + ax - az, m.position + ax + az, m.position - ax + az}) {
        const Vec3 c = cam.InverseTransformPoint(corner);
        whole = whole && c.z > 0.05f && std::abs(c.x / c.z * focal) < float(o.width) / 2 &&
                std::abs(c.y / c.z * focal) < float(height) / 2;
      }
      const Vec3 p = inCamera.position;
      if (std::abs(p.x / p.z * focal) > float(o.width) / 2 || std::abs(p.y / p.z * focal) > float(height) / 2) continue;
      prints.push_back({{"image", m.image},
                        {"position", Array(p)},
                        {"rotation", Array(inCamera.rotation)},
                        {"distance", glm::length(p)},
                        {"whole", whole}});
    }
    truth["frames"].push_back({{"index", i},
                               {"camera", {{"position", Array(cam.position)}, {"rotation", Array(cam.rotation)}}},
                               {"prints", prints}});
  }
  video.close();
  if (!video) throw std::runtime_error(o.out + ": cannot be written");
  const std::string sidecar = o.out.substr(0, o.out.size() - (o.out.size() > 4 && o.out.ends_with(".y4m") ? 4 : 0)) + ".json";
  std::ofstream side(sidecar);
  side << truth.dump(1) << '\n';
  side.close();
  if (!side) throw std::runtime_error(sidecar + ": cannot be written");
  std::cout << o.out << ": " << o.frames << " frames of " << o.width << " x " << height << ", the truth in " << sidecar
            << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App cli{"Draws the simulated room as the phone's camera sees it into a YUV4MPEG2 video, with its truth"};
  cli.add_option("--out", o.out, "the video (FILE.y4m); the truth goes to FILE.json")->required();
  cli.add_option("--from", o.from, "where the phone stands, room coordinates (metres)")->expected(3)->required();
  cli.add_option("--at", o.at, "the point it looks at")->expected(3)->required();
  auto* to = cli.add_option("--to", o.to, "walking: where it stands at the last frame")->expected(3);
  cli.add_option("--to-at", o.toAt, "walking: what it looks at then")->expected(3)->needs(to);
  to->needs("--to-at");
  cli.add_option("--frames", o.frames, "frames")->check(CLI::Range(1, 3600));
  cli.add_option("--fps", o.fps, "frames a second")->check(CLI::Range(1, 120));
  cli.add_option("--width", o.width, "pixels across, a multiple of 6 (the picture is 3:4, upright)");
  cli.add_option("--hfov", o.hfov, "field of view across, degrees")->check(CLI::Range(10.0, 120.0));
  cli.add_option("--room", o.room, "a room under ASSETS/rooms/ or a room file");
  cli.add_option("--assets-dir", o.assets, "the assets folder");
  CLI11_PARSE(cli, argc, argv);
  try {
    return Run(o);
  } catch (const std::exception& e) {
    std::cerr << "make-camera-video: " << e.what() << '\n';
    return 1;
  }
}
