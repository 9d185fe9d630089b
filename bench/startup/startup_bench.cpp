// Start-up, headless, measured inside the process: the CPU time this process
// spends from building the engine to a ready start menu, and the part of it
// that loading the catalogue takes. Process launch (exec, dynamic loading,
// static initialisation) is outside every figure here; so is wall time spent
// waiting. The frames the start-up sequence prescribes are counted as well.
// Beside the start-up, its same-work baseline (the same start-up work done
// directly, checked to come up as the application does), and beside the
// catalogue's parse, the JSON library's alone as its floor.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/catalogue_loader.hpp"
#include "core/game_state_manager.hpp"
#include "core/project_layers.hpp"
#include "platform/camera/camera_feed.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/graphics.hpp"
#include "platform/services/android.hpp"
#include "platform/services/app_paths.hpp"
#include "platform/services/ar_kit.hpp"
#include "platform/services/device.hpp"
#include "platform/services/marker_database.hpp"
#include "platform/services/marker_engine.hpp"
#include "platform/world/room_loader.hpp"
#include "platform/world/world.hpp"
#include "scenes/boot.hpp"
#include "scenes/scenes.hpp"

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

// A folder of this run's own for the application's data, removed at exit
// (the analytics client, made once for the process, writes into it until
// then).
struct DataDir {
  std::string path;
  DataDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nv-bench-startup-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a folder like " + tmpl);
    path = tmpl;
    platform::AppPaths::SetAssetsDir(kAssets);
    platform::AppPaths::SetDataDir(path);
  }
  ~DataDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};
const DataDir& Data() {
  static const DataDir d;
  return d;
}

// What the start menu came up as: the loaded scenes other than the
// persistent one, each with its active objects, their components and what
// those describe of themselves; the state manager's mode and TV line; and
// whether the marker engine is up.
std::string ReadyState(engine::Engine& e) {
  std::string out;
  for (engine::Scene* s : e.Scenes().LoadedScenes()) {
    if (s->Name() == engine::SceneManager::kPersistentSceneName) continue;
    out += "scene " + s->Name() + "\n";
    std::function<void(const engine::GameObject&, int)> walk = [&](const engine::GameObject& g, int depth) {
      if (!g.ActiveSelf()) return;
      out += std::string(static_cast<std::size_t>(2 * depth), ' ') + g.Name();
      for (const auto& c : g.Components()) {
        if (c->IsDestroyed()) continue;
        out += ' ';
        out += c->TypeName();
        out += c->Enabled() ? "(" : "-(";
        out += c->Describe();
        out += ')';
      }
      out += "\n";
      for (const engine::Transform* c : g.transform().Children()) walk(c->gameObject(), depth + 1);
    };
    for (const engine::GameObject* r : s->Roots()) walk(*r, 1);
  }
  const norvane::GameStateManager* gsm = e.Scenes().FindFirstObjectByType<norvane::GameStateManager>();
  out += "mode ";
  out += std::to_string(static_cast<int>(norvane::GameStateManager::Mode()));
  out += " line ";
  out += gsm && gsm->CurrentTvDescription() ? gsm->CurrentTvDescription()->Name : std::string("none");
  out += platform::MarkerEngine::Instance().IsInitialized() ? " markers ready" : " markers not ready";
  return out;
}

// The application's start-up, as the phone runs it: the start-up sequence
// over its frames, until the menu is loaded and the loading scene has gone.
long long StartUp(engine::Engine& e, const std::string& data) {
  norvane::scenes::Boot(e, norvane::scenes::BootOptions{kAssets, data, ""});
  while (!(e.Scenes().IsLoaded("StartMenuScene") && !e.Scenes().IsLoaded("LoadingScene")) && e.FrameCount() < 1000)
    e.Step();
  return e.FrameCount();
}

// The same start-up work done directly: the same files read and checked,
// the same platform set up, the state manager's and the start menu's scenes
// built at once, the mode announced, and one frame for their first
// callbacks. Left out is what the sequence adds around that work: the
// loading screen, its frames and its fade, the scenes' prescribed loading
// frames and the marker engine's.
void StartUpDirectly(engine::Engine& e, const std::string& data) {
  namespace fs = std::filesystem;
  norvane::ConfigureLayers();
  platform::DeviceProfileResult profile =
      platform::LoadDeviceProfile(norvane::scenes::ResolveDeviceProfile(kAssets, norvane::scenes::kDefaultDevice));
  norvane::CatalogueLoadResult catalogue = norvane::LoadCatalogue(norvane::DefaultCataloguePath());
  platform::MarkerDatabaseResult markers = platform::LoadMarkerDatabase(kAssets + "/markers/markers.json");
  if (!profile || !catalogue || !markers) throw std::runtime_error("the shipped data does not load");
  std::set<std::string> images;
  for (const auto& t : markers.Database.targets) images.insert(t.name);
  platform::world::RoomLoadResult room = platform::world::LoadRoom(
      platform::world::ResolveRoomFile(kAssets, platform::world::kDefaultRoom), &images);
  if (!room) throw std::runtime_error(room.Error);
  std::error_code ec;
  fs::create_directories(data, ec);

  platform::Device::SetCurrent(profile.Profile);
  engine::Screen::SetSize(profile.Profile.screenWidth, profile.Profile.screenHeight);
  platform::Permissions::SetGranted(
      std::set<std::string>(profile.Profile.permissions.begin(), profile.Profile.permissions.end()));
  // The phone's marker engine takes a few frames to come up; here it is
  // up at once.
  platform::MarkerEngine::Instance().Reset(0);
  platform::camera::CameraFeed::Instance().Reset();
  platform::DescribePrints(markers.Database, room.room);
  platform::MarkerEngine::Instance().SetDatabase(std::move(markers.Database));
  platform::world::World& world = platform::world::World::Instance();
  world.Reset(std::move(room.room));
  world.SetLens({profile.Profile.cameraHfov, profile.Profile.cameraWidth, profile.Profile.cameraHeight});
  world.Attach(e);
  engine::Graphics::Attach(e);

  auto sceneData = std::make_shared<norvane::scenes::SceneData>();
  sceneData->catalogue = catalogue.Catalogue;
  sceneData->analytics = platform::DefaultAnalyticsClient();
  sceneData->device = profile.Profile;
  norvane::scenes::RegisterScenes(e.Scenes(), sceneData);
  e.Scenes().LoadScene("StateManagerScene");
  platform::MarkerEngine::Instance().Initialize();
  // The capability rule as the sequence applies it to this profile (which is
  // none of the device families it turns away); the check below holds it to
  // the mode the application chose.
  const bool capable = profile.Profile.enable_full_capabilities ||
                       platform::ArKit::GetDeviceCapabilities().surfaceEstimation ==
                           platform::SurfaceEstimation::HorizontalAndVertical;
  norvane::GameStateManager::ChooseARMode(capable ? norvane::ARMode::MainMenu : norvane::ARMode::Marker);
  e.Scenes().LoadScene("StartMenuScene");
  e.Step();
}

void BM_LaunchToStartMenu_ProcessCPU(benchmark::State& state) {
  const DataDir& data = Data();
  long long frames = 0;
  for (auto _ : state) {
    engine::Engine e;
    frames = StartUp(e, data.path);
    state.PauseTiming();
    e.RequestQuit();
    state.ResumeTiming();
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["prescribed_s"] = static_cast<double>(frames - 1) / 60.0;
  state.SetLabel("CPU time of this process; excludes process launch");
}
BENCHMARK(BM_LaunchToStartMenu_ProcessCPU)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Its same-work baseline. Before timing, both ways are run once and must
// come up alike, scene for scene and object for object; every timed round's
// menu is read back the same way, outside the timing, so nothing of it can
// be left undone.
void BM_LaunchToStartMenu_Direct_ProcessCPU(benchmark::State& state) {
  const DataDir& data = Data();
  std::string expected;
  {
    engine::Engine e;
    StartUp(e, data.path);
    expected = ReadyState(e);
    e.RequestQuit();
  }
  for (auto _ : state) {
    engine::Engine e;
    StartUpDirectly(e, data.path);
    state.PauseTiming();
    const std::string got = ReadyState(e);
    if (got != expected) {
      state.SkipWithError("the direct start-up did not come up as the application's");
      std::fprintf(stderr, "application:\n%s\ndirect:\n%s\n", expected.c_str(), got.c_str());
      break;
    }
    e.RequestQuit();
    state.ResumeTiming();
  }
  state.counters["ready_state_bytes"] = static_cast<double>(expected.size());
  state.SetLabel("the same start-up work done directly; checked against the application's");
}
BENCHMARK(BM_LaunchToStartMenu_Direct_ProcessCPU)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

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
