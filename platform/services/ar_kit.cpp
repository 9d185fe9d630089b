/*
 * Turns camera frames into AR scene state: a camera posed at the phone, a list of detected
 * surfaces, components that mesh them, and objects held to anchors. Camera, controller and anchors
 * listen to the feed's FrameReady, while surface components are driven by the controller's Track.
 * Surfaces come either from the frame's own sensed list or from a detector run over the simulated
 * room, and switching between the two clears the list. Per-type lists of live components let
 * Current() and Track reach them without searching a scene.
 */
#include "platform/services/ar_kit.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/camera/camera_feed.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/scene.hpp"
#include "platform/engine/screen.hpp"
#include "platform/io/trace.hpp"
#include "platform/physics/collider.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/renderer.hpp"
#include "platform/services/device.hpp"
#include "platform/world/surface_detector.hpp"
#include "platform/world/world.hpp"

namespace platform {

using world::World;

DeviceCapabilities ArKit::GetDeviceCapabilities() {
  const DeviceProfile& d = Device::Current();
  DeviceCapabilities c;
  c.positionTracking = d.position_tracking;
  // The profile's number must follow the numbering of SurfaceEstimation, as the cast checks
  // nothing.
  c.surfaceEstimation = static_cast<SurfaceEstimation>(d.surface_estimation);
  c.imageTargetDetection = d.image_detection;
  return c;
}

namespace {
// One list per component type, in the order they joined. The pointers do not own anything, so a
// component has to Leave before it is freed.
template <class T>
std::vector<T*>& Live() {
  static std::vector<T*> v;
  return v;
}
template <class T>
void Join(T* t) {
  auto& v = Live<T>();
  if (std::find(v.begin(), v.end(), t) == v.end()) v.push_back(t);
}
template <class T>
void Leave(T* t) {
  auto& v = Live<T>();
  v.erase(std::remove(v.begin(), v.end(), t), v.end());
}

std::string Vec(engine::Vec3 v) {
  return fmt::format("({:.2f}, {:.2f}, {:.2f})", v.x, v.y, v.z);
}
}  // namespace

// ---- AR camera ------------------------------------------------------------------

ArCamera* ArCamera::Current() {
  auto& v = Live<ArCamera>();
  return v.empty() ? nullptr : v.front();
}

void ArCamera::Awake() {
  Join(this);
  camera::CameraFeed& feed = camera::CameraFeed::Instance();
  feed.EnsureAttached();
  // The session begins before Follow() below reads the phone's pose, which is relative to that
  // session.
  World::Instance().BeginSession();
  if (auto* cam = GetComponent<engine::Camera>()) {
    FitLens(feed.Source().Lens());
    cam->nearClipPlane = 0.05f;
    cam->farClipPlane = 100.0f;
    // Behind the AR content: the camera's picture of the room.
    cam->background = feed.Background();
  }
  Follow();
  Subscribe(feed.FrameReady, [this](const camera::CameraFrame& f) { Follow(f); });
}

void ArCamera::FitLens(const world::Lens& lens) {
  lens_ = lens;
  auto* cam = GetComponent<engine::Camera>();
  // A lens without a size leaves the field of view as it was and avoids dividing by zero.
  if (!cam || lens.width <= 0 || lens.height <= 0) return;
  // The camera image fills the screen: the view is the lens cropped (or
  // scaled) to the screen's shape.
  const float sw = static_cast<float>(engine::Screen::Width()), sh = static_cast<float>(engine::Screen::Height());
  // The larger ratio makes the image cover the screen and crops the rest. A 640x480 lens on a
  // 1280x720 screen gives max(2, 1.5) = 2; a focal length of 500 pixels becomes 1000, and the
  // vertical view is 2 * atan(360 / 1000), about 39.6 degrees.
  const float scale = std::max(sw / static_cast<float>(lens.width), sh / static_cast<float>(lens.height));
  cam->fieldOfView = glm::degrees(2.0f * std::atan(sh * 0.5f / (lens.FocalPixels() * scale)));
}

void ArCamera::OnDestroy() {
  Leave(this);
}

void ArCamera::Follow() {
  const world::Pose p = World::Instance().PhoneInSession();
  transform().SetPositionAndRotation(p.position, p.rotation);
}

void ArCamera::Follow(const camera::CameraFrame& frame) {
  // A browser's session tells its lens with its first frames.
  if (frame.lens.hfov != lens_.hfov || frame.lens.width != lens_.width || frame.lens.height != lens_.height)
    FitLens(frame.lens);
  // Where the platform's own AR shows the camera (a browser's session lays
  // the page over its camera view), the view clears to transparent and
  // draws no picture of its own, so the camera shows through.
  const bool passThrough = frame.sensed && !frame.image;
  // Acts only on a change: saving again on a second pass-through frame would overwrite the kept
  // background with the transparent one.
  if (auto* cam = GetComponent<engine::Camera>(); cam && passThrough != passThrough_) {
    passThrough_ = passThrough;
    if (passThrough) {
      ownBackground_ = cam->background;
      ownColor_ = cam->backgroundColor;
      cam->background.reset();
      cam->clearFlags = engine::CameraClearFlags::SolidColor;
      cam->backgroundColor = engine::Color{0, 0, 0, 0};
    } else {
      cam->background = ownBackground_;
      cam->backgroundColor = ownColor_;
    }
  }
  transform().SetPositionAndRotation(frame.pose.position, frame.pose.rotation);
}

std::string ArCamera::Describe() const {
  const world::Pose p = World::Instance().PhonePose();
  return "room position " + Vec(p.position) + " looking " + Vec(p.Forward());
}

engine::GameObject& CreateArCamera(engine::Scene& scene) {
  engine::GameObject& go = engine::GameObject::CreateIn(scene, ArCamera::kObjectName);
  go.SetTag(engine::Camera::kMainCameraTag);
  // ArCamera::Awake looks for an engine camera on its own object, so that one is added first.
  go.AddComponent<engine::Camera>();
  go.AddComponent<ArCamera>();
  return go;
}

// ---- Surfaces -------------------------------------------------------------------

const char* SurfaceTypeName(SurfaceType t) {
  switch (t) {
    case SurfaceType::HORIZONTAL_PLANE:
      return "HORIZONTAL_PLANE";
    case SurfaceType::VERTICAL_PLANE:
      return "VERTICAL_PLANE";
    case SurfaceType::UNSPECIFIED:
      break;
  }
  return "UNSPECIFIED";
}

ArKitController::ArKitController() = default;
// Leaves here as well as in OnDestroy, so the live list cannot keep a freed controller; leaving
// twice does nothing more.
ArKitController::~ArKitController() {
  Leave(this);
}

ArKitController* ArKitController::Current() {
  auto& v = Live<ArKitController>();
  return v.empty() ? nullptr : v.front();
}

void ArKitController::Awake() {
  Join(this);
  camera::CameraFeed& feed = camera::CameraFeed::Instance();
  feed.EnsureAttached();
  World::Instance().EnsureSession();
  Subscribe(feed.FrameReady, [this](const camera::CameraFrame& f) { Track(f); });
}

void ArKitController::OnDestroy() {
  Leave(this);
}

std::string ArKitController::Describe() const {
  int h = 0, v = 0;
  for (const auto& s : surfaces_) (s.type == SurfaceType::VERTICAL_PLANE ? v : h)++;
  return fmt::format("surfaces={} horizontal={} vertical={}", surfaces_.size(), h, v);
}

namespace {
// The surface's mesh from its outline (counter-clockwise seen from its +y):
// a fan wound the other way round, since the engine's front faces are
// clockwise.
void BuildOutlineMesh(engine::Mesh& mesh, const std::vector<engine::Vec2>& outline) {
  std::vector<engine::Vec3> v;
  v.reserve(outline.size());
  for (engine::Vec2 q : outline) v.emplace_back(q.x, 0.0f, q.y);
  std::vector<int> tri;
  // Vertex 0 is shared by all triangles, which suits a convex outline. Four points give (0, 2, 1)
  // and (0, 3, 2); fewer than three give no triangle.
  for (int k = 1; k + 1 < static_cast<int>(v.size()); ++k) tri.insert(tri.end(), {0, k + 1, k});
  // Old triangles go first, so none points past the end of a shorter vertex list.
  mesh.SetTriangles({});
  mesh.SetVertices(std::move(v));
  mesh.SetTriangles(std::move(tri));
  mesh.SetNormals(std::vector<engine::Vec3>(mesh.VertexCount(), engine::Vec3(0, 1, 0)));
}

// Shoelace formula; the absolute value makes the winding irrelevant. A 2 by 1 rectangle from the
// origin sums to 0 + 2 + 2 + 0 = 4, halved to 2.
float OutlineArea(const std::vector<engine::Vec2>& h) {
  float a = 0;
  for (std::size_t i = 0; i < h.size(); ++i) {
    const engine::Vec2 p = h[i], q = h[(i + 1) % h.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return std::abs(a) * 0.5f;
}
}  // namespace

bool ArKitController::TrackSensed(const camera::CameraFrame& frame) {
  // A new session, or the first frame after the simulated room's (whose
  // sessions count apart from the browser's), forgets what was found.
  if (session_ != frame.session || !sensed_) {
    session_ = frame.session;
    sensed_ = true;
    surfaces_.clear();
    versions_.clear();
    detector_.reset();
  }
  bool changed = false;
  // Surfaces are matched by id, and one that the frame stops listing stays in the list until the
  // session or the source of surfaces changes.
  for (const camera::SensedSurface& p : *frame.sensed) {
    auto it = std::find_if(surfaces_.begin(), surfaces_.end(), [&](const ArSurface& s) { return s.id == p.id; });
    if (it == surfaces_.end()) {
      ArSurface s;
      s.id = p.id;
      s.type = p.vertical ? SurfaceType::VERTICAL_PLANE : SurfaceType::HORIZONTAL_PLANE;
      s.mesh = std::make_shared<engine::Mesh>(fmt::format("surface-{}", p.id));
      surfaces_.push_back(s);
      // versions_ is kept as long as surfaces_, though only the detector's path in Track compares
      // its values.
      versions_.push_back(0);
      // push_back may have moved the storage, so the iterator is taken afresh.
      it = surfaces_.end() - 1;
      Trace::Action("ar-kit", fmt::format("surface {} {} found (the browser's)", p.id, SurfaceTypeName(s.type)));
    }
    ArSurface& s = *it;
    const auto& had = s.mesh->Vertices();
    bool same = s.center == p.pose.position && s.rotation == p.pose.rotation && had.size() == p.outline.size();
    // BuildOutlineMesh stored each outline point's y as the vertex's z, so they are compared that
    // way round. A new surface has an empty mesh and therefore differs from any outline with
    // points.
    for (std::size_t k = 0; same && k < had.size(); ++k) same = had[k].x == p.outline[k].x && had[k].z == p.outline[k].y;
    if (same) continue;
    changed = true;
    s.center = p.pose.position;
    s.rotation = p.pose.rotation;
    s.area = OutlineArea(p.outline);
    BuildOutlineMesh(*s.mesh, p.outline);
  }
  return changed;
}

void ArKitController::Track(const camera::CameraFrame& frame) {
  camera::CameraFeed::Instance().EnsureSession();
  if (frame.sensed) {
    // The platform finds the surfaces itself (a browser's AR session).
    const bool changed = TrackSensed(frame);
    // The stamp grows before Sync, so attached components rebuild in this same frame, and
    // SurfacesChanged comes last, so its handlers see the rebuilt meshes.
    if (changed) ++stamp_;
    // Walks a copy of the list: Sync raises events whose handlers may add or remove surface
    // components, which would invalidate iterators into the original.
    for (ArKitSurface* surf : std::vector<ArKitSurface*>(Live<ArKitSurface>())) surf->Sync(*this);
    if (changed) SurfacesChanged.Raise();
    return;
  }
  // Surfaces are found from the simulated room's geometry; a camera that
  // shows no room (a recording) finds none.
  if (!frame.truth || !frame.truth->room) return;
  const camera::RoomTruth& truth = *frame.truth;
  if (session_ != frame.session || !detector_ || sensed_) {
    // A new session forgets what the last one found.
    session_ = frame.session;
    sensed_ = false;
    surfaces_.clear();
    versions_.clear();
    const DeviceCapabilities caps = ArKit::GetDeviceCapabilities();
    world::DetectorOptions o;
    // The seed depends on the session number alone: session 2 gives 2 * 7919 + 17 = 15855 on every
    // run.
    o.seed = session_ * 7919 + 17;
    const bool tracking = caps.positionTracking > 0;
    // Without position tracking both kinds are off. With it, FixedSurfaces and HorizontalOnly
    // allow horizontal surfaces only, and HorizontalAndVertical allows both.
    o.horizontal = tracking && caps.surfaceEstimation != SurfaceEstimation::Unspecified;
    o.vertical = tracking && caps.surfaceEstimation == SurfaceEstimation::HorizontalAndVertical;
    detector_ = std::make_unique<world::SurfaceDetector>(*truth.room, o);
  }
  detector_->Update(truth.camera, frame.lens, truth.speed, truth.angularSpeed, frame.interval);
  bool changed = false;
  const auto& planes = detector_->Planes();
  // Index i stands for the same plane in planes, surfaces_ and versions_, so this relies on the
  // detector only appending and keeping its order.
  for (std::size_t i = 0; i < planes.size(); ++i) {
    const world::DetectedPlane& p = planes[i];
    if (i >= surfaces_.size()) {
      ArSurface s;
      s.id = p.id;
      s.type = p.vertical ? SurfaceType::VERTICAL_PLANE : SurfaceType::HORIZONTAL_PLANE;
      s.mesh = std::make_shared<engine::Mesh>(p.panel);
      surfaces_.push_back(s);
      versions_.push_back(0);
      Trace::Action("ar-kit", fmt::format("surface {} {} found ({})", p.id, SurfaceTypeName(s.type), p.panel));
    }
    // A new entry starts at version 0, so its pose and mesh are filled in once the plane reports
    // any other version.
    if (versions_[i] == p.version) continue;
    versions_[i] = p.version;
    changed = true;
    ArSurface& s = surfaces_[i];
    const world::Pose room{p.center, p.rotation};
    // From room to session coordinates: with an unrotated session origin at (2, 0, 1), a plane
    // centred at (3, 0, 1) lands at (1, 0, 0).
    const world::Pose sess = truth.sessionOrigin.Inverse() * room;
    s.center = sess.position;
    s.rotation = sess.rotation;
    s.area = p.area;
    s.openings.clear();
    for (const world::DetectedPlane::Opening& o : p.openings) s.openings.push_back({o.center, o.size});
    // The mesh is refilled in place, so whoever shares the pointer sees the surface grow.
    BuildOutlineMesh(*s.mesh, p.outline);
  }
  if (changed) ++stamp_;
  for (ArKitSurface* surf : std::vector<ArKitSurface*>(Live<ArKitSurface>())) surf->Sync(*this);
  if (changed) SurfacesChanged.Raise();
}

const world::SurfaceDetector* ArKitController::Detector() const {
  return detector_.get();
}

void ArKitSurface::Awake() {
  Join(this);
}

void ArKitSurface::OnDestroy() {
  Leave(this);
}

std::string ArKitSurface::Describe() const {
  if (attachedId_) return fmt::format("attached={}", attachedId_);
  return ready_ ? "ready" : "waiting";
}

// Moves from waiting to ready to attached, one step per call with a non-empty list. The first such
// call only raises SurfaceReady, the next takes the first listed surface, and later ones rebuild
// the mesh when the controller's stamp has moved.
void ArKitSurface::Sync(const ArKitController& c) {
  if (IsDestroyed()) return;
  const auto& list = c.GetSurfaces();
  if (list.empty()) return;
  engine::Ref<ArKitSurface> alive = this;
  if (!ready_) {
    ready_ = true;
    Trace::Action("ar-kit", "surface-ready");
    SurfaceReady.Raise();
    return;  // attached the next frame
  }
  if (!alive) return;
  // Id 0 stands for not attached, so surface ids have to be non-zero.
  const bool attaching = attachedId_ == 0;
  if (attaching) attachedId_ = list.front().id;
  if (!attaching && builtStamp_ == c.Stamp()) return;
  builtStamp_ = c.Stamp();
  const ArSurface* att = nullptr;
  for (const auto& s : list)
    if (s.id == attachedId_) att = &s;
  // When the list no longer holds the attached id, the object keeps its last pose and mesh.
  if (!att) return;
  engine::Transform& t = transform();
  // The object moves before the vertices are converted, because InverseTransformPoint works from
  // its current transform.
  t.SetPositionAndRotation(att->center, att->rotation);
  auto* filter = GetComponent<engine::MeshFilter>();
  if (!filter) filter = &gameObject().AddComponent<engine::MeshFilter>();
  if (!filter->sharedMesh) filter->sharedMesh = std::make_shared<engine::Mesh>("ARSurface");
  // Every surface found so far, in this object's local frame.
  std::vector<engine::Vec3> verts;
  std::vector<int> tris;
  for (const auto& s : list) {
    // Each mesh counts its vertices from 0, so indices shift by what is already there: after a
    // mesh of 4 vertices, triangle (0, 2, 1) becomes (4, 6, 5).
    const int base = static_cast<int>(verts.size());
    for (const engine::Vec3& v : s.mesh->Vertices())
      verts.push_back(t.InverseTransformPoint(s.center + s.rotation * v));
    for (int i : s.mesh->Triangles()) tris.push_back(base + i);
  }
  engine::Mesh& m = *filter->sharedMesh;
  m.SetTriangles({});
  m.SetVertices(std::move(verts));
  m.SetTriangles(std::move(tris));
  // Floor and walls face different ways here, so normals come from the triangles and not from a
  // fixed +y.
  m.RecalculateNormals();
  if (auto* col = GetComponent<engine::MeshCollider>()) col->sharedMesh = filter->sharedMesh;
  if (attaching) {
    Trace::Action("ar-kit", fmt::format("surface-attach {}", attachedId_));
    // Raised last, so handlers find the pose and mesh in place.
    SurfaceAttached.Raise();
  }
}

// ---- Anchors --------------------------------------------------------------------

ArAnchor& ArAnchor::Of(engine::GameObject& object) {
  if (ArAnchor* a = object.GetComponent<ArAnchor>()) return *a;
  return object.AddComponent<ArAnchor>();
}

bool ArAnchor::Hold() {
  // Letting go first keeps each component to at most one anchor.
  Release();
  camera::CameraFeed& feed = camera::CameraFeed::Instance();
  const world::Pose pose{transform().Position(), transform().Rotation()};
  id_ = feed.Source().AddAnchor(pose);
  // An id of 0 means the source made no anchor; the object stays put and nothing is held.
  if (id_ == 0) return false;
  // Kept only to compare with the current source, never to call through, as that source may be
  // gone by then.
  source_ = &feed.Source();
  // One subscription serves every later Hold(). Release() leaves it in place, and Follow ignores
  // frames while id_ is 0.
  if (!following_) {
    following_ = true;
    feed.EnsureAttached();
    Subscribe(feed.FrameReady, [this](const camera::CameraFrame& f) { Follow(f); });
  }
  return true;
}

void ArAnchor::Release() {
  if (id_ == 0) return;
  camera::CameraFeed& feed = camera::CameraFeed::Instance();
  // Only the source that made it keeps it: another session's has gone with it.
  if (source_ == &feed.Source()) feed.Source().RemoveAnchor(id_);
  id_ = 0;
  source_ = nullptr;
}

void ArAnchor::OnDestroy() {
  Release();
}

void ArAnchor::Follow(const camera::CameraFrame& frame) {
  if (id_ == 0) return;
  if (source_ != &camera::CameraFeed::Instance().Source()) {
    // Its session ended: the object stays where the anchor was.
    id_ = 0;
    source_ = nullptr;
    return;
  }
  // If the frame does not list this anchor, the object keeps its last pose and the anchor stays
  // held.
  for (const camera::SensedAnchor& a : frame.anchors) {
    if (a.id != id_) continue;
    transform().SetPositionAndRotation(a.pose.position, a.pose.rotation);
    return;
  }
}

std::string ArAnchor::Describe() const {
  return id_ ? fmt::format("anchor={}", id_) : "anchor=none";
}

}  // namespace platform
