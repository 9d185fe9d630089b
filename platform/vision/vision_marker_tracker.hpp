#pragma once
// The marker tracker that sees: each frame it takes the camera's image at a
// working resolution, finds the printed fiducials in it and computes each
// print's pose from the tag's corners, its printed size and the lens. The
// geometric tracker, which is told by the room's geometry, is its reference.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/camera/marker_tracker.hpp"
#include "platform/render/texture.hpp"
#include "platform/vision/marker_tracker.hpp"
#include "platform/vision/print_calibration.hpp"

namespace platform {

struct VisionTrackerOptions {
  // The camera image is searched at this width: 720 keeps a print 2 m away
  // about 50 px across, where poses stay within 1 % of the distance.
  int workingWidth = 720;
  vision::TrackerOptions tracker{};
  // A tag narrower than this share of the working width is only limited:
  // the share of the image a 20 cm print's tag fills at the edge of the
  // geometric tracker's window (8 % of the width for the print, 0.69 of it
  // for its tag).
  double limitedBelowWidthFraction = 0.055;
  // The pose fitted on the light field round the tag too, where the print
  // edges it with a darker band and all of it is in view.
  bool onSurround = true;
  // Filtering of each print's pose in the session (prints stay put), with
  // the phone's own tracked pose; off: every frame's reading as it is.
  bool steady = true;
  float steadyWeight = 0.3f;          // of a new reading
  float steadyOutlierDegrees = 3.0f;  // readings turned further count a fifth
  float steadyResetDegrees = 20.0f;   // further still, or
  float steadyResetMetres = 0.10f;    // moved this far, or
  long long steadyGapFrames = 5;      // unseen this long: start again
  double steadyCloserBy = 1.25;       // a view this many times larger than the held ones counts half
};

class VisionMarkerTracker : public MarkerTracker {
 public:
  // Delivers the camera image of a frame as grey pixels at width x height
  // (the lens's shape); false when there is none this frame. None: the
  // frame's own picture, brought to that size.
  using ImageSource = std::function<bool(const CameraFrame&, int width, int height, vision::GrayImage&)>;
  // Reads a marker's print (its image file) as grey pixels.
  using PrintLoader = std::function<bool(const std::string& path, vision::GrayImage&)>;

  VisionMarkerTracker(ImageSource source, PrintLoader loader, VisionTrackerOptions options = {});
  // Reads the frame's own picture; one that is read late (the simulated
  // camera's, which the device draws) a frame late: the part of this
  // frame's picture it will search is asked for now (the device draws it
  // and starts the read behind a fence) and read and searched in the next
  // frame, its poses carried to that frame's camera by the phone's tracking
  // (prints stay put). Others, and an image source, in their own frame.
  explicit VisionMarkerTracker(PrintLoader loader, VisionTrackerOptions options = {});
  ~VisionMarkerTracker() override;

  std::string Name() const override { return "vision"; }
  void SetTargets(std::vector<MarkerTargetInfo> targets) override;
  std::vector<MarkerSighting> Track(const CameraFrame& frame) override;

  // Targets whose print did not show their tag (they are never seen; each
  // was logged as an error naming the target and the tag), by name.
  const std::vector<std::string>& Uncalibrated() const { return uncalibrated_; }
  // The search of the last frame: whole or in windows, pixels looked at.
  const vision::TrackerFrameStats& LastFrame() const;

 private:
  struct Target {
    std::string name;
    vision::PrintedTag tag;
  };
  struct Held {
    world::Pose pose;  // session coordinates
    long long lastIndex = -1;
    double sidePixels = 0;  // how large the tag was seen in the readings held, weighted alike
  };
  // `sidePixels`: how large the tag is in this frame's reading; a reading
  // from a larger view is the more exact one.
  // `seenIn`: the frame whose picture gave the reading; the pose returned
  // is in the camera of `now`.
  world::Pose Steady(const std::string& target, const world::Pose& inCamera, const CameraFrame& seenIn,
                     const CameraFrame& now, double sidePixels);
  // The tags in `frame`'s picture: its part `part` read (or all of it).
  std::vector<vision::TagObservation> Search(const CameraFrame& frame, int width, int height,
                                             const vision::PixelRect& part);
  bool ReadImage(const CameraFrame& frame, int width, int height);
  // This frame's pixels of `part` of the picture into the working image,
  // when the picture is of the working size.
  bool ReadPart(const CameraFrame& frame, int width, int height, const vision::PixelRect& part);
  // A finer picture of `frame` holding `region` (working pixels) of a
  // width x height working image: the sensor's own pixels where the camera
  // has more than the working width; none where it has not.
  const vision::FinerPicture* Finer(const CameraFrame& frame, int width, int height, const vision::PixelRect& region);
  ImageSource source_;
  PrintLoader loader_;
  VisionTrackerOptions options_;
  std::map<int, Target> byTag_;
  std::map<std::string, Held> held_;
  std::vector<std::string> uncalibrated_;
  std::unique_ptr<vision::MarkerTracker> tracker_;
  world::Lens trackerLens_{};
  vision::GrayImage image_;
  std::vector<engine::Color32> colour_;  // the picture's pixels read so far
  // The finer picture of the frame being searched: the sensor's pixels read
  // round small tags (`finerColour_`), or the whole of a larger picture.
  vision::GrayImage finer_;
  std::vector<engine::Color32> finerColour_;
  vision::FinerPicture finerPicture_;
  bool finerWhole_ = false;  // finer_ holds all of this frame's picture
  // The frame whose picture was asked for last time, and which part of it:
  // its pixels are read, and searched, in the next frame.
  std::optional<CameraFrame> asked_;
  vision::PixelRect askedPart_;
};

// Grey pixels of a texture (its rows bottom first), top row first.
void ToGrey(const engine::Texture& t, vision::GrayImage& out);

}  // namespace platform
