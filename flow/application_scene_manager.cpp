/*
 * Runs start-up as a chain of coroutines and later turns mode changes into scene loads. Start
 * subscribes to the mode event and launches LoadTVs, which goes on to LoadUI, LoadMarker or the
 * incompatibility scene. The first two share HideWhenLoaded: it chooses a mode, the event handler
 * LoadARScene starts the load, and the coroutine polls asyncARSceneLoad until it is done. The
 * subscription must therefore exist before the chain runs. DisableScreenTo ends these paths by
 * activating the new scene and dropping the loading scene.
 */
#include "flow/application_scene_manager.hpp"

#include <fmt/format.h>

#include <cmath>

#include "core/game_state_manager.hpp"
#include "flow/scene_loader.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/services/ar_kit.hpp"
#include "platform/services/device.hpp"
#include "platform/services/marker_engine.hpp"

namespace norvane {

using engine::EndOfFrame;
using engine::Log;

namespace {
engine::SceneManager& Scenes() {
  return engine::Engine::Current().Scenes();
}
}  // namespace

std::string ApplicationSceneManager::FormatTimeSpan(double seconds) {
  if (seconds < 0 || !std::isfinite(seconds)) seconds = 0;
  // Rounding to ticks before splitting lets a carry reach the minutes: 59.99999999 becomes
  // 600,000,000 ticks and prints 00:01:00. 3661.5 prints 01:01:01.5000000.
  const long long ticks = static_cast<long long>(std::llround(seconds * 1e7));  // 100 ns ticks
  const long long totalSeconds = ticks / 10'000'000;
  const long long fraction = ticks % 10'000'000;
  std::string out = fmt::format("{:02}:{:02}:{:02}", totalSeconds / 3600, (totalSeconds / 60) % 60, totalSeconds % 60);
  if (fraction != 0) out += fmt::format(".{:07}", fraction);
  return out;
}

void ApplicationSceneManager::Start() {
  sInst = this;
  Scenes().DontDestroyOnLoad(gameObject());
  modeSelected_ = Subscribe(GameStateManager::OnARModeSelected, [this] { LoadARScene(); });
  StartCoroutine(LoadTVs());
}

void ApplicationSceneManager::OnDestroy() {
  // A newer instance may have taken over the reference in its Start; then it is left alone.
  if (sInst.Get() == this) sInst.Reset();
}

void ApplicationSceneManager::SetStatus(const std::string& s) {
  if (auto* t = LoadingStatus.Get()) t->SetText(s);
}

engine::Routine ApplicationSceneManager::LoadTVs() {
  SetStatus("Загружаем телевизоры...");
  // Two frame ends pass before the heavy work, giving the status text a chance to be drawn.
  co_await EndOfFrame{};
  co_await EndOfFrame{};
  sw.Restart();
  if (Scenes().IsLoaded(StateManagerScene)) {
    // Back from the incompatibility notice: the state is already up, and a
    // second copy would only remove its own manager again.
  } else if (SceneLoader* loader = SceneLoader::Instance()) {
    loader->StartLoading(StateManagerScene);
  } else {
    Log::Error("[Application Scene Manager] No scene loader: the state manager scene is not loaded");
  }
  // The time covers only the StartLoading call; nothing here waits for the scene.
  Log::Info("[Application Scene Manager] Load contents: " + FormatTimeSpan(sw.ElapsedSeconds()));
  platform::MarkerEngine::Instance().Initialize();
  if (enableFullCapabilities) {
    isImprovedTrackingAvaliable_ = true;
    StartCoroutine(LoadUI());
  } else {
    bool c = GetDeviceARCoreARKitCapabilities();
    isImprovedTrackingAvaliable_ = c;
    if (c) {
      StartCoroutine(LoadUI());
    } else if (!(showIncompatibilityNotice && CheckIncompatibility())) {
      // Reached when the notice is switched off or not warranted. When CheckIncompatibility shows
      // it, start-up pauses until ContinueLoading or ContinueWithMarker resumes it.
      StartCoroutine(LoadMarker());
    }
  }
}

bool ApplicationSceneManager::CheckForIpad() const {
  return platform::Device::Current().model.find("iPad") != std::string::npos;
}

// A query with a side effect: on a match it also initialises the marker engine if that has not
// happened yet.
bool ApplicationSceneManager::CheckForOnePlus() {
  if (platform::Device::Current().model.find("OnePlus") == std::string::npos) return false;
  InitializeVuforiaForOnePlus();
  return true;
}

bool ApplicationSceneManager::CheckForNorvane() const {
  const std::string& m = platform::Device::Current().model;
  for (const char* family : {"GX-B600", "GX-B610", "GX-B205"})
    if (m.find(family) != std::string::npos) return true;
  return false;
}

void ApplicationSceneManager::InitializeVuforiaForOnePlus() {
  auto& me = platform::MarkerEngine::Instance();
  if (!me.IsInitialized()) {
    Log::Info("Vuforia isn't initialized!");
    me.Initialize();
  }
}

bool ApplicationSceneManager::GetDeviceARCoreARKitCapabilities() {
  const platform::DeviceCapabilities caps = platform::ArKit::GetDeviceCapabilities();
  // The model exclusions override what the AR kit reports. A device that estimates only horizontal
  // surfaces is refused by the last line.
  if (CheckForIpad()) return false;
  if (CheckForOnePlus()) return false;
  if (CheckForNorvane()) return false;
  return caps.surfaceEstimation == platform::SurfaceEstimation::HorizontalAndVertical;
}

bool ApplicationSceneManager::CheckIncompatibility() {
  const auto level = platform::ArKit::GetDeviceCapabilities().surfaceEstimation;
  Log::Info(
      fmt::format("[Application Scene Manager] ARCore capabilities: Surface estimation {}", static_cast<int>(level)));
  // Only a device whose AR services report nothing at all is sent to the
  // store page: one that tracks some surfaces is better served by Marker
  // mode than by a notice it cannot get past.
  // A browser's page without AR gets Marker mode through its camera; only a
  // page with no camera either has nothing to offer.
  const platform::DeviceProfile& device = platform::Device::Current();
  if (level != platform::SurfaceEstimation::Unspecified) return false;
  // On the web only an image_detection of 0 leads to the notice; elsewhere only Android does, so
  // LoadTVs sends other devices to Marker mode.
  if (device.IsWeb() ? device.image_detection != 0 : !device.IsAndroid()) return false;
  StartCoroutine(LoadIncompatible());
  return true;
}

engine::Routine ApplicationSceneManager::LoadIncompatible() {
  SetStatus("Загрузка...");
  co_await EndOfFrame{};
  Scenes().LoadSceneAsync(IncompatibleScene);
  if (auto* h = ScreenHider.Get()) h->Hide();
  // The hider's animation time is the delay, so the loading scene is not unloaded in the middle of
  // the animation. Without a hider the delay is 0.
  StartCoroutine(DisableScreenTo(ScreenHider ? ScreenHider->AnimTime : 0.0f, IncompatibleScene));
  Scenes().UnloadSceneAsync(MarkerlessSceneName);
}

// Shared tail of LoadUI and LoadMarker. logLine is taken by value because the coroutine frame must
// own it across suspensions; a reference to the caller's temporary would dangle.
engine::Routine ApplicationSceneManager::HideWhenLoaded(std::string logLine, bool toMarker) {
  SetStatus("Загружаем интерфейс...");
  co_await EndOfFrame{};
  co_await EndOfFrame{};
  sw.Restart();
  // LoadARScene must run within this call, because asyncARSceneLoad is tested right after it. If
  // that is null, the routine ends before Hide and the loading screen stays up.
  GameStateManager::ChooseARMode(toMarker ? ARMode::Marker : ARMode::MainMenu);
  Log::Info(logLine + FormatTimeSpan(sw.ElapsedSeconds()));
  if (!asyncARSceneLoad) {
    Log::Error("[Application Scene Manager] The mode's scene could not be loaded");
    co_return;
  }
  while (!asyncARSceneLoad->IsDone()) co_await EndOfFrame{};
  float t = 0;
  if (auto* h = ScreenHider.Get()) {
    h->Hide();
    t = h->AnimTime;
  }
  StartCoroutine(toMarker ? DisableScreenMarkerLoad(t) : DisableScreen(t));
}

engine::Routine ApplicationSceneManager::LoadUI() {
  return HideWhenLoaded("[Application Scene Manager] Load UI Scene: ", false);
}

engine::Routine ApplicationSceneManager::LoadMarker() {
  return HideWhenLoaded("[Application Scene Manager] Marker Scene: ", true);
}

engine::Routine ApplicationSceneManager::DisableScreenTo(float time, std::string scene) {
  co_await engine::WaitForSeconds{time};
  // Activated first, so the loading scene is no longer the active one when it is unloaded.
  Scenes().SetActiveScene(scene);
  Scenes().UnloadSceneAsync(LoadingScene);
  StopAllCoroutines();
}

engine::Routine ApplicationSceneManager::DisableScreen(float time) {
  return DisableScreenTo(time, StartMenuScene);
}

engine::Routine ApplicationSceneManager::DisableScreenMarkerLoad(float time) {
  return DisableScreenTo(time, MarkerSceneName);
}

engine::Routine ApplicationSceneManager::LoadVuforia() {
  sw.Restart();
  platform::MarkerEngine::Instance().Initialize();
  Log::Info("[Application Scene Manager] Load Vuforia: " + FormatTimeSpan(sw.ElapsedSeconds()));
  co_await EndOfFrame{};
}

void ApplicationSceneManager::LoadARScene() {
  SceneLoader* loader = SceneLoader::Instance();
  auto load = [&](const char* scene, const char* unload) {
    if (loader) {
      // The only place where asyncARSceneLoad is handed over to be filled.
      loader->StartLoading(scene, unload, asyncARSceneLoad);
    } else {
      Log::Error("[Application Scene Manager] No scene loader: cannot load " + std::string(scene));
    }
  };
  switch (GameStateManager::Mode()) {
    case ARMode::Marker:
      StartCoroutine(LoadVuforia());
      load(MarkerSceneName, StartMenuScene);
      break;
    case ARMode::Markerless:
      load(MarkerlessSceneName, StartMenuScene);
      break;
    case ARMode::MainMenu:
      load(StartMenuScene, MarkerSceneName);
      break;
    case ARMode::Portal:
      load(PortalSceneName, StartMenuScene);
      break;
    default:
      Log::Error("[Application Scene Manager] AR Scene isn't selected as active!");
      break;
  }
  LoadAsyncARSceneAndSetActive();
}

void ApplicationSceneManager::LoadAsyncARSceneAndSetActive() {
  engine::Scene* active = Scenes().GetActiveScene();
  // In start-up DisableScreen activates the menu only after its load is done, so this test spares
  // a menu that is still loading.
  if (active && active->Name() == StartMenuScene) Scenes().UnloadSceneAsync(StartMenuScene);
}

void ApplicationSceneManager::ContinueLoading() {
  const auto level = platform::ArKit::GetDeviceCapabilities().surfaceEstimation;
  // Coming back does not give a browser AR it lacked.
  const platform::DeviceProfile& device = platform::Device::Current();
  // Android and web devices must now report both kinds of surface or the notice stays; other
  // platforms pass at any level. LoadTVs then repeats the device check, so an excluded model still
  // ends in Marker mode unless enableFullCapabilities is set.
  if (level != platform::SurfaceEstimation::HorizontalAndVertical && (device.IsAndroid() || device.IsWeb())) return;
  if (auto* h = ScreenHider.Get()) h->SetIsShown(true);
  Scenes().SetActiveScene(LoadingScene);
  Scenes().UnloadSceneAsync(IncompatibleScene);
  StartCoroutine(LoadTVs());
}

void ApplicationSceneManager::ContinueWithMarker() {
  // Once the notice is unloaded, a repeated call does nothing, which keeps another LoadMarker from
  // starting.
  if (!Scenes().IsLoaded(IncompatibleScene)) return;
  if (auto* h = ScreenHider.Get()) h->SetIsShown(true);
  Scenes().UnloadSceneAsync(IncompatibleScene);
  StartCoroutine(LoadMarker());
}

}  // namespace norvane
