#pragma once
// The AR kit (markerless tracking): the capability query of the current
// device profile, the session's camera, the surfaces it detects, and the
// surface component that hands one attached surface to the application.
//
// All poses are in session coordinates (see platform/world/world.hpp): the
// scene's world is the session's. Detection runs while an ArKitController
// is alive, once per frame before the per-frame updates; its events reach
// the application on the main thread during the frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/camera/camera_frame.hpp"
#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"
#include "platform/render/mesh.hpp"

namespace engine {
class Camera;
class CameraBackground;
class Scene;
}  // namespace engine

namespace platform {

namespace world {
class SurfaceDetector;
}

enum class SurfaceEstimation : int {
  Unspecified = 0,
  FixedSurfaces = 1,
  HorizontalOnly = 2,
  HorizontalAndVertical = 3,
};

struct DeviceCapabilities {
  int positionTracking = 0;
  SurfaceEstimation surfaceEstimation = SurfaceEstimation::Unspecified;
  int imageTargetDetection = 0;
};

class ArKit {
 public:
  static DeviceCapabilities GetDeviceCapabilities();
};

// ---- The AR camera ----------------------------------------------------------

// The application's camera, posed every frame at the phone's camera pose in
// session coordinates. Coming alive, it begins a tracking session at the
// phone's current pose. Its field of view is the phone lens cropped to the
// screen (the camera image fills the screen).
class ArCamera : public engine::Component {
 public:
  static constexpr const char* kObjectName = "ARCamera";
  // The first live AR camera, or none.
  static ArCamera* Current();
  void Awake() override;
  void OnDestroy() override;
  void Follow();  // poses the object now, where the phone is
  void Follow(const camera::CameraFrame& frame);
  std::string TypeName() const override { return "ArCamera"; }
  std::string Describe() const override;

 private:
  // The engine camera's field of view for this lens on this screen.
  void FitLens(const world::Lens& lens);
  world::Lens lens_;
  bool passThrough_ = false;  // clearing to transparent for the platform's camera view
  std::shared_ptr<engine::CameraBackground> ownBackground_;
  engine::Color ownColor_;
};

// Creates the scene's AR camera: a root object "ARCamera" tagged
// "MainCamera" with an engine camera and an ArCamera.
engine::GameObject& CreateArCamera(engine::Scene& scene);

// ---- Surfaces -----------------------------------------------------------------

enum class SurfaceType { UNSPECIFIED, HORIZONTAL_PLANE, VERTICAL_PLANE };
const char* SurfaceTypeName(SurfaceType t);

// One detected surface, as the controller lists it. The mesh is in the
// surface's own frame (centre and rotation; local +y is the face normal,
// the polygon lies in local y = 0), front faces towards the normal.
struct ArSurface {
  std::uint64_t id = 0;
  SurfaceType type = SurfaceType::UNSPECIFIED;
  engine::Vec3 center{0};             // session coordinates
  engine::Quat rotation{1, 0, 0, 0};  // session coordinates
  std::shared_ptr<engine::Mesh> mesh;
  float area = 0;  // square metres seen so far
  // Doors and windows found in a wall: rectangles in the mesh's (x, z),
  // centre and (width, height).
  struct Opening {
    engine::Vec2 center{0};
    engine::Vec2 size{0};
  };
  std::vector<Opening> openings;
};

// The AR kit's main controller: runs surface detection for the current
// session and lists what it has found, in order of detection.
class ArKitController : public engine::Component {
 public:
  ArKitController();
  ~ArKitController() override;
  static ArKitController* Current();  // the first live one, or none

  const std::vector<ArSurface>& GetSurfaces() const { return surfaces_; }
  // Raised after a frame in which a surface was found or grew.
  engine::Event<> SurfacesChanged;

  void Awake() override;
  void OnDestroy() override;
  std::string TypeName() const override { return "ArKitController"; }
  std::string Describe() const override;

  // One frame of detection (the world's frame hook calls it).
  void Track(const camera::CameraFrame& frame);
  // Grows whenever a surface was found or changed.
  std::uint64_t Stamp() const { return stamp_; }
  const world::SurfaceDetector* Detector() const;

 private:
  // The surfaces the platform found itself, as the frame lists them;
  // returns whether any was found or changed.
  bool TrackSensed(const camera::CameraFrame& frame);

  std::unique_ptr<world::SurfaceDetector> detector_;
  std::vector<ArSurface> surfaces_;
  std::vector<std::uint64_t> versions_;
  std::uint64_t session_ = 0;
  bool sensed_ = false;  // the surfaces are the platform's own (TrackSensed)
  std::uint64_t stamp_ = 0;
};

// The surface component: raises SurfaceReady once, when the first surface
// becomes available, and SurfaceAttached once, the frame after, when that
// surface is attached to this object. From then on the object sits at the
// attached surface's centre (with its rotation), and the mesh of its mesh
// filter (added when missing) and of its mesh collider (when it has one)
// holds every detected surface - the attached floor and the walls found
// since - in the object's local coordinates, refined as detection grows.
class ArKitSurface : public engine::Component {
 public:
  engine::Event<> SurfaceReady;
  engine::Event<> SurfaceAttached;

  bool IsReady() const { return ready_; }
  bool IsAttached() const { return attachedId_ != 0; }
  std::uint64_t AttachedSurfaceId() const { return attachedId_; }

  void Awake() override;
  void OnDestroy() override;
  std::string TypeName() const override { return "ArKitSurface"; }
  std::string Describe() const override;

  // Follows the controller's surfaces (called after each detection frame).
  void Sync(const ArKitController& c);

 private:
  bool ready_ = false;
  std::uint64_t attachedId_ = 0;
  std::uint64_t builtStamp_ = ~0ull;
};

// Holds its object to the real world where the platform keeps anchors (a
// browser's AR session that granted them): Hold() makes an anchor at the
// object's pose, and from then on the object takes the anchor's pose each
// frame, as the platform refines where that place is. Where the platform
// keeps none, the object stays where it was put. The anchor is let go by
// Release(), by the next Hold(), when the object goes, and when its AR
// session ends (the object then stays where the anchor last was).
class ArAnchor : public engine::Component {
 public:
  // Anchors the object where it stands now; false where no anchor is kept.
  bool Hold();
  void Release();
  bool Held() const { return id_ != 0; }
  std::uint64_t Id() const { return id_; }

  // The anchor of `object`, added when it has none.
  static ArAnchor& Of(engine::GameObject& object);

  void OnDestroy() override;
  std::string TypeName() const override { return "ArAnchor"; }
  std::string Describe() const override;

 private:
  void Follow(const camera::CameraFrame& frame);
  std::uint64_t id_ = 0;
  const void* source_ = nullptr;  // the camera source that keeps it
  bool following_ = false;
};

}  // namespace platform
