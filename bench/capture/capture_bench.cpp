// A screenshot at 1080 x 2340 as the user takes it: the capture camera
// rendered once, the frame read back, then JPEG encoding (quality 100, 4:4:4)
// and the file write on the gallery's worker. Next to it, in the same binary
// on the same pixels: the same steps done directly on one thread, and the
// encoding alone as tjbench measures it. The main thread's share is the tap
// (the render queued, the read-back started) plus the frames until the
// completion is delivered: one of them takes the pixels once the device is
// done, the worker encodes and writes.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/take_screenshot.hpp"
#include "core/game_state_manager.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/gl_backend.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/material.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/renderer.hpp"
#include "platform/services/android.hpp"
#include "platform/services/gallery.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kW = 1080, kH = 2340;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// An engine drawing with GL when it can (Mesa), a few lit objects in view
// of the capture camera.
struct Stage {
  Stage() {
    engine::Screen::SetSize(kW, kH);
    try {
      engine::Graphics::SetBackend(engine::CreateHeadlessGlBackend());
      gl = true;
    } catch (const std::exception&) {
      gl = false;  // the null backend: reported, so a figure is never taken for GL's
    }
    norvane::GameStateManager::ResetStatics();
    engine::GameObject::Create("StateManager").AddComponent<norvane::GameStateManager>();
    engine::GameObject& camGo = engine::GameObject::Create("CaptureCamera");
    camera = &camGo.AddComponent<engine::Camera>();
    camera->SetEnabled(false);
    for (int i = 0; i < 12; ++i) {
      engine::GameObject& g = engine::GameObject::Create("Box" + std::to_string(i));
      g.AddComponent<engine::MeshFilter>().sharedMesh = engine::Mesh::Cube(0.4f);
      auto& r = g.AddComponent<engine::MeshRenderer>();
      auto m = std::make_shared<engine::Material>("Standard");
      m->SetColor(engine::Color{0.2f + 0.06f * i, 0.5f, 0.9f - 0.05f * i, 1});
      r.SetSharedMaterial(m);
      g.transform().SetPosition(engine::Vec3((i % 3 - 1) * 0.6f, (i / 3 - 1.5f) * 0.6f, 4.0f));
    }
    dir = fs::temp_directory_path() / ("nv-bench-capture-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    platform::Gallery::SetFolder(dir / "gallery");
    platform::Permissions::SetGranted({platform::kGalleryPermission});
    e.Step();
  }
  ~Stage() {
    platform::Gallery::Flush();
    fs::remove_all(dir);
    norvane::GameStateManager::ResetStatics();
  }
  engine::Engine e{engine::EngineConfig{1.0 / 30}};
  engine::Camera* camera = nullptr;
  fs::path dir;
  bool gl = false;
};

// Through the application: the tap (render and read-back started on the
// main thread), then the read-back taken and the worker's encode and write,
// timed until the file is written and its completion delivered.
void BM_Capture_ThroughGallery(benchmark::State& state) {
  Stage s;
  engine::GameObject& go = engine::GameObject::Create("Shooter");
  auto& shot = go.AddComponent<norvane::TakeScreenshot>();
  shot.BlitCamera = s.camera;
  shot.PopupDelay = 0;
  s.e.Step();
  double mainMs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    shot.MakeAShoot();
    mainMs += Ms(Clock::now() - t0);
    platform::Gallery::Flush();
    state.PauseTiming();
    s.e.StepSeconds(0.6);  // the cycle ends (popup delay 0, cool-down 0.5 s)
    fs::remove_all(s.dir / "gallery");
    state.ResumeTiming();
  }
  state.counters["main_thread_tap_ms"] = mainMs / static_cast<double>(state.iterations());
  state.counters["gl"] = s.gl;
}
BENCHMARK(BM_Capture_ThroughGallery)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The frames while a capture is saved, paced as a phone at 30 frames a
// second: the main thread's whole share of a capture (the tap plus every
// frame up to and including the one that delivers the completion, less the
// same frames without a capture) and the longest frame.
void BM_Capture_FramesWhileSaving(benchmark::State& state) {
  Stage s;
  engine::GameObject& go = engine::GameObject::Create("Shooter");
  auto& shot = go.AddComponent<norvane::TakeScreenshot>();
  shot.BlitCamera = s.camera;
  shot.PopupDelay = 0;
  s.e.Step();
  const auto period = std::chrono::microseconds(33333);
  auto pacedFrame = [&](Clock::time_point& next, double& worst) {
    std::this_thread::sleep_until(next);
    next += period;
    auto f0 = Clock::now();
    s.e.Step();
    const double ms = Ms(Clock::now() - f0);
    worst = std::max(worst, ms);
    return ms;
  };
  double worst = 0, idleWorst = 0;
  // One capture from tap to delivery: the main thread's share of it.
  auto capture = [&](double& worstFrame) {
    // The same number of frames without a capture, for the floor.
    Clock::time_point next = Clock::now();
    double idle = 0;
    for (int i = 0; i < 4; ++i) idle += pacedFrame(next, idleWorst);
    auto t0 = Clock::now();
    shot.MakeAShoot();
    double ms = Ms(Clock::now() - t0);
    next = Clock::now() + period;
    int frames = 0;
    while (platform::Gallery::Pending() > 0) {
      ms += pacedFrame(next, worstFrame);
      ++frames;
    }
    s.e.StepSeconds(0.6);
    fs::remove_all(s.dir / "gallery");
    return ms - idle * frames / 4.0;
  };
  // The first capture of a process also pays for what the drawing library
  // prepares once (its read-back code, the first pixel buffer): reported on
  // its own, the steady state is what the loop measures.
  double coldWorst = 0;
  const double cold = capture(coldWorst);
  double share = 0;
  for (auto _ : state) share += capture(worst);
  state.counters["main_thread_share_ms"] = share / static_cast<double>(state.iterations());
  state.counters["worst_frame_ms"] = worst;
  state.counters["worst_idle_frame_ms"] = idleWorst;
  state.counters["first_capture_share_ms"] = cold;
  state.counters["first_capture_worst_frame_ms"] = coldWorst;
  state.counters["gl"] = s.gl;
}
BENCHMARK(BM_Capture_FramesWhileSaving)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same work done directly on one thread: render, read back, encode,
// write the file.
void BM_Capture_Direct(benchmark::State& state) {
  Stage s;
  auto frame = std::make_shared<engine::RenderTexture>(kW, kH, 32);
  engine::Texture2D pic(kW, kH, engine::TextureFormat::RGB24, false);
  const fs::path out = s.dir / "direct.jpeg";
  fs::create_directories(s.dir);
  for (auto _ : state) {
    s.camera->targetTexture = frame;
    s.camera->Render();
    s.camera->targetTexture = nullptr;
    engine::RenderTexture::SetActive(frame.get());
    pic.ReadPixels(engine::Rect{0, 0, kW, kH}, 0, 0, false);
    engine::RenderTexture::SetActive(nullptr);
    const std::vector<unsigned char> jpeg = platform::EncodeJpeg(pic.Pixels32(), kW, kH, 100);
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) {
      state.SkipWithError("cannot write the direct baseline's file");
      break;
    }
    std::fwrite(jpeg.data(), 1, jpeg.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(jpeg.data());
  }
  state.counters["gl"] = s.gl;
}
BENCHMARK(BM_Capture_Direct)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// tjbench's measurement: tjCompress2 of the same pixels, quality 100, 4:4:4,
// into a buffer allocated once.
void BM_Reference_TurboJpegEncode(benchmark::State& state) {
  Stage s;
  auto frame = std::make_shared<engine::RenderTexture>(kW, kH, 32);
  s.camera->targetTexture = frame;
  s.camera->Render();
  s.camera->targetTexture = nullptr;
  const std::vector<engine::Color32> px = frame->Pixels32();
  tjhandle tj = tjInitCompress();
  unsigned long cap = tjBufSize(kW, kH, TJSAMP_444);
  unsigned char* buf = tjAlloc(static_cast<int>(cap));
  for (auto _ : state) {
    unsigned long size = cap;
    tjCompress2(tj, reinterpret_cast<const unsigned char*>(px.data()), kW, 0, kH, TJPF_RGBA, &buf, &size, TJSAMP_444,
                100, TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC);
    benchmark::DoNotOptimize(buf);
    benchmark::DoNotOptimize(size);
  }
  tjFree(buf);
  tjDestroy(tj);
}
BENCHMARK(BM_Reference_TurboJpegEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
