// Failures inside callbacks: whatever kind of callback throws, the failure is
// logged once at error level with the component's type and object name, the
// frame goes on for everyone else, and no callback runs twice.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/ui/event_system.hpp"
#include "platform/ui/pointer.hpp"

using namespace engine;

namespace {

// Counts every callback; throws from the one named in `throwIn`.
class Faulty : public Component, public IPointerClickHandler {
 public:
  explicit Faulty(std::string throwIn) : throwIn_(std::move(throwIn)) {}
  // Counts by callback name. A name that was never hit reads as 0 through operator[], which is
  // what the check on "after the throw" relies on.
  std::map<std::string, int> calls;
  Event<> poke;

  void Awake() override { Hit("Awake"); }
  void OnEnable() override { Hit("OnEnable"); }
  void Start() override { Hit("Start"); }
  void Update() override { Hit("Update"); }
  void LateUpdate() override { Hit("LateUpdate"); }
  void OnDisable() override { Hit("OnDisable"); }
  void OnDestroy() override { Hit("OnDestroy"); }
  void OnApplicationPause(bool) override { Hit("OnApplicationPause"); }
  void OnApplicationFocus(bool) override { Hit("OnApplicationFocus"); }
  void OnApplicationQuit() override { Hit("OnApplicationQuit"); }
  void OnPointerClick(PointerEventData&) override { Hit("a pointer handler"); }

  // The throw comes after the first wait, so it strikes while the routine is being resumed and not
  // inside StartCoroutine. The last Hit would count only if a routine that had failed were carried
  // on.
  Routine Waits() {
    co_await NextFrame{};
    Hit("a timed routine");
    co_await NextFrame{};
    Hit("after the throw");
  }
  // Here the condition throws, not the routine's own body. Its count must stay at 1, so a
  // condition that failed is not polled again on the next frame.
  Routine WaitsOnCondition() {
    co_await WaitUntil{[this] {
      Hit("a timed routine's condition");
      return true;
    }};
    Hit("after the throw");
  }
  // Counts before it throws, so the failing call is counted too. The text thrown becomes the tail
  // of the log line the test expects.
  void Hit(const std::string& what) {
    ++calls[what];
    if (what == throwIn_) throw std::runtime_error("boom in " + what);
  }

 private:
  std::string throwIn_;
};

// A neighbour that must keep getting its callbacks.
class Witness : public Component {
 public:
  int starts = 0, updates = 0, lates = 0;
  void Start() override { ++starts; }
  void Update() override { ++updates; }
  void LateUpdate() override { ++lates; }
};

// One kind of callback. Its name serves three ends: it tells Faulty where to throw, it is the
// wording expected in the log, and it gives the test its name.
struct Case {
  const char* callback;  // the name the log line gives
  // Runs after the object is set up and a first frame has run.
  std::function<void(Engine&, GameObject&, Faulty&)> trigger;
};

// A null trigger marks the callbacks that adding the component and stepping the engine bring about
// by themselves. The others need a push, given once after the first frame.
const Case kCases[] = {
    {"Awake", nullptr},
    {"OnEnable", nullptr},
    {"Start", nullptr},
    {"Update", nullptr},
    {"LateUpdate", nullptr},
    {"OnDisable", [](Engine&, GameObject& go, Faulty&) { go.SetActive(false); }},
    {"OnDestroy", [](Engine&, GameObject&, Faulty& f) { GameObject::Destroy(&f); }},
    {"OnApplicationPause", [](Engine& e, GameObject&, Faulty&) { e.SetPaused(true); }},
    {"OnApplicationFocus", [](Engine& e, GameObject&, Faulty&) { e.SetFocused(false); }},
    {"OnApplicationQuit", [](Engine& e, GameObject&, Faulty&) { e.RequestQuit(); }},
    {"an event handler", [](Engine&, GameObject&, Faulty& f) { f.poke.Raise(); }},
    {"a pointer handler", [](Engine&, GameObject& go, Faulty&) { EventSystem::ClickObject(go); }},
    {"a timed routine", [](Engine&, GameObject&, Faulty& f) { f.StartCoroutine(f.Waits()); }},
    {"a timed routine's condition", [](Engine&, GameObject&, Faulty& f) { f.StartCoroutine(f.WaitsOnCondition()); }},
};

class CallbackFailureTest : public ::testing::TestWithParam<Case> {};

TEST_P(CallbackFailureTest, IsLoggedOnceAndTheFrameGoesOn) {
  const Case& k = GetParam();
  // Update and LateUpdate throw afresh in each frame: one step of setup and three more make 4
  // calls and 4 log lines, where the other kinds make 1.
  const bool perFrame = std::string(k.callback) == "Update" || std::string(k.callback) == "LateUpdate";
  std::vector<std::pair<LogType, std::string>> logged;
  // The sink stays in place until the engine below is gone, so a failure reported a second time
  // during teardown would be counted as well. It writes to a local and must be removed before that
  // local goes.
  int sink = Log::AddSink([&](LogType t, const std::string& m) { logged.emplace_back(t, m); });
  {
    Engine engine;
    GameObject& go = GameObject::CreateUI("Victim");
    // One witness is added before the faulty component and one after it, so a failure that cut the
    // round short would leave their counts unequal.
    Witness& before = go.AddComponent<Witness>();
    Faulty& faulty = go.AddComponent<Faulty>(k.callback);
    Witness& after = go.AddComponent<Witness>();
    auto keep = faulty.shared_from_this();  // read its counts even once destroyed
    // Subscribing through the component gives the handler an owner, from which the log line can
    // take the type and object name.
    faulty.Subscribe(faulty.poke, [&faulty] { faulty.Hit("an event handler"); });
    engine.Step();
    if (k.trigger) k.trigger(engine, go, faulty);
    for (int i = 0; i < 3; ++i) engine.Step();

    // The neighbours on both sides ran every frame, and started once.
    EXPECT_EQ(before.starts, 1);
    EXPECT_EQ(after.starts, 1);
    // Compared with each other and not with a fixed number, because the OnDisable case switches
    // the whole object off after the first frame.
    EXPECT_EQ(after.updates, before.updates);
    EXPECT_EQ(after.lates, before.lates);
    // The quit is asked for after the first step, and the three steps that follow it no longer
    // count as frames. Otherwise 1 + 3 = 4.
    EXPECT_EQ(engine.FrameCount(), engine.QuitRequested() ? 1 : 4);
    // One-shot callbacks ran once; a routine that threw did not go on.
    for (const char* once : {"Awake", "OnEnable", "Start"}) EXPECT_EQ(faulty.calls[once], 1) << once;
    EXPECT_EQ(faulty.calls[k.callback], perFrame ? 4 : 1);
    EXPECT_EQ(faulty.calls["after the throw"], 0);
  }
  Log::RemoveSink(sink);

  // For Start this reads: Exception in Start of Faulty on 'Victim': boom in Start.
  const std::string expected =
      std::string("Exception in ") + k.callback + " of Faulty on 'Victim': boom in " + k.callback;
  int matches = 0;
  for (const auto& [type, message] : logged)
    if (message == expected) {
      ++matches;
      EXPECT_EQ(type, LogType::Error);
    }
  EXPECT_EQ(matches, perFrame ? 4 : 1) << "expected \"" << expected << "\"";
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CallbackFailureTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           // GoogleTest takes only letters, digits and underscores in a
                           // parameter's name, so spaces and apostrophes are dropped: "a pointer
                           // handler" becomes "apointerhandler".
                           std::string n;
                           for (const char* c = i.param.callback; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
                           return n;
                         });

// With no component behind the handler, the log line leaves out the type and object name. The
// throwing handler is connected first, so the sum of 2 shows that the raise went on past it.
TEST(CallbackFailureTest, HandlerWithoutOwnerIsLoggedAndLaterHandlersStillRun) {
  Engine engine;
  std::vector<std::string> logged;
  int sink = Log::AddSink([&](LogType, const std::string& m) { logged.push_back(m); });
  Event<int> ev;
  int later = 0;
  ev.Connect([](int) { throw std::runtime_error("no"); });
  ev.Connect([&](int v) { later += v; });
  ev.Raise(2);
  Log::RemoveSink(sink);
  EXPECT_EQ(later, 2);
  EXPECT_EQ(logged, (std::vector<std::string>{"Exception in an event handler: no"}));
}

TEST(CallbackFailureTest, ThrowingLogHandlerDoesNotRecurse) {
  Engine engine;
  int calls = 0;
  Connection c = Log::MessageReceived().Connect([&](const std::string&, const std::string&, LogType) {
    ++calls;
    throw std::runtime_error("handler fails");
  });
  Log::Info("one");
  // The handler holds a reference to the local count, so it is disconnected before the test ends.
  c.Disconnect();
  EXPECT_EQ(calls, 2);  // the message, then the report of the failure, and no further
}

}  // namespace
