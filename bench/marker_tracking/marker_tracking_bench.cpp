// The tag tracker against the detector library's own full-frame detection
// of the same frames, along a walk towards and around a printed tag; and
// how far the poses from pixels lie from the truth.
#include <benchmark/benchmark.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

extern "C" {
#include <apriltag/apriltag.h>
#include <apriltag/tag36h11.h>
}

#include "platform/vision/marker_tracker.hpp"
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
void BM_TrackerDetectionFrames(benchmark::State& state) {
  const auto& walk = Walk();
  std::size_t i = 0, held = 0;
  for (auto _ : state) {
    vision::MarkerTracker tracker({{kTagId, kSide}}, kLens);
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
  vision::MarkerTracker tracker({{kTagId, kSide}}, kLens, vision::TrackerOptions{{}, 0.75, 1 << 30});
  tracker.Track(a.View());
  for (auto _ : state) {
    const auto seen = tracker.Track(a.View());
    if (tracker.LastFrame().fullSearch) state.SkipWithError("lost the tag");
    benchmark::DoNotOptimize(seen.data());
  }
}
BENCHMARK(BM_TrackerTrackingFrames)->Unit(benchmark::kMillisecond);

// How many of the walk's frames that show the whole tag at 60 px or more
// hold a pose (the goal is all of them).
void BM_WalkCoverage(benchmark::State& state) {
  const auto& walk = Walk();
  double eligible = 0, held = 0;
  for (auto _ : state) {
    vision::MarkerTracker tracker({{kTagId, kSide}}, kLens);
    eligible = held = 0;
    for (const auto& f : walk) {
      const bool seen = !tracker.Track(f.image.View()).empty();
      if (f.wholeAndLarge) {
        eligible += 1;
        held += seen;
      }
    }
  }
  state.counters["eligible_frames"] = eligible;
  state.counters["held_fraction"] = eligible > 0 ? held / eligible : 0;
}
BENCHMARK(BM_WalkCoverage)->Iterations(1)->Unit(benchmark::kMillisecond);

// Pose error against the truth at a distance (cm) and tilt (degrees), over
// a few noise seeds.
void BM_PoseError(benchmark::State& state) {
  const double distance = state.range(0) / 100.0, tilt = double(state.range(1));
  double posErr = 0, rotErr = 0;
  int n = 0;
  for (auto _ : state) {
    posErr = rotErr = 0;
    n = 0;
    for (int seed = 0; seed < 4; ++seed) {
      const SquarePose truth = Facing(distance, tilt, 0.04 * seed - 0.06, 0.02);
      const GrayImage img = vision::testing::RenderTag(kTagId, kSide, truth, kLens, kW, kH, 8, 77 + seed, 2.0);
      vision::TrackerOptions o;
      o.detector.decimate = distance > 2 ? 1.0f : 2.0f;
      vision::MarkerTracker tracker({{kTagId, kSide}}, kLens, o);
      const auto seen = tracker.Track(img.View());
      if (seen.empty()) continue;
      posErr = std::max(posErr, glm::length(seen[0].pose.position - truth.position) / distance);
      const glm::dmat3 d = glm::transpose(seen[0].pose.rotation) * truth.rotation;
      const double c = std::clamp((d[0][0] + d[1][1] + d[2][2] - 1) / 2, -1.0, 1.0);
      rotErr = std::max(rotErr, std::acos(c) * 180 / kPi);
      ++n;
    }
  }
  state.counters["found_of_4"] = n;
  state.counters["max_pos_err_pct"] = posErr * 100;
  state.counters["max_rot_err_deg"] = rotErr;
}
BENCHMARK(BM_PoseError)->ArgsProduct({{50, 100, 200, 300}, {0, 30, 60}})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
