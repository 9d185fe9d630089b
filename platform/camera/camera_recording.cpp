/*
 * Turns camera frames into a recording on disk and plays one back as a camera source. The recorder
 * appends one JSON line per frame and puts the picture beside it as a PNG. Replay reads and checks
 * every line up front, so a malformed line fails before the first frame, while pictures stay on
 * disk until a consumer asks for them. Each call to Next then hands out one recorded frame, in the
 * order of the lines.
 */
#include "platform/camera/camera_recording.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/io/input_file.hpp"
#include "platform/render/png_file.hpp"
#include "platform/world/json_fields.hpp"

namespace platform::camera {

namespace fs = std::filesystem;
using nlohmann::json;

CameraRecorder::CameraRecorder(fs::path folder) : folder_(std::move(folder)) {
  // With an error code the failure comes back as a value, so it can be thrown as the promised
  // runtime_error naming the folder. A folder that already exists is no error.
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) throw std::runtime_error(folder_.string() + ": cannot make the recording folder: " + ec.message());
  const fs::path file = folder_ / kRecordingFrames;
  // Truncating drops the lines of an earlier recording in the same folder; its PNG files stay
  // until a frame of the same index overwrites them.
  lines_.open(file, std::ios::trunc);
  if (!lines_) throw std::runtime_error(file.string() + ": cannot be written");
}

void CameraRecorder::Write(const CameraFrame& f) {
  json line = {
      {"index", f.index},
      {"time", f.time},
      {"interval", f.interval},
      {"session", f.session},
      {"tracking", TrackingStateName(f.tracking)},
      {"pose",
       {{"position", {f.pose.position.x, f.pose.position.y, f.pose.position.z}},
        {"rotation", {f.pose.rotation.w, f.pose.rotation.x, f.pose.rotation.y, f.pose.rotation.z}}}},
      {"lens", {{"hfov", f.lens.hfov}, {"width", f.lens.width}, {"height", f.lens.height}}},
  };
  // The picture is written before the line, so a failed PNG throws before any line names it.
  // Without pixels the frame is still recorded, only without "image".
  if (f.image) {
    if (const engine::Texture* picture = f.image->Pixels()) {
      // Index 12 gives frame-000012.png; an index above 999999 just makes a longer name.
      const std::string name = fmt::format("frame-{:06d}.png", f.index);
      const std::string err = engine::WritePng((folder_ / name).string(), *picture);
      if (!err.empty()) throw std::runtime_error("--camera-record: " + err);
      line["image"] = name;
    }
  }
  lines_ << line.dump() << '\n';
  // Flushing each line brings a write error out in the check below, at the frame it belongs to,
  // and leaves finished lines in the file if the run stops early.
  lines_.flush();
  if (!lines_) throw std::runtime_error((folder_ / kRecordingFrames).string() + ": cannot be written");
  ++written_;
}

namespace {

// The caller must have checked the array's length, as the index is not checked here. A NaN that
// was recorded comes out of the JSON writer as null and is refused as not a number.
float Component(const world::Fields& f, const json& array, std::size_t i, const char* key) {
  const json& v = array[i];
  if (!v.is_number() || std::abs(v.get<double>()) > 1e4)
    throw world::FieldError{f.Path(key) + "[" + std::to_string(i) + "]", "must be a number within ±10000"};
  return static_cast<float>(v.get<double>());
}

RecordedFrame ReadLine(const json& doc, const fs::path& folder) {
  if (!doc.is_object()) throw world::FieldError{"", "must be an object"};
  const world::Fields f(doc, "");
  // "index" is accepted but not kept: frames play in line order and the feed numbers them anew.
  f.Only({"index", "time", "interval", "session", "tracking", "pose", "lens", "image"});
  RecordedFrame r;
  r.time = f.Number("time", 0, 1e9);
  r.interval = static_cast<float>(f.Number("interval", 0, 60, 0));
  r.session = f.Has("session") ? static_cast<std::uint64_t>(f.Integer("session", 0, 1ll << 50)) : 0;
  const std::string tracking = f.String("tracking");
  const std::optional<TrackingState> t = ParseTrackingState(tracking);
  if (!t) throw world::FieldError{"tracking", "must be \"tracking\", \"limited\" or \"not-tracking\""};
  r.tracking = *t;
  const world::Fields pose(f.Object("pose"), "pose");
  pose.Only({"position", "rotation"});
  r.pose.position = pose.Vec3("position", 1e4f);
  const json& q = pose.Array("rotation", 4, 4);
  // The scalar part w comes first, in the same order as Write puts it.
  r.pose.rotation = world::Quat(Component(pose, q, 0, "rotation"), Component(pose, q, 1, "rotation"),
                                Component(pose, q, 2, "rotation"), Component(pose, q, 3, "rotation"));
  // A length of 2 is refused, 0.9 is scaled to 1, and 1.000001 is left alone.
  const float norm = glm::length(r.pose.rotation);
  if (norm < 0.5f || norm > 1.5f) throw world::FieldError{"pose.rotation", "must be a unit quaternion [w, x, y, z]"};
  // Made unit when it is not quite; one that is stays to the bit, as recorded.
  if (std::abs(norm - 1.0f) > 1e-5f) r.pose.rotation /= norm;
  const world::Fields lens(f.Object("lens"), "lens");
  lens.Only({"hfov", "width", "height"});
  r.lens.hfov = static_cast<float>(lens.Number("hfov", 1, 179));
  r.lens.width = static_cast<int>(lens.Integer("width", 1, 16384));
  r.lens.height = static_cast<int>(lens.Integer("height", 1, 16384));
  // Only the path is formed here; the picture is not opened until replay asks for it.
  if (f.Has("image")) r.image = (folder / f.FileName("image")).string();
  return r;
}

// A frame's picture, read from its file when first asked for.
class FileImage final : public FrameImage {
 public:
  explicit FileImage(std::string path) : path_(std::move(path)) {}
  const engine::Texture* Texture() override {
    if (!read_) {
      // Set before loading, so a file that cannot be read is tried once and gives no texture from
      // then on.
      read_ = true;
      engine::PngLoadResult png = engine::LoadPng(path_);
      if (png)
        texture_ = png.texture;
      else
        error_ = png.error;
    }
    return texture_.get();
  }
  const engine::Texture* Pixels() override { return Texture(); }
  bool Made() const override { return read_; }
  // Read as the simulated camera's pictures were in the run that recorded
  // them, so that the replay sees the same frames at the same times.
  bool ReadLate() const override { return true; }

 private:
  std::string path_;
  bool read_ = false;
  std::shared_ptr<engine::Texture2D> texture_;
  std::string error_;
};

}  // namespace

std::vector<RecordedFrame> ReadRecording(const fs::path& folder) {
  const fs::path file = folder / kRecordingFrames;
  std::string text;
  try {
    // A minute of frames at 60 a second is about 20 KiB a second of lines.
    text = ReadInputFile(file, std::size_t{256} << 20);
  } catch (const InputFileError& e) {
    throw std::runtime_error(std::string("--camera-replay: ") + e.what());
  }
  std::vector<RecordedFrame> frames;
  std::size_t start = 0, lineNo = 0;
  // A last line without a newline is still read: end becomes the text's size and start passes it,
  // which ends the loop.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++lineNo;
    // Blank lines are skipped but already counted, so the line number in an error matches the
    // file.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    const std::string where = fmt::format("{}:{}", file.string(), lineNo);
    try {
      frames.push_back(ReadLine(ParseJsonDocument(line, where), folder));
    } catch (const InputFileError& e) {
      throw std::runtime_error(std::string("--camera-replay: ") + e.what());
    } catch (const world::FieldError& e) {
      throw std::runtime_error("--camera-replay: " + where + ": " + e.What());
    }
  }
  // ReplayCamera relies on at least one frame: Lens takes the first and Next falls back on the
  // last.
  if (frames.empty()) throw std::runtime_error("--camera-replay: " + file.string() + ": holds no frames");
  return frames;
}

ReplayCamera::ReplayCamera(const fs::path& folder) : frames_(ReadRecording(folder)) {}

world::Lens ReplayCamera::Lens() const {
  return frames_.front().lens;
}

// Advances one recorded frame per call whatever dt is, so playback follows the ticks and not the
// recorded times. With three frames, the fourth call and later ones take the branch for the end.
CameraFrame ReplayCamera::Next(long long /*index*/, float /*dt*/) {
  CameraFrame f;
  if (next_ >= frames_.size()) {
    // The recording has ended: the camera stays where it was, seeing nothing.
    const RecordedFrame& last = frames_.back();
    f.time = last.time;
    f.session = last.session;
    f.pose = last.pose;
    f.lens = last.lens;
    f.tracking = TrackingState::NotTracking;
    return f;
  }
  const RecordedFrame& r = frames_[next_++];
  f.time = r.time;
  f.session = r.session;
  f.pose = r.pose;
  f.tracking = r.tracking;
  f.lens = r.lens;
  // Each frame gets its own image object, so a loaded picture is released once nobody holds that
  // frame's image.
  if (!r.image.empty()) f.image = std::make_shared<FileImage>(r.image);
  return f;
}

}  // namespace platform::camera
