// The tag tracker against the detector library's own full-frame detection
// of the same frames: first on synthetic views of a lone tag, then on the
// default room drawn as the phone's sensor sees it along a walk towards a
// print on the wall, with the poses from pixels against the room's truth.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <optional>
#include <vector>

#include "platform/render/png_file.hpp"

extern "C" {
#include <apriltag/apriltag.h>
#include <apriltag/tag36h11.h>
}

#include "bench/marker_tracking/room_frames.hpp"
#include "platform/vision/marker_tracker.hpp"
#include "platform/vision/vision_marker_tracker.hpp"
#include "tests/platform/vision_synthetic.hpp"

namespace {

using vision::GrayImage;
using vision::Intrinsics;
using vision::SquarePose;

constexpr int kW = 640, kH = 480;
constexpr double kSide = 0.15;
constexpr int kTagId = 0;
constexpr double kPi = 3.14159265358979323846;
const Intrinsics kLens = Intrinsics::FromHorizontalFov(60, kW, kH);

SquarePose Facing(double distance, double tiltDeg, double x = 0, double y = 0) {
  const glm::dmat3 base(glm::dvec3{1, 0, 0}, glm::dvec3{0, 0, -1}, glm::dvec3{0, 1, 0});
  const glm::dmat3 r = glm::dmat3(glm::rotate(glm::dmat4(1.0), tiltDeg * kPi / 180, glm::dvec3{1, 0, 0}));
  return {r * base, {x, y, distance}, 0};
}

struct WalkFrame {
  GrayImage image;
  SquarePose truth;
  bool wholeAndLarge = false;  // fully in view and at least 60 px across
};

// From 3 m towards the tag to 0.6 m, drifting sideways and tilting, then a
// sweep that takes it out of view and back.
const std::vector<WalkFrame>& Walk() {
  static const std::vector<WalkFrame> frames = [] {
    std::vector<WalkFrame> out;
    constexpr int n = 48;
    for (int i = 0; i < n; ++i) {
      const double t = double(i) / (n - 1);
      const double distance = 3.0 - 2.4 * std::min(1.0, t * 1.4);
      const double tilt = 50 * std::sin(t * kPi);
      const double x = 0.9 * std::sin(t * 2 * kPi) * distance / 3;
      WalkFrame f;
      f.truth = Facing(distance, tilt, x, 0.05);
      f.image = vision::testing::RenderTag(kTagId, kSide, f.truth, kLens, kW, kH, 4, 1000 + i, 2.0);
      double minU = 1e9, maxU = -1e9, minV = 1e9, maxV = -1e9, side = 0;
      const double h = kSide / 2;
      const glm::dvec3 c[4] = {{-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}};
      glm::dvec2 p[4];
      for (int k = 0; k < 4; ++k) {
        p[k] = vision::Project(f.truth, c[k], kLens);
        minU = std::min(minU, p[k].x), maxU = std::max(maxU, p[k].x);
        minV = std::min(minV, p[k].y), maxV = std::max(maxV, p[k].y);
      }
      for (int k = 0; k < 4; ++k) side = std::max(side, glm::length(p[(k + 1) % 4] - p[k]));
      f.wholeAndLarge = minU > 2 && minV > 2 && maxU < kW - 3 && maxV < kH - 3 && side >= 60;
      out.push_back(std::move(f));
    }
    return out;
  }();
  return frames;
}

// The library alone: a full-frame search of every frame, as its own demo
// runs it, at the same decimation.
void BM_LibraryFullFrame(benchmark::State& state) {
  apriltag_family_t* family = tag36h11_create();
  apriltag_detector_t* td = apriltag_detector_create();
  apriltag_detector_add_family_bits(td, family, 1);
  td->quad_decimate = 2.0f;
  td->nthreads = 1;
  const auto& walk = Walk();
  std::size_t i = 0;
  for (auto _ : state) {
    const GrayImage& img = walk[i++ % walk.size()].image;
    image_u8_t view{img.width, img.height, img.width, const_cast<std::uint8_t*>(img.pixels.data())};
    zarray_t* found = apriltag_detector_detect(td, &view);
    benchmark::DoNotOptimize(zarray_size(found));
    apriltag_detections_destroy(found);
  }
  apriltag_detector_destroy(td);
  tag36h11_destroy(family);
}
BENCHMARK(BM_LibraryFullFrame)->Unit(benchmark::kMillisecond);

// Ours with a full search every frame: detection, corner refinement, pose.
// The tracker (and the detector's family tables) is built once, outside
// the timed loop, as the library's is.
void BM_TrackerDetectionFrames(benchmark::State& state) {
  const auto& walk = Walk();
  std::size_t i = 0, held = 0;
  vision::MarkerTracker tracker({{kTagId, kSide}}, kLens);
  for (auto _ : state) {
    tracker.Reset();  // forgets the held tag: a full search
    const auto seen = tracker.Track(walk[i++ % walk.size()].image.View());
    held += seen.size();
    benchmark::DoNotOptimize(seen.data());
  }
  state.counters["held"] = benchmark::Counter(double(held) / double(i));
}
BENCHMARK(BM_TrackerDetectionFrames)->Unit(benchmark::kMillisecond);

// Ours along the walk: windows around the held tag between full searches.
void BM_TrackerAlongTheWalk(benchmark::State& state) {
  const auto& walk = Walk();
  vision::MarkerTracker tracker({{kTagId, kSide}}, kLens);
  std::size_t i = 0, windows = 0, full = 0;
  for (auto _ : state) {
    const auto seen = tracker.Track(walk[i++ % walk.size()].image.View());
    benchmark::DoNotOptimize(seen.data());
    (tracker.LastFrame().fullSearch ? full : windows)++;
  }
  state.counters["window_frames"] = benchmark::Counter(double(windows) / double(i));
  state.counters["full_frames"] = benchmark::Counter(double(full) / double(i));
}
BENCHMARK(BM_TrackerAlongTheWalk)->Unit(benchmark::kMillisecond);

// Only the frames that a held tag makes window frames.
void BM_TrackerTrackingFrames(benchmark::State& state) {
  const auto& walk = Walk();
  const GrayImage& a = walk[20].image;
  vision::TrackerOptions options;
  options.fullSearchEvery = 1 << 30;
  vision::MarkerTracker tracker({{kTagId, kSide}}, kLens, options);
  tracker.Track(a.View());
  for (auto _ : state) {
    const auto seen = tracker.Track(a.View());
    if (tracker.LastFrame().fullSearch) state.SkipWithError("lost the tag");
    benchmark::DoNotOptimize(seen.data());
  }
}
BENCHMARK(BM_TrackerTrackingFrames)->Unit(benchmark::kMillisecond);

// ---- The default room, drawn ---------------------------------------------

using platform::world::Vec3;

constexpr const char* kWallPrint = "Corvina";  // on the front wall, facing -z

// Where the room file hangs the print.
Vec3 PrintAt() {
  bench::PrepareRoom();
  const auto* m = platform::world::World::Instance().GetRoom().FindMarker(kWallPrint);
  return m ? m->position : Vec3(0, 1.3f, 1.999f);
}

// How many drawings of each room case, each with its own sensor grain:
// NV_BENCH_GRAINS, 4 unless set (more to judge figures near their goals).
int Grains() {
  static const int n = [] {
    const char* v = std::getenv("NV_BENCH_GRAINS");
    const int k = v ? std::atoi(v) : 0;
    return k > 0 ? k : 4;
  }();
  return n;
}

// Towards the print from 3.5 m, swaying, then a turn that takes it out of
// view and back. `grain`: which of several drawings of the same walk, each
// with the sensor grain of its own frames.
const bench::RoomShots& RoomWalk(int width, int grain = 0) {
  static std::map<std::pair<int, int>, bench::RoomShots> cache;
  auto it = cache.find({width, grain});
  if (it != cache.end()) return it->second;
  const Vec3 kPrintAt = PrintAt();
  std::vector<std::pair<Vec3, Vec3>> path;
  constexpr int n = 60;
  for (int i = 0; i < n; ++i) {
    const float t = float(i) / (n - 1);
    const float z = -1.5f + 2.9f * std::min(1.0f, t * 1.25f);
    const float sway = 0.2f + 0.3f * std::sin(t * 9.0f);  // clear of the shelf by the left wall
    const Vec3 from{kPrintAt.x + sway, 1.4f, z};
    Vec3 at = kPrintAt;
    if (t > 0.82f && t < 0.92f) at = from + Vec3(3.0f, -0.5f, 0.3f);  // looking away
    path.push_back({from, at});
  }
  return cache[{width, grain}] = bench::Shoot(kWallPrint, path, width, true, unsigned(grain));
}

// `filtered`: the app's filter of each print's pose over frames, with the
// phone's tracked pose; off: each frame's reading as it is.
std::unique_ptr<platform::VisionMarkerTracker> MakeTracker(const bench::RoomShots& shots, const std::size_t* frame,
                                                           bool filtered = false, bool finer = true) {
  platform::VisionTrackerOptions options;
  options.workingWidth = shots.width;
  options.steady = filtered;
  if (!finer) options.tracker.finerBelowPixels = 0;
  auto t = std::make_unique<platform::VisionMarkerTracker>(
      [&shots, frame](const platform::CameraFrame&, int w, int h, GrayImage& out) {
        // The working picture, or the finer one (for small tags) when drawn.
        const auto& f = shots.frames[*frame % shots.frames.size()];
        for (const GrayImage* img : {&f.image, &f.finer})
          if (img->width == w && img->height == h) {
            out = *img;
            return true;
          }
        return false;
      },
      [](const std::string& path, GrayImage& out) {
        // The prints as their files hold them.
        const auto png = engine::LoadPng(path);
        if (!png) return false;
        const auto& px = png.texture->Pixels32();
        out = GrayImage(png.texture->Width(), png.texture->Height());
        for (int y = 0; y < out.height; ++y)
          for (int x = 0; x < out.width; ++x) {
            const auto& c = px[std::size_t(out.height - 1 - y) * out.width + x];
            out.At(x, y) = std::uint8_t((c.r * 77 + c.g * 150 + c.b * 29) >> 8);
          }
        return true;
      },
      options);
  t->SetTargets(shots.targets);
  return t;
}

void BM_RoomLibraryFullFrame(benchmark::State& state) {
  const auto& shots = RoomWalk(int(state.range(0)));
  apriltag_family_t* family = tag36h11_create();
  apriltag_detector_t* td = apriltag_detector_create();
  apriltag_detector_add_family_bits(td, family, 1);
  td->quad_decimate = 2.0f;
  td->nthreads = 1;
  std::size_t i = 0;
  for (auto _ : state) {
    const GrayImage& img = shots.frames[i++ % shots.frames.size()].image;
    image_u8_t view{img.width, img.height, img.width, const_cast<std::uint8_t*>(img.pixels.data())};
    zarray_t* found = apriltag_detector_detect(td, &view);
    benchmark::DoNotOptimize(zarray_size(found));
    apriltag_detections_destroy(found);
  }
  apriltag_detector_destroy(td);
  tag36h11_destroy(family);
}
BENCHMARK(BM_RoomLibraryFullFrame)->Arg(480)->Arg(720)->Unit(benchmark::kMillisecond);

// CPU time of this thread: the machine may be busy with other work.
double ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// Ours along the walk, split into the frames it searched whole and the ones
// it followed in windows (CPU time per frame of each kind in the counters).
void BM_RoomTrackerAlongTheWalk(benchmark::State& state) {
  const auto& shots = RoomWalk(int(state.range(0)));
  std::size_t frame = 0;
  auto tracker = MakeTracker(shots, &frame);
  platform::CameraFrame cf;
  cf.lens = shots.lens;
  double fullNs = 0, windowNs = 0, libraryNs = 0, full = 0, windows = 0;
  apriltag_family_t* family = tag36h11_create();
  apriltag_detector_t* td = apriltag_detector_create();
  apriltag_detector_add_family_bits(td, family, 1);
  td->quad_decimate = 2.0f;
  td->nthreads = 1;
  for (auto _ : state) {
    state.PauseTiming();
    cf = bench::StandAt(shots, frame);
    state.ResumeTiming();
    const double t0 = ThreadCpuNs();
    const auto seen = tracker->Track(cf);
    const double ns = ThreadCpuNs() - t0;
    benchmark::DoNotOptimize(seen.data());
    if (tracker->LastFrame().fullSearch) {
      fullNs += ns, ++full;
      // The library's own full-frame search of the same frame, side by side.
      state.PauseTiming();
      const GrayImage& img = shots.frames[frame % shots.frames.size()].image;
      image_u8_t view{img.width, img.height, img.width, const_cast<std::uint8_t*>(img.pixels.data())};
      const double l0 = ThreadCpuNs();
      zarray_t* found = apriltag_detector_detect(td, &view);
      libraryNs += ThreadCpuNs() - l0;
      benchmark::DoNotOptimize(zarray_size(found));
      apriltag_detections_destroy(found);
      state.ResumeTiming();
    } else {
      windowNs += ns, ++windows;
    }
    ++frame;
  }
  apriltag_detector_destroy(td);
  tag36h11_destroy(family);
  state.counters["library_same_frames_ms"] = full > 0 ? libraryNs / full / 1e6 : 0;
  state.counters["detection_frame_ms"] = full > 0 ? fullNs / full / 1e6 : 0;
  state.counters["tracking_frame_ms"] = windows > 0 ? windowNs / windows / 1e6 : 0;
  state.counters["tracking_share"] = windows / std::max(1.0, full + windows);
}
BENCHMARK(BM_RoomTrackerAlongTheWalk)->Arg(480)->Arg(720)->Unit(benchmark::kMillisecond);

// The walked-to print's sighting among a frame's (others may be in view).
// A copy: the frame's sightings are a temporary.
std::optional<platform::MarkerSighting> WallPrint(const std::vector<platform::MarkerSighting>& seen) {
  for (const auto& s : seen)
    if (s.target == kWallPrint) return s;
  return std::nullopt;
}

double DegreesBetween(const platform::world::Pose& a, const platform::world::Pose& b) {
  double d = glm::degrees(double(glm::angle(a.rotation * glm::inverse(b.rotation))));
  return d > 180 ? 360 - d : d;
}

// What fraction of the walk's frames that show the whole print with its tag
// 60 px or more across hold a pose (goal: all), and the worst errors there;
// and the worst rotation and position of any frame held up to 2 m and
// further. Run unfiltered (each frame as read) and filtered (the app's
// filter over the walk), labelled. The walk is drawn `Grains()` times, each
// with its own sensor grain, and the worst of them counts: a figure would
// otherwise hang on which grain the walk happened to get.
void BM_RoomWalkCoverage(benchmark::State& state) {
  const int kGrains = Grains();
  const bool filtered = state.range(1) != 0;
  double eligible = 0, held = 0, worstPct = 0, worstDeg = 0;
  // Over every frame that holds a pose, up to 2 m and further.
  double worstDegTo2m = 0, worstPctTo2m = 0, worstDegPast2m = 0, worstPctPast2m = 0;
  for (auto _ : state) {
    eligible = held = worstPct = worstDeg = worstDegTo2m = worstPctTo2m = worstDegPast2m = worstPctPast2m = 0;
    for (int grain = 0; grain < kGrains; ++grain) {
      const auto& shots = RoomWalk(int(state.range(0)), grain);
      std::size_t frame = 0;
      auto tracker = MakeTracker(shots, &frame, filtered);
      for (; frame < shots.frames.size(); ++frame) {
        const auto& f = shots.frames[frame];
        const platform::CameraFrame cf = bench::StandAt(shots, frame);
        const auto seen = WallPrint(tracker->Track(cf));
        const double distance = glm::length(f.truth.position);
        if (!seen) {
          if (f.wholeAndLarge) eligible += 1;
          continue;
        }
        const double deg = DegreesBetween(seen->inCamera, f.truth);
        const double pct = double(glm::length(seen->inCamera.position - f.truth.position)) / distance * 100;
        double& worstDegHere = distance <= 2.0 ? worstDegTo2m : worstDegPast2m;
        double& worstPctHere = distance <= 2.0 ? worstPctTo2m : worstPctPast2m;
        worstDegHere = std::max(worstDegHere, deg);
        worstPctHere = std::max(worstPctHere, pct);
        if (!f.wholeAndLarge) continue;
        eligible += 1;
        held += 1;
        worstPct = std::max(worstPct, pct);
        worstDeg = std::max(worstDeg, deg);
      }
    }
  }
  state.SetLabel(filtered ? "filtered" : "unfiltered");
  state.counters["eligible_frames"] = eligible;  // over the drawings
  state.counters["held_fraction"] = eligible > 0 ? held / eligible : 0;
  state.counters["worst_pos_err_pct"] = worstPct;
  state.counters["worst_rot_err_deg"] = worstDeg;
  state.counters["worst_rot_deg_to_2m"] = worstDegTo2m;
  state.counters["worst_pos_pct_to_2m"] = worstPctTo2m;
  state.counters["worst_rot_deg_past_2m"] = worstDegPast2m;
  state.counters["worst_pos_pct_past_2m"] = worstPctPast2m;
}
BENCHMARK(BM_RoomWalkCoverage)
    ->ArgsProduct({{480, 720}, {0, 1}})
    ->ArgNames({"width", "filtered"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Pose error of single frames, unfiltered, against the room's truth with
// the phone `cm` from the print, `deg` off its normal, held level with the
// print's centre or `above` cm higher (looking down at it), at a working
// width, with small tags' corners measured again on the sensor's finer
// picture or not; a frame turned more than 10 degrees from the truth counts
// as a mirror pose. The sensor's grain differs from frame to frame and moves a
// small tag's corners: each case is drawn `Grains()` times (each its own
// grain, a function of the case and the drawing's number only) and the
// worst of them counts, so that a figure does not hang on which grain a
// case happened to get.
void BM_RoomPoseError(benchmark::State& state) {
  const int kGrains = Grains();
  const int width = int(state.range(0));
  const float d = float(state.range(1)) / 100, tilt = glm::radians(float(state.range(2)));
  const Vec3 kPrintAt = PrintAt();
  // Towards the room's middle, so the phone stays inside it.
  const Vec3 from = kPrintAt + Vec3(std::sin(tilt), 0, -std::cos(tilt)) * d + Vec3(0, float(state.range(3)) / 100, 0);
  const bool finer = state.range(4) != 0;
  double posPct = 0, rotDeg = 0, unseen = 0;
  for (auto _ : state) {
    posPct = rotDeg = unseen = 0;
    for (int grain = 0; grain < kGrains; ++grain) {
      const auto shots = bench::Shoot(kWallPrint, {{from, kPrintAt}}, width, finer, unsigned(grain));
      std::size_t frame = 0;
      auto tracker = MakeTracker(shots, &frame, false, finer);
      const platform::CameraFrame cf = bench::StandAt(shots, 0);
      const auto seen = WallPrint(tracker->Track(cf));
      if (!seen) {
        unseen += 1;
        continue;
      }
      const auto& truth = shots.frames[0].truth;
      posPct = std::max(posPct, double(glm::length(seen->inCamera.position - truth.position)) / d * 100);
      rotDeg = std::max(rotDeg, DegreesBetween(seen->inCamera, truth));
    }
  }
  state.SetLabel("unfiltered");
  state.counters["unseen"] = unseen;  // of kGrains frames
  state.counters["pos_err_pct"] = posPct;
  state.counters["rot_err_deg"] = rotDeg;
  state.counters["mirror"] = rotDeg > 10 ? 1 : 0;
}
BENCHMARK(BM_RoomPoseError)
    ->ArgsProduct({{480, 720}, {50, 100, 150, 200, 300}, {0, 30, 45, 60}, {0, 10}, {0, 1}})
    ->ArgNames({"width", "cm", "deg", "above", "finer"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same, a few degrees off the print's normal, where a tilt barely shows
// in the outline: single frames there read the print as facing the camera.
BENCHMARK(BM_RoomPoseError)
    ->Name("BM_RoomPoseErrorNearHeadOn")
    ->ArgsProduct({{720}, {150, 200, 300}, {3, 6, 10, 15}, {0, 10}, {1}})
    ->ArgNames({"width", "cm", "deg", "above", "finer"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
