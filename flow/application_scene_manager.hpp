#pragma once
// The application's entry point and scene conductor: loads the state manager
// scene, starts the marker engine, decides whether this device can run the
// surface-tracking modes, then shows the start menu or goes straight into
// Marker mode; afterwards it loads the scene of every mode the user picks.
#include <memory>
#include <string>

#include "platform/engine/object.hpp"
#include "platform/engine/routine.hpp"
#include "platform/engine/scene.hpp"
#include "platform/engine/time.hpp"
#include "platform/ui/graphic.hpp"
#include "ui/screen_hider.hpp"

namespace norvane {

class ApplicationSceneManager : public engine::Component {
 public:
  static ApplicationSceneManager* Inst() { return sInst.Get(); }

  // ---- scene data ----
  engine::Ref<norvane::ScreenHider> ScreenHider;
  engine::Ref<engine::Text> LoadingStatus;
  bool enableFullCapabilities = false;
  // Android devices whose AR services report no surface estimation at all
  // get the incompatibility notice with the store link instead of going
  // straight to Marker mode.
  bool showIncompatibilityNotice = true;

  static constexpr const char* LoadingScene = "LoadingScene";
  static constexpr const char* StateManagerScene = "StateManagerScene";
  static constexpr const char* StartMenuScene = "StartMenuScene";
  static constexpr const char* MarkerSceneName = "MarkerScene";
  static constexpr const char* MarkerlessSceneName = "MarkerlessScene";
  static constexpr const char* PortalSceneName = "PortalMarkerlessScene";
  static constexpr const char* IncompatibleScene = "IncompatibleScene";

  bool IsImprovedTrackingAvaliable() const { return isImprovedTrackingAvaliable_; }
  const std::shared_ptr<engine::AsyncOperation>& AsyncARSceneLoad() const { return asyncARSceneLoad; }

  // Resumes the start-up from the incompatibility notice when the device now
  // estimates horizontal and vertical surfaces or is not an Android device.
  void ContinueLoading();
  // Leaves the incompatibility notice for Marker mode, which needs no
  // surface tracking.
  void ContinueWithMarker();

  bool GetDeviceARCoreARKitCapabilities();
  bool CheckForIpad() const;
  bool CheckForOnePlus();
  bool CheckForNorvane() const;
  void InitializeVuforiaForOnePlus();
  // The incompatibility check: true when the notice was shown.
  bool CheckIncompatibility();

  // "hh:mm:ss.fffffff" with the fraction left out when it is zero.
  static std::string FormatTimeSpan(double seconds);

  void Start() override;
  void OnDestroy() override;
  std::string TypeName() const override { return "ApplicationSceneManager"; }

 private:
  void LoadARScene();
  void LoadAsyncARSceneAndSetActive();
  engine::Routine LoadTVs();
  engine::Routine LoadUI();
  engine::Routine LoadMarker();
  engine::Routine LoadVuforia();
  engine::Routine LoadIncompatible();
  engine::Routine DisableScreen(float time);
  engine::Routine DisableScreenMarkerLoad(float time);
  engine::Routine DisableScreenTo(float time, std::string scene);
  engine::Routine HideWhenLoaded(std::string logLine, bool toMarker);
  void SetStatus(const std::string& s);

  std::shared_ptr<engine::AsyncOperation> asyncARSceneLoad;
  engine::Stopwatch sw;
  bool isImprovedTrackingAvaliable_ = false;
  engine::Connection modeSelected_;
  static inline engine::Ref<ApplicationSceneManager> sInst;
};

}  // namespace norvane
