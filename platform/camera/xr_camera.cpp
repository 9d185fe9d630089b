#include "platform/camera/xr_camera.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <stdexcept>

#include "platform/engine/math.hpp"

namespace platform::camera {

world::Pose PoseFromXr(const std::array<float, 3>& p, const std::array<float, 4>& q) {
  world::Pose pose;
  pose.position = world::Vec3(p[0], p[1], -p[2]);
  // Mirroring z turns a rotation about (x, y, z) by a into one about
  // (x, y, -z) by -a: the vector part's x and y change sign.
  pose.rotation = glm::normalize(world::Quat(q[3], -q[0], -q[1], q[2]));
  return pose;
}

XrAnchor PoseToXr(const world::Pose& pose) {
  XrAnchor a;
  a.position = {pose.position.x, pose.position.y, -pose.position.z};
  const world::Quat q = glm::normalize(pose.rotation);
  a.orientation = {-q.x, -q.y, q.z, q.w};
  return a;
}

world::Lens LensFromXr(const std::array<float, 16>& projection, int width, int height) {
  world::Lens lens;
  lens.hfov = 2.0f * std::atan(1.0f / projection[0]) * 180.0f / 3.14159265358979f;
  lens.width = width;
  lens.height = height;
  return lens;
}

namespace {
using nlohmann::json;

template <std::size_t N>
std::array<float, N> Numbers(const json& v, const std::string& field) {
  if (!v.is_array() || v.size() != N) throw std::invalid_argument(field + ": expected " + std::to_string(N) + " numbers");
  std::array<float, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    if (!v[i].is_number() || !std::isfinite(v[i].get<double>()))
      throw std::invalid_argument(field + "[" + std::to_string(i) + "]: not a finite number");
    out[i] = v[i].get<float>();
  }
  return out;
}

const json& Member(const json& o, const char* key, const std::string& where) {
  auto it = o.find(key);
  if (it == o.end()) throw std::invalid_argument(where + key + ": missing");
  return *it;
}

std::uint64_t WholeId(const json& o, const std::string& at) {
  const json& id = Member(o, "id", at);
  if (!id.is_number_integer() || id.get<long long>() < 0) throw std::invalid_argument(at + "id: not a whole number");
  return static_cast<std::uint64_t>(id.get<long long>());
}

// Each object of the list `key` (when there is one), with where it stands: "key[i].".
template <class F>
void EachObject(const json& f, const char* key, F&& each) {
  auto it = f.find(key);
  if (it == f.end()) return;
  if (!it->is_array()) throw std::invalid_argument(std::string(key) + ": not an array");
  for (std::size_t i = 0; i < it->size(); ++i) {
    const std::string at = std::string(key) + "[" + std::to_string(i) + "].";
    if (!(*it)[i].is_object()) throw std::invalid_argument(at + ": not an object");
    each((*it)[i], at);
  }
}
}  // namespace

XrFrameInput XrFrameFromJson(const json& f) {
  if (!f.is_object()) throw std::invalid_argument("xr frame: not an object");
  XrFrameInput in;
  const json& pose = Member(f, "pose", "");
  if (!pose.is_null()) {
    XrViewerFrame& v = in.viewer;
    v.hasPose = true;
    v.position = Numbers<3>(Member(pose, "position", "pose."), "pose.position");
    v.orientation = Numbers<4>(Member(pose, "orientation", "pose."), "pose.orientation");
    v.emulatedPosition = f.value("emulated", false);
    v.projection = Numbers<16>(Member(f, "projection", ""), "projection");
    const auto vp = Numbers<2>(Member(f, "viewport", ""), "viewport");
    if (vp[0] < 0 || vp[1] < 0 || vp[0] > 100000 || vp[1] > 100000)
      throw std::invalid_argument("viewport: out of range");
    v.viewportWidth = static_cast<int>(vp[0]);
    v.viewportHeight = static_cast<int>(vp[1]);
  }
  EachObject(f, "surfaces", [&](const json& s, const std::string& at) {
    XrSurface out;
    out.id = WholeId(s, at);
    out.vertical = Member(s, "type", at) == "vertical";
    out.position = Numbers<3>(Member(s, "position", at), at + "position");
    out.orientation = Numbers<4>(Member(s, "orientation", at), at + "orientation");
    const json& poly = Member(s, "polygon", at);
    if (!poly.is_array() || poly.size() > 4096) throw std::invalid_argument(at + "polygon: not an array of points");
    for (std::size_t k = 0; k < poly.size(); ++k)
      out.polygon.push_back(Numbers<3>(poly[k], at + "polygon[" + std::to_string(k) + "]"));
    in.surfaces.push_back(std::move(out));
  });
  EachObject(f, "anchors", [&](const json& a, const std::string& at) {
    XrAnchor out;
    out.id = WholeId(a, at);
    out.position = Numbers<3>(Member(a, "position", at), at + "position");
    out.orientation = Numbers<4>(Member(a, "orientation", at), at + "orientation");
    in.anchors.push_back(out);
  });
  return in;
}

SensedSurface SurfaceFromXr(const XrSurface& s) {
  SensedSurface out;
  out.id = s.id;
  out.vertical = s.vertical;
  out.pose = PoseFromXr(s.position, s.orientation);
  // Mirroring the world's z mirrors the plane's own z with it.
  std::vector<world::Vec2> pts;
  pts.reserve(s.polygon.size());
  for (const auto& p : s.polygon) pts.emplace_back(p[0], -p[2]);
  out.outline = engine::ConvexHull(std::move(pts));
  return out;
}

XrCamera::XrCamera(world::Lens before) : lens_(before) {}

void XrCamera::BeginSession(bool anchors) {
  inSession_ = true;
  anchorsGranted_ = anchors;
  kept_.clear();
  requests_ = {};
  anchors_.clear();
  session_ = ++sessions_;
  latest_ = {};
  pose_ = {};
  surfaces_.reset();
  faces_.clear();
}

void XrCamera::EndSession() {
  inSession_ = false;
  // The session's anchors end with it.
  anchorsGranted_ = false;
  kept_.clear();
  requests_ = {};
  anchors_.clear();
  session_ = 0;
  latest_ = {};
  surfaces_.reset();
}

void XrCamera::PushSurfaces(const std::vector<XrSurface>& surfaces) {
  if (!inSession_) return;
  auto list = std::make_shared<std::vector<SensedSurface>>();
  list->reserve(surfaces.size());
  for (const XrSurface& s : surfaces) {
    // A surface faces the side the phone sees it from: a browser may give a
    // floor whose +y points down (an emulator's room does). Decided when the
    // surface is first seen, so it never turns over later.
    auto [it, fresh] = faces_.try_emplace(s.id, false);
    if (fresh && latest_.hasPose) {
      const glm::quat q(s.orientation[3], s.orientation[0], s.orientation[1], s.orientation[2]);
      const glm::vec3 normal = q * glm::vec3(0, 1, 0);
      const glm::vec3 toPhone(latest_.position[0] - s.position[0], latest_.position[1] - s.position[1],
                              latest_.position[2] - s.position[2]);
      it->second = glm::dot(normal, toPhone) < 0;
    }
    if (!it->second) {
      list->push_back(SurfaceFromXr(s));
      continue;
    }
    // Turned over about its own x: y and z change sign, in the pose and the outline.
    XrSurface t = s;
    const glm::quat q = glm::quat(s.orientation[3], s.orientation[0], s.orientation[1], s.orientation[2]) *
                        glm::quat(0.0f, 1.0f, 0.0f, 0.0f);
    t.orientation = {q.x, q.y, q.z, q.w};
    for (auto& p : t.polygon) p = {p[0], -p[1], -p[2]};
    list->push_back(SurfaceFromXr(t));
  }
  surfaces_ = std::move(list);
}

void XrCamera::PushAnchors(const std::vector<XrAnchor>& anchors) {
  if (!inSession_) return;
  anchors_.clear();
  for (const XrAnchor& a : anchors)
    if (std::find(kept_.begin(), kept_.end(), a.id) != kept_.end())
      anchors_.push_back({a.id, PoseFromXr(a.position, a.orientation)});
}

namespace {
std::uint64_t gAnchorIds = 0;  // within the run: an id never comes back
}

std::uint64_t XrCamera::AddAnchor(const world::Pose& pose) {
  if (!inSession_ || !anchorsGranted_) return 0;
  XrAnchor a = PoseToXr(pose);
  a.id = ++gAnchorIds;
  kept_.push_back(a.id);
  requests_.add.push_back(a);
  return a.id;
}

void XrCamera::RemoveAnchor(std::uint64_t id) {
  auto k = std::find(kept_.begin(), kept_.end(), id);
  if (k == kept_.end()) return;
  kept_.erase(k);
  std::erase_if(anchors_, [id](const SensedAnchor& a) { return a.id == id; });
  // One the page has not been asked to make yet need not be made at all.
  const auto before = requests_.add.size();
  std::erase_if(requests_.add, [id](const XrAnchor& a) { return a.id == id; });
  if (requests_.add.size() == before) requests_.remove.push_back(id);
}

XrCamera::AnchorRequests XrCamera::TakeAnchorRequests() {
  return std::exchange(requests_, {});
}

void XrCamera::Push(const XrViewerFrame& frame) {
  if (inSession_) latest_ = frame;
}

CameraFrame XrCamera::Next(long long /*index*/, float dt) {
  time_ += dt;
  CameraFrame f;
  f.time = time_;
  f.session = session_;
  if (latest_.hasPose && latest_.projection[0] > 0 && latest_.viewportWidth > 0 && latest_.viewportHeight > 0) {
    pose_ = PoseFromXr(latest_.position, latest_.orientation);
    lens_ = LensFromXr(latest_.projection, latest_.viewportWidth, latest_.viewportHeight);
    f.tracking = latest_.emulatedPosition ? TrackingState::Limited : TrackingState::Tracking;
  } else {
    // Lost (or not yet found): the last pose stands, as a phone's AR kit keeps it.
    f.tracking = TrackingState::NotTracking;
  }
  f.pose = pose_;
  f.lens = lens_;
  // Sessions without surfaces yet hand an empty list: the AR kit then waits
  // for the browser's rather than looking for them in the frames.
  f.sensed = surfaces_ ? surfaces_ : std::make_shared<const std::vector<SensedSurface>>();
  f.anchors = anchors_;
  return f;
}

}  // namespace platform::camera
