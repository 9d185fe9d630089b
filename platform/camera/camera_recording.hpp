#pragma once
// A camera recording: a folder with a JSON-lines file "frames.jsonl", one
// line per frame, and the frames' pictures beside it as PNG files. A line:
//   {"index": 12, "time": 0.2, "interval": 0.0166667, "session": 1,
//    "tracking": "tracking", "pose": {"position": [x, y, z],
//    "rotation": [w, x, y, z]}, "lens": {"hfov": 53.1, "width": 1440,
//    "height": 1920}, "image": "frame-000012.png"}
// The pose is the camera's in the tracking session (metres, y up, the
// camera looking along its +z with +y up on the image); "image" is absent
// for a frame without a picture. The picture shows the whole lens (any size
// of the lens's shape). Frames recorded elsewhere (a phone) replay the same.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/camera/camera_feed.hpp"

namespace platform::camera {

inline constexpr const char* kRecordingFrames = "frames.jsonl";

// Writes each frame given to it (its picture made if it was not).
class CameraRecorder {
 public:
  // Throws std::runtime_error naming the folder when it cannot be made.
  explicit CameraRecorder(std::filesystem::path folder);
  // Throws std::runtime_error naming the file when it cannot be written.
  void Write(const CameraFrame& frame);
  long long Written() const { return written_; }

 private:
  std::filesystem::path folder_;
  std::ofstream lines_;
  long long written_ = 0;
};

struct RecordedFrame {
  double time = 0;
  float interval = 0;
  std::uint64_t session = 0;
  TrackingState tracking = TrackingState::Tracking;
  world::Pose pose;
  world::Lens lens;
  std::string image;  // path; empty: none
};

// Reads a recording's frames. Throws std::runtime_error naming the file,
// the line and the field of what is wrong.
std::vector<RecordedFrame> ReadRecording(const std::filesystem::path& folder);

// Plays a recording back as the camera, frame by frame; after its last
// frame the camera shows nothing and is not tracking.
class ReplayCamera final : public CameraSource {
 public:
  explicit ReplayCamera(const std::filesystem::path& folder);
  std::string Name() const override { return "replay"; }
  world::Lens Lens() const override;
  CameraFrame Next(long long index, float dt) override;
  std::size_t FrameCount() const { return frames_.size(); }

 private:
  std::vector<RecordedFrame> frames_;
  std::size_t next_ = 0;
};

}  // namespace platform::camera
