#pragma once
// One frame of the phone's camera: what every consumer of the camera (the AR
// background, the marker trackers, the surface detector, the marker engine)
// is handed, so none of them asks the world where the phone is. A live
// camera, a recording or a browser's AR session fills the same fields.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/texture.hpp"
#include "platform/world/world.hpp"

namespace platform::camera {

enum class TrackingState {
  NotTracking,  // no pose this frame
  Limited,      // a pose, of doubtful quality
  Tracking,
};
const char* TrackingStateName(TrackingState s);  // "not-tracking", "limited", "tracking"
std::optional<TrackingState> ParseTrackingState(const std::string& name);

// A part of a picture: pixels, x right and y down from the top-left one.
struct PictureRegion {
  int x = 0, y = 0, width = 0, height = 0;
};

// The frame's picture. It is made at most once per frame and only when
// someone asks: the AR background and the pixel tracker share it. Asking for
// the device texture only draws; asking for the pixels also reads them back.
// A source that reads back asynchronously starts the read with
// RequestPixels() (a fence this frame) and has them ready by Pixels().
class FrameImage {
 public:
  virtual ~FrameImage() = default;
  // The picture on the device, the whole lens; none when this run has none
  // (a headless run without drawing).
  virtual const engine::Texture* Texture() = 0;
  // The same for a view that shows only `part` of it (texture coordinates,
  // lower-left origin): a source that draws its pictures need draw no more
  // than that part (a tall screen shows about two thirds of the lens's
  // width), unless the whole is asked for this frame as well.
  virtual const engine::Texture* TextureShowing(const engine::Rect& /*part*/) { return Texture(); }
  // Its pixels on the CPU (the texture's own copy: bottom row first); none
  // as for Texture().
  virtual const engine::Texture* Pixels() = 0;
  virtual void RequestPixels() {}
  // The pixels of `region` when the picture is `width` x `height`: written
  // into `pixels` (that many, rows bottom first as in a texture; made so
  // when they are not), the rest left as it was. False when the picture is
  // of another size or there is none. A source that draws its pictures
  // need draw no more of this one than is read, until the whole is asked.
  virtual bool ReadPart(int width, int height, const PictureRegion& region, std::vector<engine::Color32>& pixels);
  // Starts reading `region` without waiting for the device (a fence now);
  // ReadPart with the same region takes the pixels later, a frame on say.
  // A source that cannot start early reads in ReadPart.
  virtual void RequestPart(int /*width*/, int /*height*/, const PictureRegion& /*region*/) {}
  // Whether the pixel tracker reads this picture a frame late: asked for in
  // its own frame (RequestPart), read and searched in the next. A picture
  // already on the CPU (a video camera's) is read in its own frame.
  virtual bool ReadLate() const { return false; }
  // Whether the picture was made this frame (read or not).
  virtual bool Made() const = 0;
};

// What the simulation knows besides what a camera delivers: the room and
// where the camera stands in it. Only the simulated room fills it; the
// trackers that compute from geometry need it.
struct RoomTruth {
  const world::Room* room = nullptr;
  world::Pose camera;         // room coordinates
  world::Pose sessionOrigin;  // room coordinates
  float speed = 0;            // metres per second over the last frame
  float angularSpeed = 0;     // radians per second
};

// A surface the platform's own AR found (a browser's AR session: its
// detected planes, or the planes its hits built up), in the tracking
// session: the outline lies in the surface's local y = 0, counter-clockwise
// seen from its +y, the face normal.
struct SensedSurface {
  std::uint64_t id = 0;
  bool vertical = false;
  world::Pose pose;
  std::vector<world::Vec2> outline;
};

// An anchor the platform keeps (CameraSource::AddAnchor): where it is now,
// in the tracking session. The platform refines it as it learns the room.
struct SensedAnchor {
  std::uint64_t id = 0;
  world::Pose pose;
};

struct CameraFrame {
  long long index = 0;        // counts from 1, one per tick of the feed
  double time = 0;            // seconds
  float interval = 0;         // seconds since the frame before
  std::uint64_t session = 0;  // tracking session the pose is in (0: none yet)
  world::Pose pose;           // the camera in the tracking session
  TrackingState tracking = TrackingState::Tracking;
  world::Lens lens;
  std::shared_ptr<FrameImage> image;  // none: no picture this frame
  std::optional<RoomTruth> truth;
  // The surfaces the platform found itself, every one so far; none where
  // the AR kit finds them from the frames.
  std::shared_ptr<const std::vector<SensedSurface>> sensed;
  // The anchors the platform keeps this frame (those it has made so far).
  std::vector<SensedAnchor> anchors;
};

}  // namespace platform::camera
