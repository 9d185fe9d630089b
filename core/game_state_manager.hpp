#pragma once
// The application's state hub: the catalogue, the AR mode, the chosen TV
// line, model and placement, the launch partner and the current marker
// tracker, with an event for each change. Reached through Instance().
//
// Setters store the new value, then raise their event synchronously, so a
// handler that re-reads the state sees the new value. Main thread only.
#include <memory>
#include <string>
#include <type_traits>

#include "core/catalogue.hpp"
#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/time.hpp"
#include "platform/services/analytics_client.hpp"

namespace norvane {

class NotifyTrack;  // the marker tracker component of Marker mode

class GameStateManager : public engine::Component {
 public:
  // `config`: the catalogue (the scene's value); `client`: the analytics
  // client. Both may be none: without a catalogue no line is chosen, without
  // a client nothing is reported.
  explicit GameStateManager(std::shared_ptr<const TVConfigs> config = nullptr,
                            std::shared_ptr<platform::AnalyticsClient> client = nullptr);

  std::shared_ptr<const TVConfigs> Config;

  static bool IsClosing() { return isClosing_; }

  // The registered manager: the live registered one, else the first active
  // manager in the loaded scenes, else a new one on an object named
  // "GameStateManager_Singleton" (without a catalogue).
  static GameStateManager& Instance();

  static ARMode Mode() { return mode_; }
  static void ChooseARMode(ARMode mode);
  static inline engine::Event<> OnARModeSelected;

  engine::Event<PartnerID> OnTrackingFound;
  PartnerID CurrentPartner = PartnerID::NorvaneAR_Marker;

  engine::Event<NotifyTrack*> TrackerChanged;
  // The tracker goes with its scene: once it is destroyed this reads none.
  NotifyTrack* Tracker() const { return _Tracker ? trackerTyped_ : nullptr; }
  // Called where the tracker's type is whole (it is only declared here).
  template <class T>
  void SetTracker(T* v) {
    static_assert(std::is_same_v<T, NotifyTrack> && std::is_base_of_v<engine::Component, T>);
    _Tracker = engine::Ref<engine::Component>(v);
    trackerTyped_ = v;
    TrackerChanged.Raise(v);
  }

  static constexpr const char* tagMarkerlessAndroid = "NorvaneAR_Markerless_Android";
  static constexpr const char* tagMarkerlessIOS = "NorvaneAR_Markerless_iOS";
  static constexpr const char* tagDefault = "NorvaneAR";

  engine::Event<ARRuntime> ARRuntimeChanged;
  ARRuntime ArRuntime() const { return mArRuntime; }
  void SetArRuntime(ARRuntime v);

  bool AllowAnalytics = true;
  std::shared_ptr<platform::AnalyticsClient> googleAnalytics;

  engine::Event<const TVModel*> TVModelChanged;
  engine::Event<const TVDescription*> TVDescriptionChanged;
  engine::Event<TVPlacement> TVPlacementChanged;

  const TVDescription* CurrentTvDescription() const { return mCurrentTvDescription; }
  void SetCurrentTvDescription(const TVDescription* d);
  const TVModel* SelectedModel() const { return mSelectedModel; }
  void SetSelectedModel(const TVModel* m);
  TVPlacement PlacementMode() const { return mPlacementMode; }
  void SetPlacementMode(TVPlacement v);

  bool ShowSalePoints = false;

  void NotifyFound(PartnerID id);
  std::string PartnerName() const;

  // Engine-initialised handler of the marker engine.
  void OnVuforiaStarted();

  void Awake() override;
  void Start() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;
  void OnApplicationQuit() override;
  std::string TypeName() const override { return "GameStateManager"; }
  std::string Describe() const override;

  // The launch state of the static members (mode, closing flag, registered
  // instance, mode-selected handlers), for tests that run several
  // applications in one process.
  static void ResetStatics();

 private:
  void ResetTimer();

  static inline bool isClosing_ = false;
  static inline engine::Ref<GameStateManager> mInstance;
  static inline ARMode mode_ = ARMode::None;

  engine::Ref<engine::Component> _Tracker;
  NotifyTrack* trackerTyped_ = nullptr;  // read only while _Tracker is live
  ARRuntime mArRuntime = ARRuntime::Marker;
  std::unique_ptr<engine::Stopwatch> timer;
  const TVDescription* mCurrentTvDescription = nullptr;
  const TVModel* mSelectedModel = nullptr;
  TVPlacement mPlacementMode = TVPlacement::Standing;
  bool removed_ = false;  // a second manager, removing itself
};

// The marker-engine check run when the application comes back in Marker
// mode (also by the start scene's initialiser): initialise the engine if it
// is not, log the camera component's state and enable it.
void CheckMarkerEngine();

}  // namespace norvane
