// Start-up, headless, measured inside the process: the CPU time this process
// spends from building the engine to a ready start menu, and the part of it
// that loading the catalogue takes. Process launch (exec, dynamic loading,
// static initialisation) is outside every figure here; so is wall time spent
// waiting. The frames the start-up sequence prescribes are counted as well.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/catalogue_loader.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/services/app_paths.hpp"
#include "scenes/boot.hpp"

// Heap accounting for this binary: bytes in use and their peak, so that a
// benchmark can report the peak memory its work needed.
namespace {
std::atomic<std::size_t> gInUse{0};
std::atomic<std::size_t> gPeak{0};

void* Allocate(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const std::size_t now = gInUse.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  std::size_t peak = gPeak.load(std::memory_order_relaxed);
  while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p;
}
void Release(void* p) noexcept {
  if (!p) return;
  gInUse.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) {
  return Allocate(n);
}
void* operator new[](std::size_t n) {
  return Allocate(n);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Release(p);
}

namespace {

const std::string kAssets = NV_SOURCE_DIR "/assets";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void BM_LaunchToStartMenu_ProcessCPU(benchmark::State& state) {
  const std::string data = (std::filesystem::temp_directory_path() / "nv-bench-startup").string();
  platform::AppPaths::SetAssetsDir(kAssets);
  platform::AppPaths::SetDataDir(data);
  long long frames = 0;
  for (auto _ : state) {
    engine::Engine e;
    norvane::scenes::Boot(e, norvane::scenes::BootOptions{kAssets, data, ""});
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
  state.SetLabel("CPU time of this process; excludes process launch");
}
BENCHMARK(BM_LaunchToStartMenu_ProcessCPU)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The catalogue alone, from its text (the file read is not timed), with the
// peak heap the parse needed beside the size of the text.
void BM_ParseCatalogue_ProcessCPU(benchmark::State& state) {
  const std::string path = kAssets + "/" + norvane::kCatalogueFileName;
  const std::string text = ReadAll(path);
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t base = gInUse.load();
    gPeak.store(base);
    norvane::CatalogueLoadResult r = norvane::ParseCatalogue(text, path);
    benchmark::DoNotOptimize(r);
    if (!r) state.SkipWithError(r.Error.c_str());
    peak = gPeak.load() - base;
    benchmark::ClobberMemory();
  }
  state.counters["file_bytes"] = static_cast<double>(text.size());
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  state.counters["peak_per_file_byte"] = static_cast<double>(peak) / static_cast<double>(text.size());
  state.SetLabel("CPU time of this process; excludes the file read");
}
BENCHMARK(BM_ParseCatalogue_ProcessCPU)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// Its floor: the same text read by the JSON library alone into its document
// (no checks, no catalogue built), with the same heap accounting.
void BM_ParseCatalogue_JsonOnly_ProcessCPU(benchmark::State& state) {
  const std::string path = kAssets + "/" + norvane::kCatalogueFileName;
  const std::string text = ReadAll(path);
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t base = gInUse.load();
    gPeak.store(base);
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    benchmark::DoNotOptimize(doc);
    if (doc.is_discarded()) state.SkipWithError("the catalogue is not JSON");
    peak = gPeak.load() - base;
    benchmark::ClobberMemory();
  }
  state.counters["file_bytes"] = static_cast<double>(text.size());
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  state.SetLabel("CPU time of this process; the JSON document alone");
}
BENCHMARK(BM_ParseCatalogue_JsonOnly_ProcessCPU)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
