// Timed routines at a fixed step, and event raising semantics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/time.hpp"

using namespace engine;

namespace {

struct Host : Component {
  std::vector<std::string> log;
  void Update() override { log.push_back("Update@" + std::to_string(Time::FrameCount())); }
  void LateUpdate() override { log.push_back("Late@" + std::to_string(Time::FrameCount())); }
  void Mark(const std::string& s) { log.push_back(s + "@" + std::to_string(Time::FrameCount())); }

  Routine WaitSeconds(double s) {
    Mark("begin");
    co_await WaitForSeconds{s};
    Mark("resumed");
  }
  Routine Frames(int n) {
    for (int i = 0; i < n; ++i) {
      Mark("step");
      co_await NextFrame{};
    }
    Mark("done");
  }
  Routine EndFrames() {
    Mark("first");
    co_await EndOfFrame{};
    Mark("eof");
    co_await EndOfFrame{};
    Mark("eof2");
  }
  Routine Until(const bool* flag) {
    co_await WaitUntil{[flag] { return *flag; }};
    Mark("until");
  }
  Routine StopsSelf() {
    Mark("a");
    StopAllCoroutines();
    co_await NextFrame{};
    Mark("never");
  }
};

class RoutineTest : public ::testing::Test {
 protected:
  Engine engine{EngineConfig{0.25}};
  Host& host = GameObject::Create("host").AddComponent<Host>();
  std::vector<std::string> Marks() const {
    std::vector<std::string> out;
    for (auto& s : host.log)
      if (s.rfind("Update", 0) != 0 && s.rfind("Late", 0) != 0) out.push_back(s);
    return out;
  }
};

TEST_F(RoutineTest, OneSecondAtQuarterStepsResumesOnTheFourthFrame) {
  engine.Step();  // frame 1
  auto h = host.StartCoroutine(host.WaitSeconds(1.0));
  EXPECT_TRUE(h.Started());
  EXPECT_TRUE(h.Running());
  engine.StepFrames(3);
  EXPECT_EQ(Marks(), (std::vector<std::string>{"begin@1"}));
  engine.Step();  // frame 5: four frames after the start
  EXPECT_EQ(Marks(), (std::vector<std::string>{"begin@1", "resumed@5"}));
  EXPECT_FALSE(h.Running());
}

TEST_F(RoutineTest, ZeroSecondWaitResumesNextFrameAfterUpdates) {
  engine.Step();
  host.log.clear();
  host.StartCoroutine(host.WaitSeconds(0.0));
  engine.Step();
  EXPECT_EQ(host.log, (std::vector<std::string>{"begin@1", "Update@2", "resumed@2", "Late@2"}));
}

TEST_F(RoutineTest, TimeScaleStretchesWaits) {
  engine.Step();
  engine.SetTimeScale(0.5f);
  host.StartCoroutine(host.WaitSeconds(1.0));
  engine.StepFrames(7);
  EXPECT_EQ(Marks().size(), 1u);
  engine.Step();
  EXPECT_EQ(Marks().back(), "resumed@9");
}

TEST_F(RoutineTest, FirstStepRunsInsideStartAndNextFrameResumesEachFrame) {
  host.StartCoroutine(host.Frames(2));
  EXPECT_EQ(Marks(), (std::vector<std::string>{"step@0"}));
  engine.StepFrames(3);
  EXPECT_EQ(Marks(), (std::vector<std::string>{"step@0", "step@1", "done@2"}));
}

TEST_F(RoutineTest, EndOfFrameResumesAfterLateUpdateOfTheSameFrame) {
  engine.Step();
  host.log.clear();
  host.StartCoroutine(host.EndFrames());
  engine.Step();
  engine.Step();
  EXPECT_EQ(host.log,
            (std::vector<std::string>{"first@1", "Update@2", "Late@2", "eof@2", "Update@3", "Late@3", "eof2@3"}));
}

TEST_F(RoutineTest, WaitUntilChecksEachFrame) {
  bool flag = true;
  host.StartCoroutine(host.Until(&flag));
  EXPECT_TRUE(Marks().empty());  // never in the frame it began
  flag = false;
  engine.StepFrames(2);
  EXPECT_TRUE(Marks().empty());
  flag = true;
  engine.Step();
  EXPECT_EQ(Marks(), (std::vector<std::string>{"until@3"}));
}

TEST_F(RoutineTest, DeactivationStopsRoutinesDisablingDoesNot) {
  auto a = host.StartCoroutine(host.Frames(100));
  host.SetEnabled(false);
  engine.Step();
  EXPECT_TRUE(a.Running());
  host.SetEnabled(true);
  host.gameObject().SetActive(false);
  EXPECT_FALSE(a.Running());
  EXPECT_FALSE(host.StartCoroutine(host.Frames(1)).Started());  // inactive object
  host.gameObject().SetActive(true);
  engine.Step();
  EXPECT_FALSE(a.Running());
}

TEST_F(RoutineTest, StopAllFromInsideARoutineEndsItAtItsNextSuspension) {
  Host& other = GameObject::Create("other").AddComponent<Host>();
  auto theirs = other.StartCoroutine(other.Frames(5));
  auto h = host.StartCoroutine(host.StopsSelf());
  engine.StepFrames(2);
  EXPECT_FALSE(h.Running());
  EXPECT_EQ(Marks(), (std::vector<std::string>{"a@0"}));
  EXPECT_TRUE(theirs.Running());  // another component's routines are untouched
}

TEST_F(RoutineTest, StopCoroutineEndsOnlyThatRoutine) {
  auto a = host.StartCoroutine(host.Frames(10));
  auto b = host.StartCoroutine(host.Frames(10));
  host.StopCoroutine(a);
  EXPECT_FALSE(a.Running());
  EXPECT_TRUE(b.Running());
  EXPECT_EQ(host.RunningCoroutines(), 1u);
}

TEST_F(RoutineTest, DestroyingTheOwnerStopsItsRoutines) {
  auto a = host.StartCoroutine(host.Frames(10));
  GameObject::DestroyImmediate(&host.gameObject());
  EXPECT_FALSE(a.Running());
  engine.StepFrames(2);
  EXPECT_EQ(engine.LiveRoutines(), 0u);
}

// Routines started from a routine while the frame resumes its waiters join
// the lists being walked; each new one runs its first step at once and is
// resumed from the next frame on, and the walk is not disturbed.
TEST_F(RoutineTest, RoutineStartingManyOthersMidFrame) {
  struct Spawner : Component {
    int steps = 0;
    Routine Child() {
      for (;;) {
        ++steps;
        co_await NextFrame{};
      }
    }
    Routine Parent() {
      co_await NextFrame{};
      for (int i = 0; i < 200; ++i) StartCoroutine(Child());
      co_await WaitForSeconds{0};
      for (int i = 0; i < 200; ++i) StartCoroutine(Child());
    }
  };
  Spawner& s = GameObject::Create("spawner").AddComponent<Spawner>();
  s.StartCoroutine(s.Parent());
  engine.Step();  // the parent starts 200 children: one step each
  EXPECT_EQ(s.steps, 200);
  engine.Step();  // 200 resumed, 200 more started, the parent ends
  EXPECT_EQ(s.steps, 600);
  engine.Step();
  EXPECT_EQ(s.steps, 1000);
  EXPECT_EQ(s.RunningCoroutines(), 400u);
}

// Stops issued from inside the walk of next-frame waits: a routine that stops
// itself, one stopped by a routine it has just started, one that stops a
// routine further down the list, and one that destroys its own component
// (taking a sibling routine with it). None is destroyed while it runs (the
// sanitizer build checks that), each ends at its next suspension, and the
// others are not disturbed.
TEST_F(RoutineTest, StopsFromInsideTheFrameWalk) {
  struct Walker : Component {
    std::vector<std::string>* log = nullptr;
    RoutineHandle self, parent, victim;
    Routine StopsItself() {
      co_await NextFrame{};
      log->push_back("self");
      StopCoroutine(self);
      log->push_back("self goes on to its suspension");
      co_await NextFrame{};
      log->push_back("self never");
    }
    Routine Child() {
      StopCoroutine(parent);
      log->push_back("child");
      co_await NextFrame{};
      log->push_back("child again");
    }
    Routine Parent() {
      co_await NextFrame{};
      StartCoroutine(Child());
      log->push_back("parent after child");
      co_await NextFrame{};
      log->push_back("parent never");
    }
    Routine Stopper() {
      co_await NextFrame{};
      StopCoroutine(victim);
      log->push_back("stopper");
    }
    Routine Ticks(const char* name) {
      for (;;) {
        co_await NextFrame{};
        log->push_back(name);
      }
    }
    Routine DestroysOwner() {
      co_await NextFrame{};
      GameObject::DestroyImmediate(this);  // kept until the frame ends
      log->push_back("destroyer");
      co_await NextFrame{};
      log->push_back("destroyer never");
    }
  };
  std::vector<std::string> log;
  Walker& w = GameObject::Create("walker").AddComponent<Walker>();
  Walker& doomed = GameObject::Create("doomed").AddComponent<Walker>();
  w.log = doomed.log = &log;
  w.self = w.StartCoroutine(w.StopsItself());
  w.parent = w.StartCoroutine(w.Parent());
  w.StartCoroutine(w.Stopper());
  w.victim = w.StartCoroutine(w.Ticks("victim"));
  doomed.StartCoroutine(doomed.DestroysOwner());
  doomed.StartCoroutine(doomed.Ticks("sibling"));
  w.StartCoroutine(w.Ticks("bystander"));
  EXPECT_EQ(engine.LiveRoutines(), 7u);

  engine.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"self", "self goes on to its suspension", "child", "parent after child",
                                           "stopper", "destroyer", "bystander"}));
  EXPECT_FALSE(w.self.Running());
  EXPECT_FALSE(w.parent.Running());
  EXPECT_FALSE(w.victim.Running());
  EXPECT_EQ(engine.LiveRoutines(), 2u);  // the child and the bystander
  log.clear();
  engine.StepFrames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"bystander", "child again", "bystander"}));
  EXPECT_EQ(engine.LiveRoutines(), 1u);
}

// ---- events -----------------------------------------------------------------

TEST(EventTest, RaiseUsesTheHandlersSubscribedWhenItBegan) {
  Event<int> ev;
  std::vector<std::string> calls;
  Connection second;
  Connection first = ev.Connect([&](int v) {
    calls.push_back("first" + std::to_string(v));
    second.Disconnect();                                                      // still called this time
    ev.Connect([&](int w) { calls.push_back("late" + std::to_string(w)); });  // next raise only
  });
  second = ev.Connect([&](int v) { calls.push_back("second" + std::to_string(v)); });
  ev.Raise(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first1", "second1"}));
  calls.clear();
  first.Disconnect();
  ev.Raise(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"late2"}));
  EXPECT_FALSE(first.Connected());
}

TEST(EventTest, NoSubscribersDoesNothingAndDisconnectIsIdempotent) {
  Event<const std::string&> ev;
  ev.Raise("x");
  Connection c = ev.Connect([](const std::string&) {});
  c.Disconnect();
  c.Disconnect();
  EXPECT_TRUE(ev.Empty());
  Connection dangling;
  {
    Event<> gone;
    dangling = gone.Connect([] {});
  }
  dangling.Disconnect();  // event already gone: harmless
}

TEST(EventTest, ScopedConnectionEndsWithScope) {
  Event<> ev;
  int n = 0;
  {
    ScopedConnection c = ev.Connect([&] { ++n; });
    ev.Raise();
  }
  ev.Raise();
  EXPECT_EQ(n, 1);
}

TEST(LogTest, EventCarriesMainThreadMessagesOnly) {
  Engine engine;
  std::vector<std::pair<std::string, LogType>> seen;
  Connection c = Log::MessageReceived().Connect(
      [&](const std::string& m, const std::string&, LogType t) { seen.emplace_back(m, t); });
  Log::Warning("main");
  std::thread([] { Log::Info("worker"); }).join();
  c.Disconnect();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "main");
  EXPECT_EQ(seen[0].second, LogType::Warning);
  EXPECT_EQ(LogTypeName(LogType::Log), "Log");
  EXPECT_EQ(LogLevelName(LogType::Log), "info");
}

}  // namespace

namespace {
Routine CountEveryFrame(long* counter) {
  for (;;) {
    ++*counter;
    co_await NextFrame{};
  }
}
}  // namespace

// Parameter copies of a coroutine must not land on the scheduling record:
// a free routine taking a pointer runs its first step at once and then once
// per frame.
TEST(RoutineLayoutTest, ParametersDoNotDisturbScheduling) {
  Engine engine;
  struct Empty : Component {};
  Empty& host = GameObject::Create("h").AddComponent<Empty>();
  long counter = 0;
  auto h = host.StartCoroutine(CountEveryFrame(&counter));
  EXPECT_EQ(counter, 1);
  engine.StepFrames(3);
  EXPECT_EQ(counter, 4);
  EXPECT_TRUE(h.Running());
}
