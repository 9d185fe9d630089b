/*
 * Keeps the application's current choices and announces each change through events. Awake selects
 * the first line of the catalogue, and Start begins the analytics session and hooks into the
 * marker engine; later setter calls store a value before raising its event. Model changes also
 * feed a stopwatch that reports viewing time. The mode, the closing flag and the registered
 * instance are static, so they are shared by all managers, while the line, model and placement
 * belong to one manager.
 */
#include "core/game_state_manager.hpp"

#include "core/analytics.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/screen.hpp"
#include "platform/services/device.hpp"
#include "platform/services/marker_engine.hpp"

namespace norvane {

GameStateManager::GameStateManager(std::shared_ptr<const TVConfigs> config,
                                   std::shared_ptr<platform::AnalyticsClient> client)
    : Config(std::move(config)), googleAnalytics(std::move(client)) {}

// Registration happens here, on the first call that finds no live instance; Awake only reads
// mInstance to recognise a second manager.
GameStateManager& GameStateManager::Instance() {
  if (GameStateManager* live = mInstance.Get()) return *live;
  GameStateManager* found = engine::Engine::Current().Scenes().FindFirstObjectByType<GameStateManager>();
  if (!found) {
    engine::GameObject& go = engine::GameObject::Create("GameStateManager_Singleton");
    found = &go.AddComponent<GameStateManager>();
  }
  mInstance = found;
  return *found;
}

void GameStateManager::ChooseARMode(ARMode mode) {
  mode_ = mode;
  engine::Log::Info("[GameStateManager] " + ToString(mode) + " AR Mode is selected");
  OnARModeSelected.Raise();
}

void GameStateManager::SetArRuntime(ARRuntime v) {
  mArRuntime = v;
  ARRuntimeChanged.Raise(v);
}

void GameStateManager::SetCurrentTvDescription(const TVDescription* d) {
  mCurrentTvDescription = d;
  TVDescriptionChanged.Raise(d);
  // A line always has a first model; none is announced only for no line.
  TVModelChanged.Raise(d && !d->AvailableModels.empty() ? &d->AvailableModels[0] : nullptr);
}

// Membership is tested by address, so m must point into the current line's AvailableModels; an
// equal copy does not count. A pointer from elsewhere, or null, is stored but neither timed nor
// announced. Passing the stored model again leaves the stopwatch running.
void GameStateManager::SetSelectedModel(const TVModel* m) {
  if (m == mSelectedModel) return;
  mSelectedModel = m;
  if (!m || !mCurrentTvDescription) return;
  bool inLine = false;
  for (const TVModel& candidate : mCurrentTvDescription->AvailableModels)
    if (&candidate == m) inLine = true;
  if (!inLine) return;
  // Runs only after the checks above, because ResetTimer dereferences both the line and the model.
  ResetTimer();
  TVModelChanged.Raise(m);
}

void GameStateManager::SetPlacementMode(TVPlacement v) {
  mPlacementMode = v;
  TVPlacementChanged.Raise(v);
}

// The first call only starts the stopwatch, as no time has been measured yet; each later call
// reports the elapsed time and starts again from zero.
void GameStateManager::ResetTimer() {
  if (!timer) {
    timer = std::make_unique<engine::Stopwatch>();
    timer->Start();
    return;
  }
  // Called with the new model already stored: the report names the model
  // switched to, not the one that was viewed.
  Analytics::LogTVTime(mCurrentTvDescription->Name, mSelectedModel->Diagonal, timer->ElapsedMilliseconds());
  timer->Restart();
}

void GameStateManager::NotifyFound(PartnerID id) {
  // Stored before the event, so a handler that calls PartnerName() in Marker mode already gets the
  // new partner.
  CurrentPartner = id;
  Analytics::LogPartner(id);
  OnTrackingFound.Raise(id);
}

std::string GameStateManager::PartnerName() const {
  switch (mode_) {
    case ARMode::Marker:
      return ToString(CurrentPartner);
    case ARMode::Markerless: {
      const platform::DeviceProfile& device = platform::Device::Current();
      if (device.IsIOS()) return tagMarkerlessIOS;
      if (device.IsAndroid()) return tagMarkerlessAndroid;
      return tagDefault;
    }
    default:
      return tagDefault;
  }
}

void GameStateManager::OnVuforiaStarted() {
  platform::MarkerEngine::Instance().SetFocusMode(platform::MarkerEngine::FocusMode::ContinuousAuto);
}

void GameStateManager::Awake() {
  if (mInstance) {
    engine::Log::Warning("Singleton instance already exists!");
    // Start and the pause, focus and quit callbacks test this flag. Without it a duplicate could
    // start a second session or set the shared closing flag.
    removed_ = true;
    SetEnabled(false);  // no longer found by Instance() nor called back before it goes
    engine::GameObject::Destroy(this);
    return;
  }
  if (!Config || Config->TVs.empty()) {
    // Only a manager made on demand, before the state manager scene, gets
    // here: it runs without a line until one is assigned.
    engine::Log::Error("[GameStateManager] No catalogue: no TV line is selected");
    return;
  }
  // The pointer leads into Config's own storage, so that catalogue has to stay alive as long as
  // the line is in use.
  SetCurrentTvDescription(&Config->TVs[0]);
}

void GameStateManager::Start() {
  if (removed_) return;
  engine::Screen::SetSleepTimeout(engine::Screen::kNeverSleep);
  if (googleAnalytics) googleAnalytics->StartSession();
  // Any mode other than Marker, ARMode::None included, gives the markerless partner here.
  CurrentPartner = mode_ == ARMode::Marker ? PartnerID::NorvaneAR_Marker : PartnerID::NorvaneAR_Markerless;
  // The lambda captures this, hence the LifeToken() handed over with it.
  platform::MarkerEngine::Instance().RegisterOnInitialized([this] { OnVuforiaStarted(); }, LifeToken());
}

void GameStateManager::OnApplicationPause(bool paused) {
  // Acts on the return to the foreground only. Focus may trigger the same check again, which is
  // harmless: CheckMarkerEngine acts only on what is still off.
  if (removed_ || paused || mode_ != ARMode::Marker) return;
  CheckMarkerEngine();
}

void GameStateManager::OnApplicationFocus(bool focused) {
  if (removed_ || !focused || mode_ != ARMode::Marker) return;
  CheckMarkerEngine();
}

void GameStateManager::OnApplicationQuit() {
  if (removed_) return;
  // Set before the session stops, so code run by StopSession() already sees IsClosing() as true.
  isClosing_ = true;
  if (googleAnalytics) googleAnalytics->StopSession();
}

std::string GameStateManager::Describe() const {
  std::string s = "mode=" + ToString(mode_);
  s += " line=" + (mCurrentTvDescription ? mCurrentTvDescription->Name : std::string("none"));
  s += " model=" + (mSelectedModel ? std::to_string(mSelectedModel->Diagonal) : std::string("none"));
  s += " placement=" + ToString(mPlacementMode) + " partner=" + ToString(CurrentPartner);
  return s;
}

void GameStateManager::ResetStatics() {
  isClosing_ = false;
  mInstance.Reset();
  mode_ = ARMode::None;
  OnARModeSelected.Clear();
}

void CheckMarkerEngine() {
  platform::MarkerEngine& me = platform::MarkerEngine::Instance();
  if (!me.IsInitialized()) {
    engine::Log::Error("[GameStateManager] Vuforia wasn't initialized!");
    me.Initialize();
  }
  // The state is logged before the camera is enabled, so "False" here describes what was found,
  // not how the function leaves it.
  engine::Log::Info(std::string("[GameStateManager] Vuforia enable status: ") +
                    (me.CameraEnabled() ? "True" : "False"));
  if (!me.CameraEnabled()) me.SetCameraEnabled(true);
}

}  // namespace norvane
