// Launch to a ready start menu, headless: the frames the start-up sequence
// prescribes and the wall time it takes to run them.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/services/app_paths.hpp"
#include "scenes/boot.hpp"

namespace {

void BM_LaunchToStartMenu(benchmark::State& state) {
  const std::string assets = NV_SOURCE_DIR "/assets";
  const std::string data = (std::filesystem::temp_directory_path() / "nv-bench-startup").string();
  platform::AppPaths::SetAssetsDir(assets);
  platform::AppPaths::SetDataDir(data);
  long long frames = 0;
  for (auto _ : state) {
    engine::Engine e;
    norvane::scenes::Boot(e, norvane::scenes::BootOptions{assets, data, ""});
    // Ready: the menu is loaded and the loading scene has gone.
    while (!(e.Scenes().IsLoaded("StartMenuScene") && !e.Scenes().IsLoaded("LoadingScene")) && e.FrameCount() < 1000)
      e.Step();
    frames = e.FrameCount();
    state.PauseTiming();
    e.RequestQuit();
    state.ResumeTiming();
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["prescribed_s"] = static_cast<double>(frames - 1) / 60.0;
}
BENCHMARK(BM_LaunchToStartMenu)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
