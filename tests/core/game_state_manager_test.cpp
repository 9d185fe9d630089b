// The state hub: setters and their events, the viewing-time stopwatch, the
// partner name, the singleton rules and the lifecycle duties.
#include <gtest/gtest.h>

#include "core_test_support.hpp"
#include "platform/engine/screen.hpp"

namespace norvane::testing {
namespace {

using Calls = std::vector<std::string>;

// Extends the core fixture with one event list. Line and model events go into the same vector, so
// a test can check the order between the two signals as well as their contents.
class GameStateManagerTest : public CoreTest {
 protected:
  // Records the manager's model and line events as "desc:<name>" / "model:<diag>".
  void Record(GameStateManager& m) {
    m.TVDescriptionChanged.Connect(
        [this](const TVDescription* d) { events.push_back("desc:" + (d ? d->Name : "none")); });
    m.TVModelChanged.Connect(
        [this](const TVModel* x) { events.push_back("model:" + (x ? std::to_string(x->Diagonal) : "none")); });
  }
  std::vector<std::string> events;
};

TEST_F(GameStateManagerTest, CreationSelectsTheFirstLineWithoutChoosingAModel) {
  GameStateManager& m = MakeManager();
  // Compares addresses, not names: the manager must point into the shared catalogue itself. No
  // frame has run yet, so the client has seen no session start either.
  EXPECT_EQ(m.CurrentTvDescription(), &catalogue->TVs[0]);
  EXPECT_EQ(m.SelectedModel(), nullptr);
  EXPECT_TRUE(client->calls.empty());
}

TEST_F(GameStateManagerTest, AssigningTheSameLineAgainAnnouncesAgain) {
  GameStateManager& m = MakeManager();
  Record(m);
  const TVDescription* line = &catalogue->TVs[0];
  m.SetCurrentTvDescription(line);
  m.SetCurrentTvDescription(line);
  // Each assignment gives two events, the line and then its first model, 43. The model event goes
  // out although SelectedModel stays null, so a handler must not take it as proof that a model is
  // selected.
  EXPECT_EQ(events, (Calls{"desc:Vista V60", "model:43", "desc:Vista V60", "model:43"}));
  EXPECT_EQ(m.SelectedModel(), nullptr);  // the line setter does not choose a model
}

TEST_F(GameStateManagerTest, HandlersSeeTheNewValueAlreadyStored) {
  GameStateManager& m = MakeManager();
  std::vector<std::string> seen;
  // The handlers ignore the value handed to them and read the getter instead. A setter that
  // announced first and stored afterwards would make them record the old value.
  m.TVDescriptionChanged.Connect([&](const TVDescription*) { seen.push_back(m.CurrentTvDescription()->Name); });
  m.TVPlacementChanged.Connect([&](TVPlacement) { seen.push_back(ToString(m.PlacementMode())); });
  m.ARRuntimeChanged.Connect([&](ARRuntime) { seen.push_back(ToString(m.ArRuntime())); });
  bool modeSeen = false;
  GameStateManager::OnARModeSelected.Connect([&] { modeSeen = GameStateManager::Mode() == ARMode::Portal; });
  m.SetCurrentTvDescription(&catalogue->TVs[1]);
  m.SetPlacementMode(TVPlacement::Hanging);
  m.SetPlacementMode(TVPlacement::Hanging);  // no equality test
  m.SetArRuntime(ARRuntime::ARKit);
  GameStateManager::ChooseARMode(ARMode::Portal);
  EXPECT_EQ(seen, (Calls{"Ornata KV02M White", "Hanging", "Hanging", "ARKit"}));
  EXPECT_TRUE(modeSeen);
  EXPECT_EQ(log.Matching("AR Mode is selected"), Calls{"info: [GameStateManager] Portal AR Mode is selected"});
}

TEST_F(GameStateManagerTest, SameModelTwiceReportsNothing) {
  GameStateManager& m = MakeManager();
  engine.Step();
  client->calls.clear();
  Record(m);
  const TVModel* m43 = &catalogue->TVs[0].AvailableModels[0];
  m.SetSelectedModel(m43);
  engine.StepFrames(4);
  m.SetSelectedModel(m43);
  EXPECT_EQ(events, Calls{"model:43"});
  EXPECT_TRUE(client->calls.empty());
}

TEST_F(GameStateManagerTest, ViewingTimeIsReportedFromTheSecondChangeUnderTheNewModel) {
  GameStateManager& m = MakeManager();
  engine.Step();  // first activation: the session starts
  client->calls.clear();
  const auto& models = catalogue->TVs[0].AvailableModels;
  m.SetSelectedModel(&models[0]);  // starts the stopwatch, reports nothing
  EXPECT_TRUE(client->calls.empty());
  engine.StepFrames(6);  // 1.5 s at 0.25 s a frame
  m.SetSelectedModel(&models[1]);
  // 6 frames of 0.25 s give 1500 ms. That time was spent on the 43 model but is labelled with the
  // 55 one just chosen, and the timing comes before the screen call.
  EXPECT_EQ(client->calls, (Calls{"timing|TV Time|1500|Vista V60@55|Time", "screen|Vista V60@55"}));
  engine.StepFrames(2);
  m.SetSelectedModel(&models[0]);  // restarted from zero at the previous change
  EXPECT_EQ(client->calls.back(), "screen|Vista V60@43");
  // Each reported change adds two calls, so index 2 is the timing of the second one. 2 frames give
  // 500 ms; without the restart it would read 2000.
  EXPECT_EQ(client->calls[2], "timing|TV Time|500|Vista V60@43|Time");
}

TEST_F(GameStateManagerTest, ModelOutsideTheLineOrNoneIsStoredSilently) {
  GameStateManager& m = MakeManager();
  Record(m);
  const TVModel* foreign = &catalogue->TVs[1].AvailableModels[0];
  m.SetSelectedModel(foreign);
  EXPECT_EQ(m.SelectedModel(), foreign);
  m.SetSelectedModel(nullptr);
  EXPECT_EQ(m.SelectedModel(), nullptr);
  EXPECT_TRUE(events.empty());
  // Neither started the stopwatch: the next two in-line changes report once.
  m.SetSelectedModel(&catalogue->TVs[0].AvailableModels[0]);
  m.SetSelectedModel(&catalogue->TVs[0].AvailableModels[1]);
  // One reported change makes two calls, a timing and a screen. Had the foreign model or the null
  // started the stopwatch, the first in-line change would have reported too and the count would be
  // 4.
  EXPECT_EQ(client->calls.size(), 2u);
}

TEST_F(GameStateManagerTest, StopwatchRunsWhileAnalyticsIsOff) {
  GameStateManager& m = MakeManager();
  engine.Step();
  client->calls.clear();
  const auto& models = catalogue->TVs[0].AvailableModels;
  m.AllowAnalytics = false;
  m.SetSelectedModel(&models[0]);
  engine.StepFrames(4);
  m.SetSelectedModel(&models[1]);
  EXPECT_TRUE(client->calls.empty());
  EXPECT_TRUE(log.Matching("Analytics:").empty());
  m.AllowAnalytics = true;
  engine.StepFrames(1);
  m.SetSelectedModel(&models[0]);
  // Just the 1 frame since the silent change to 55 is counted, 250 ms. A change made with
  // analytics off must still restart the stopwatch, or this would read 1250.
  EXPECT_EQ(client->calls.front(), "timing|TV Time|250|Vista V60@43|Time");
}

struct PartnerCase {
  ARMode mode;
  const char* platform;
  PartnerID partner;
  const char* expected;
};

TEST_F(GameStateManagerTest, PartnerNameByModeAndPlatform) {
  // The partner id matters in Marker mode alone, where a value without a name, such as 42, comes
  // out as its number. Markerless appends the platform on Android and iOS, and the remaining rows
  // give plain "NorvaneAR" whatever partner is set.
  const PartnerCase cases[] = {
      {ARMode::Marker, "Android", PartnerID::Ardena, "Ardena"},
      {ARMode::Marker, "iOS", PartnerID::NorvaneAR_Marker, "NorvaneAR_Marker"},
      {ARMode::Marker, "Android", static_cast<PartnerID>(42), "42"},
      {ARMode::Markerless, "Android", PartnerID::Ardena, "NorvaneAR_Markerless_Android"},
      {ARMode::Markerless, "iOS", PartnerID::Ardena, "NorvaneAR_Markerless_iOS"},
      {ARMode::Markerless, "WindowsPlayer", PartnerID::Ardena, "NorvaneAR"},
      {ARMode::Portal, "Android", PartnerID::Estrona, "NorvaneAR"},
      {ARMode::MainMenu, "iOS", PartnerID::Belmira, "NorvaneAR"},
      {ARMode::None, "Android", PartnerID::Corvina, "NorvaneAR"},
  };
  GameStateManager& m = MakeManager();
  for (const PartnerCase& c : cases) {
    platform::DeviceProfile p;
    p.platform = c.platform;
    platform::Device::SetCurrent(p);
    GameStateManager::ChooseARMode(c.mode);
    m.CurrentPartner = c.partner;
    EXPECT_EQ(m.PartnerName(), c.expected) << ToString(c.mode) << " on " << c.platform;
  }
}

TEST_F(GameStateManagerTest, PartnerFoundFiveTimesIsReportedOnce) {
  GameStateManager& m = MakeManager();
  std::vector<PartnerID> found;
  m.OnTrackingFound.Connect([&](PartnerID id) { found.push_back(id); });
  for (int i = 0; i < 5; ++i) {
    // Set back to another partner in every round, so each NotifyFound has a change to make and the
    // single report cannot come from the partner simply staying the same. Handlers still hear all
    // five.
    m.CurrentPartner = PartnerID::NorvaneAR_Marker;
    m.NotifyFound(PartnerID::Belmira);
    EXPECT_EQ(m.CurrentPartner, PartnerID::Belmira);
  }
  EXPECT_EQ(found.size(), 5u);
  EXPECT_EQ(client->calls, Calls{"event|Launch|Partner|Belmira|0"});
  EXPECT_EQ(log.Matching("Partner launch"), Calls{"info: Analytics: Partner launch Belmira"});
}

TEST_F(GameStateManagerTest, FirstActivationDuties) {
  GameStateManager::ChooseARMode(ARMode::Marker);
  // The timeout and the partner start with values other than the expected ones, so the checks
  // prove that the first frame wrote them. The mode has to be chosen before that frame, because
  // the partner is derived from it.
  engine::Screen::SetSleepTimeout(30);
  GameStateManager& m = MakeManager();
  m.CurrentPartner = PartnerID::Delvara;
  engine.Step();
  EXPECT_EQ(engine::Screen::SleepTimeout(), engine::Screen::kNeverSleep);
  EXPECT_EQ(client->calls, Calls{"start"});
  EXPECT_EQ(m.CurrentPartner, PartnerID::NorvaneAR_Marker);
  auto& me = platform::MarkerEngine::Instance();
  me.Initialize();
  // The marker engine comes up some frames after Initialize, later than the activation. The focus
  // mode is therefore read only once IsInitialized holds.
  engine.StepFrames(3);
  ASSERT_TRUE(me.IsInitialized());
  EXPECT_EQ(me.CameraFocusMode(), platform::MarkerEngine::FocusMode::ContinuousAuto);
}

TEST_F(GameStateManagerTest, OutsideMarkerModeThePartnerIsTheMarkerlessRun) {
  GameStateManager::ChooseARMode(ARMode::MainMenu);
  GameStateManager& m = MakeManager();
  engine.Step();
  EXPECT_EQ(m.CurrentPartner, PartnerID::NorvaneAR_Markerless);
}

TEST_F(GameStateManagerTest, ResumeAndFocusCheckTheMarkerEngineInMarkerModeOnly) {
  MakeManager();
  engine.Step();
  auto& me = platform::MarkerEngine::Instance();
  for (ARMode mode : {ARMode::Markerless, ARMode::Portal, ARMode::MainMenu}) {
    GameStateManager::ChooseARMode(mode);
    // With the camera off and no request made, a check that ran in the wrong mode would show in
    // the camera state, the request count or the log.
    me.SetCameraEnabled(false);
    engine.SetPaused(true);
    engine.SetPaused(false);
    engine.SetFocused(false);
    engine.SetFocused(true);
    EXPECT_EQ(me.InitializeRequests(), 0) << ToString(mode);
    EXPECT_FALSE(me.CameraEnabled()) << ToString(mode);
    EXPECT_TRUE(log.Matching("Vuforia").empty()) << ToString(mode);
  }
  GameStateManager::ChooseARMode(ARMode::Marker);
  engine.SetPaused(true);  // pausing and losing focus do nothing
  engine.SetFocused(false);
  EXPECT_TRUE(log.Matching("Vuforia").empty());
  // Resuming in Marker mode finds the engine down: it logs the error and the False status, asks
  // for initialisation once and turns the camera back on.
  engine.SetPaused(false);
  EXPECT_EQ(log.Matching("Vuforia"), (Calls{"error: [GameStateManager] Vuforia wasn't initialized!",
                                            "info: [GameStateManager] Vuforia enable status: False"}));
  EXPECT_EQ(me.InitializeRequests(), 1);
  EXPECT_TRUE(me.CameraEnabled());
  engine.StepFrames(3);  // initialised meanwhile: the focus check finds it running
  engine.SetFocused(true);
  EXPECT_EQ(log.Matching("Vuforia").back(), "info: [GameStateManager] Vuforia enable status: True");
  EXPECT_EQ(log.Matching("Vuforia wasn't").size(), 1u);
}

TEST_F(GameStateManagerTest, QuitSetsClosingThenStopsTheSession) {
  GameStateManager& m = MakeManager();
  engine.Step();
  bool closingWhenStopped = false;
  struct Probe : platform::AnalyticsClient {
    bool* flag;
    explicit Probe(bool* f) : flag(f) {}
    void StartSession() override {}
    // Reads the flag at the moment of the stop, which shows the order of the two steps; after the
    // quit both have happened.
    void StopSession() override { *flag = GameStateManager::IsClosing(); }
    void LogEvent(std::string_view, std::string_view, std::string_view, std::int64_t) override {}
    void LogTiming(std::string_view, std::int64_t, std::string_view, std::string_view) override {}
    void LogScreen(std::string_view) override {}
  };
  // Swapped in after the first frame, so the session start went to the recording client and the
  // probe sees the stop.
  m.googleAnalytics = std::make_shared<Probe>(&closingWhenStopped);
  EXPECT_FALSE(GameStateManager::IsClosing());
  engine.RequestQuit();
  EXPECT_TRUE(GameStateManager::IsClosing());
  EXPECT_TRUE(closingWhenStopped);
}

TEST_F(GameStateManagerTest, SecondManagerRemovesItself) {
  GameStateManager& first = MakeManager();
  engine::GameObject& other = engine::GameObject::Create("Other");
  other.AddComponent<GameStateManager>(SmallCatalogue(), client);
  EXPECT_EQ(log.Matching("Singleton"), Calls{"warning: Singleton instance already exists!"});
  engine.Step();
  EXPECT_EQ(other.GetComponent<GameStateManager>(), nullptr);
  EXPECT_EQ(&GameStateManager::Instance(), &first);
  EXPECT_EQ(client->calls, Calls{"start"});  // only the registered one started a session
}

TEST_F(GameStateManagerTest, InstanceFindsTheSceneManagerOrCreatesOneWithoutCatalogue) {
  auto cfg = SmallCatalogue();
  engine::GameObject& go = engine::GameObject::Create("StateManager");
  GameStateManager& inScene = go.AddComponent<GameStateManager>(cfg, client);
  EXPECT_EQ(&GameStateManager::Instance(), &inScene);
  // Destroying the scene's manager leaves no instance, so the next Instance call has to build its
  // own, without a catalogue, and logs that once.
  engine::GameObject::DestroyImmediate(&go);

  GameStateManager& made = GameStateManager::Instance();
  EXPECT_EQ(made.gameObject().Name(), "GameStateManager_Singleton");
  EXPECT_EQ(made.CurrentTvDescription(), nullptr);
  EXPECT_EQ(log.Matching("No catalogue").size(), 1u);
  // Usable without a catalogue: nothing it does needs one.
  const TVModel* any = &cfg->TVs[0].AvailableModels[0];
  // The made manager has no current line, so this model belongs to none it knows. Neither this
  // call, the buy button event nor a frame may fail on the missing line.
  made.SetSelectedModel(any);
  Analytics::LogBuyButton();
  engine.Step();
  EXPECT_EQ(&GameStateManager::Instance(), &made);
}

}  // namespace
}  // namespace norvane::testing
