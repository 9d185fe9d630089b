// The panel show/hide animator at a fixed 0.25 s step: frame-by-frame traces
// of slides and fades, cancellation, auto-hide, DisableObject, Invert and
// follow-up triggers.
#include "ui/screen_hider.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "tests/ui/panel_test_util.hpp"

using namespace engine;
using norvane::HideMethod;
using norvane::ScreenHider;
using paneltest::TriggerProbe;

namespace {

// Reaches only half-way at t = 1, so the exact end value in the step after
// the last interpolated one is visible.
AnimationCurve HalfCurve() {
  return AnimationCurve::Linear(0, 0, 1, 0.5f);
}

// One panel with a ScreenHider and a CanvasGroup under a canvas. Tests that leave AnimTime alone
// count on it being 1 s: with the linear curve a slide over 100 units then moves 25 units a frame.
class ScreenHiderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hider.Group = group;
    hider.Curve = AnimationCurve::Linear(0, 0, 1, 1);
    hider.ShiftTo = Vec3(100, 0, 7);  // z is not used
    // Frame n therefore runs at game time (n - 1) * 0.25; the frame numbers expected below are
    // worked out from this.
    engine.Step();                    // frame 1, game time 0
  }
  float X() const { return panel.transform().AnchoredPosition().x; }
  void SetX(float x) { panel.transform().SetAnchoredPosition({x, 0}); }
  // Reads whichever property the chosen method animates, so one table of numbers serves both
  // slides and fades.
  float Value() const { return hider.Method == HideMethod::Fade ? group.Alpha() : X(); }
  bool Active() const { return panel.ActiveSelf(); }
  // The toggle is switched on before the subscription, so the log starts empty and holds only what
  // the hider causes. The log is captured by reference and must outlive the toggle's last change.
  Toggle& MakeToggle(std::vector<std::string>& log) {
    Toggle& t = GameObject::CreateUI("Toggle", &canvas.transform()).AddComponent<Toggle>();
    t.SetIsOn(true);
    t.Subscribe(t.onValueChanged, [&log](bool on) { log.push_back(on ? "toggle on" : "toggle off"); });
    return t;
  }
  // The probe sits on an object of its own outside the canvas, so deactivating the panel does not
  // deactivate the probe.
  TriggerProbe& MakeProbe(std::vector<std::string>* order = nullptr, std::string id = {}) {
    return GameObject::Create("Probe" + id).AddComponent<TriggerProbe>(order, id);
  }

  // Members are initialised in this order: the engine has to exist before the objects are created
  // in it, and the panel before its components.
  Engine engine{EngineConfig{0.25}};
  GameObject& canvas = GameObject::CreateUI("Canvas");
  GameObject& panel = GameObject::CreateUI("Panel", &canvas.transform());
  ScreenHider& hider = panel.AddComponent<ScreenHider>();
  CanvasGroup& group = panel.AddComponent<CanvasGroup>();
};

// One animation and its expected course. The two lists run in parallel: entry 0 is the state
// straight after the call, entry i the state i frames later, so seven entries take six frames.
struct TraceCase {
  const char* name;
  HideMethod method;
  float animTime;
  AnimationCurve curve;
  bool hide;  // Hide, else Show
  bool startInactive;
  bool shouldDisable;
  // After the call, then after each frame.
  std::vector<float> values;
  std::vector<int> active;
};

class ScreenHiderTraceTest : public ScreenHiderTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(ScreenHiderTraceTest, FollowsTheFrameByFrameTrace) {
  const TraceCase& c = GetParam();
  hider.Method = c.method;
  hider.AnimTime = c.animTime;
  hider.Curve = c.curve;
  hider.ShouldDisable = c.shouldDisable;
  // Start from the opposite state.
  group.SetAlpha(c.hide ? 1.0f : 0.0f);
  // Shown means alpha 1 and x 0, hidden means alpha 0 and x 100, which is ShiftTo.x. Both
  // properties are set whatever the method, since only the animated one is read.
  SetX(c.hide ? 0.0f : 100.0f);
  // With the panel inactive beforehand, the table expects it active at entry 0: the call itself
  // has to reactivate it, or no animation could run on it.
  if (c.startInactive) panel.SetActive(false);
  paneltest::LogRecorder log;

  if (c.hide) {
    hider.Hide();
  } else {
    hider.Show();
  }
  // This has to stop the test on a mismatch, because the loop indexes both lists with the same i.
  ASSERT_EQ(c.values.size(), c.active.size());
  for (std::size_t i = 0; i < c.values.size(); ++i) {
    if (i > 0) engine.Step();
    // With AnimTime 0, elapsed time over duration is 0/0 at the first step; a NaN that got through
    // would be named here.
    EXPECT_FALSE(std::isnan(Value())) << "point " << i;
    EXPECT_NEAR(Value(), c.values[i], 1e-4) << "point " << i;
    EXPECT_EQ(Active(), c.active[i] != 0) << "point " << i;
  }
  // Nothing moves once the trace has ended.
  engine.StepFrames(4);
  EXPECT_NEAR(Value(), c.values.back(), 1e-6);
  // The message is expected exactly when the trace ends inactive. The recorder was made just
  // before the call, so earlier messages cannot satisfy the check.
  EXPECT_EQ(log.Has("Panel Disabled"), !c.active.back());
}

// ShowSlide worked through: at t = 0.25 the half curve gives 0.125, so x is 100 - 12.5 = 87.5; t =
// 1 gives 50, and the next frame writes the exact 0. The overshooting curve gives -0.25 at t =
// 0.25, clamped to 0 (x 100), then 0.5 (x 50), then 1.25, clamped to 1 (x 0). A negative AnimTime
// is already passed at elapsed 0, so the end value is written inside the call.
INSTANTIATE_TEST_SUITE_P(
    Traces, ScreenHiderTraceTest,
    ::testing::Values(
        // 1 s at 0.25 s: four interpolated steps after the first, t = 1 still
        // interpolates, the exact end comes one frame later.
        TraceCase{"ShowSlide",
                  HideMethod::Shift,
                  1,
                  HalfCurve(),
                  false,
                  false,
                  true,
                  {100, 87.5f, 75, 62.5f, 50, 0, 0},
                  {1, 1, 1, 1, 1, 1, 1}},
        TraceCase{"HideFadeDeactivatesAtTheEnd",
                  HideMethod::Fade,
                  1,
                  HalfCurve(),
                  true,
                  false,
                  true,
                  {1, 0.875f, 0.75f, 0.625f, 0.5f, 0, 0},
                  {1, 1, 1, 1, 1, 0, 0}},
        TraceCase{"HideOnDeactivatedPanel",
                  HideMethod::Shift,
                  1,
                  HalfCurve(),
                  true,
                  true,
                  true,
                  {0, 12.5f, 25, 37.5f, 50, 100, 100},
                  {1, 1, 1, 1, 1, 0, 0}},
        TraceCase{"ShouldDisableFalseStaysActive",
                  HideMethod::Fade,
                  1,
                  HalfCurve(),
                  true,
                  false,
                  false,
                  {1, 0.875f, 0.75f, 0.625f, 0.5f, 0, 0},
                  {1, 1, 1, 1, 1, 1, 1}},
        // AnimTime 0: the first step takes the curve's end, the exact end
        // value follows one frame later.
        TraceCase{"ZeroAnimTimeShow", HideMethod::Fade, 0, HalfCurve(), false, false, true, {0.5f, 1, 1}, {1, 1, 1}},
        TraceCase{"ZeroAnimTimeHide", HideMethod::Shift, 0, HalfCurve(), true, false, true, {50, 100, 100}, {1, 0, 0}},
        TraceCase{
            "NegativeAnimTimeEndsInTheCall", HideMethod::Fade, -1, HalfCurve(), true, false, true, {0, 0}, {0, 0}},
        // A curve from -1 to 2: the factor is clamped, the panel never leaves 100..0.
        TraceCase{"OvershootingCurveIsClamped",
                  HideMethod::Shift,
                  1,
                  AnimationCurve::Linear(0, -1, 1, 2),
                  false,
                  false,
                  true,
                  {100, 100, 50, 0, 0, 0},
                  {1, 1, 1, 1, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// The second animation starts from the current x and takes the full AnimTime again: from 50, a
// quarter of the way to 0 is 37.5.
TEST_F(ScreenHiderTest, ShowDuringHideContinuesFromTheIntermediateValue) {
  std::vector<std::string> log;
  Toggle& toggle = MakeToggle(log);
  TriggerProbe& next = MakeProbe();
  hider.DeactivateToggle = toggle;
  hider.PostActions = {Ref<norvane::TrigerableBase>(next)};

  hider.Hide();
  // The toggle and the follow-up are handled inside the call.
  EXPECT_FALSE(toggle.IsOn());
  EXPECT_EQ(log, (std::vector<std::string>{"toggle off"}));
  EXPECT_EQ(next.frames, (std::vector<long long>{1}));
  engine.StepFrames(2);
  EXPECT_FLOAT_EQ(X(), 50);

  hider.Show();
  EXPECT_FLOAT_EQ(X(), 50);
  engine.Step();
  EXPECT_FLOAT_EQ(X(), 37.5f);
  engine.StepFrames(8);
  EXPECT_FLOAT_EQ(X(), 0);
  // A hide still running beside the show would have deactivated the panel by now. The two checks
  // below pin that Show neither triggers the follow-ups nor switches the toggle.
  EXPECT_TRUE(Active());
  EXPECT_EQ(next.frames.size(), 1u);
  EXPECT_EQ(log.size(), 1u);
}

// The panel starts at neither end, and both axes differ, so a mix-up of x and y or a jump to a
// fixed start would show. Five frames reach the exact end; the sixth is spare.
TEST_F(ScreenHiderTest, ShiftShowEndsAtOriginAndHideAtShiftTo) {
  hider.ShiftTo = Vec3(100, -200, 5);
  panel.transform().SetAnchoredPosition({30, -40});
  hider.Show();
  engine.StepFrames(6);
  EXPECT_EQ(panel.transform().AnchoredPosition(), Vec2(0, 0));
  hider.ShouldDisable = false;
  hider.Hide();
  engine.StepFrames(6);
  EXPECT_EQ(panel.transform().AnchoredPosition(), Vec2(100, -200));
}

TEST_F(ScreenHiderTest, ChangingAnimTimeAppliesToTheRunningAnimation) {
  SetX(100);
  hider.Show();
  engine.Step();  // elapsed 0.25 -> x 75, elapsed becomes 0.5
  EXPECT_FLOAT_EQ(X(), 75);
  hider.AnimTime = 0.5f;
  engine.Step();  // elapsed 0.5 == AnimTime: still interpolates, t = 1
  EXPECT_FLOAT_EQ(X(), 0);
  // The value is already at its end, but the coroutine lives one frame more for the step that
  // writes the exact end.
  EXPECT_EQ(hider.RunningCoroutines(), 1u);
  engine.Step();  // the end step, two frames earlier than with the old AnimTime
  EXPECT_EQ(hider.RunningCoroutines(), 0u);
}

struct AutoHideCase {
  const char* name;
  float delay;
  long long hideFrame;  // frame in which the hide starts; 0: never
};

class ScreenHiderAutoHideTest : public ScreenHiderTest, public ::testing::WithParamInterface<AutoHideCase> {};

// Follow-ups are triggered inside Hide, so the probe's frame is the frame in which the hide
// starts, not the one in which it ends.
TEST_P(ScreenHiderAutoHideTest, HidesAfterTheDelay) {
  const AutoHideCase& c = GetParam();
  TriggerProbe& hidden = MakeProbe();
  hider.PostActions = {Ref<norvane::TrigerableBase>(hidden)};
  hider.AutoHideDellay = c.delay;
  hider.SetIsShown(true);  // shown in frame 1
  // Long enough for the latest case: a hide starting in frame 5 needs five more frames before the
  // panel goes inactive.
  engine.StepFrames(20);
  if (c.hideFrame == 0) {
    EXPECT_TRUE(hidden.frames.empty());
    EXPECT_TRUE(Active());
    EXPECT_FLOAT_EQ(X(), 0);
  } else {
    EXPECT_EQ(hidden.frames, (std::vector<long long>{c.hideFrame}));
    EXPECT_FALSE(Active());
  }
  // The auto-hide never writes the property.
  EXPECT_TRUE(hider.IsShown());
}

// A delay of 0.5 ends at game time 0.5, which is frame 3. A delay of 0 still waits until the next
// frame. A slightly negative delay behaves like -1: no auto-hide.
INSTANTIATE_TEST_SUITE_P(Delays, ScreenHiderAutoHideTest,
                         ::testing::Values(AutoHideCase{"Zero", 0, 2}, AutoHideCase{"Half", 0.5f, 3},
                                           AutoHideCase{"One", 1, 5}, AutoHideCase{"Default", -1, 0},
                                           AutoHideCase{"SlightlyNegative", -0.01f, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The wait counts from the second Show: 0.5 + 1 = 1.5, frame 7. A first wait left running would
// have hidden the panel in frame 5.
TEST_F(ScreenHiderTest, SecondShowRestartsTheAutoHideFromTheFullDelay) {
  TriggerProbe& hidden = MakeProbe();
  hider.PostActions = {Ref<norvane::TrigerableBase>(hidden)};
  hider.AutoHideDellay = 1;
  hider.Show();          // game time 0
  engine.StepFrames(2);  // game time 0.5
  hider.Show();
  engine.StepFrames(10);
  EXPECT_EQ(hidden.frames, (std::vector<long long>{7}));  // game time 1.5
}

TEST_F(ScreenHiderTest, HideCancelsAPendingAutoHide) {
  TriggerProbe& hidden = MakeProbe();
  hider.PostActions = {Ref<norvane::TrigerableBase>(hidden)};
  hider.AutoHideDellay = 0.5f;
  // The panel stays active throughout, so its deactivation cannot be what ends the pending wait.
  // That wait would have added a second trigger in frame 3.
  hider.ShouldDisable = false;
  hider.Show();
  hider.Hide();
  engine.StepFrames(10);
  EXPECT_EQ(hidden.frames, (std::vector<long long>{1}));
}

struct InvertCase {
  bool invert;
  bool value;
  bool shown;  // the panel ends shown
  bool reads;  // IsShown afterwards
};

class ScreenHiderInvertTest : public ScreenHiderTest, public ::testing::WithParamInterface<InvertCase> {};

// The panel follows the value passed in, while IsShown reads that value flipped when Invert is
// set: with Invert, SetIsShown(true) shows the panel and IsShown then reads false.
TEST_P(ScreenHiderInvertTest, InvertChangesOnlyTheStoredValue) {
  const InvertCase& c = GetParam();
  hider.Invert = c.invert;
  // Half-way between the ends, so both showing and hiding have a distance to cover.
  SetX(50);
  hider.SetIsShown(c.value);
  EXPECT_EQ(hider.IsShown(), c.reads);
  engine.StepFrames(6);
  EXPECT_FLOAT_EQ(X(), c.shown ? 0 : 100);
  EXPECT_EQ(Active(), c.shown);
  EXPECT_EQ(hider.IsShown(), c.reads);
}

INSTANTIATE_TEST_SUITE_P(Values, ScreenHiderInvertTest,
                         ::testing::Values(InvertCase{false, true, true, true}, InvertCase{false, false, false, false},
                                           InvertCase{true, true, true, false}, InvertCase{true, false, false, true}),
                         [](const ::testing::TestParamInfo<InvertCase>& info) {
                           return std::string(info.param.invert ? "Inverted" : "Plain") +
                                  (info.param.value ? "SetShown" : "SetHidden");
                         });

// IsShown reports what was last set, not what the panel is doing: after SetIsShown(true) and Hide
// it still reads true.
TEST_F(ScreenHiderTest, DirectCallsLeaveIsShownAlone) {
  hider.SetIsShown(true);
  hider.Hide();
  hider.Trigger();
  EXPECT_TRUE(hider.IsShown());
  hider.SetIsShown(false);
  hider.Show();
  EXPECT_FALSE(hider.IsShown());
}

TEST_F(ScreenHiderTest, DisableObjectDeactivatesAfterTheDelay) {
  hider.DisableObject(0.5f);  // game time 0
  engine.Step();
  EXPECT_TRUE(Active());
  engine.Step();  // game time 0.5
  EXPECT_FALSE(Active());
}

// Without the cancellation the panel would go inactive at game time 0.5, one frame after the Show.
TEST_F(ScreenHiderTest, ShowBeforeTheDelayCancelsDisableObject) {
  hider.DisableObject(0.5f);
  engine.Step();
  hider.Show();
  engine.StepFrames(10);
  EXPECT_TRUE(Active());
}

// Deactivating the panel drops its coroutines for good. Activating it again resumes nothing, so x
// stays where the animation was cut off.
TEST_F(ScreenHiderTest, DeactivationStopsTheRunningAnimation) {
  SetX(100);
  hider.Show();
  engine.Step();
  EXPECT_FLOAT_EQ(X(), 75);
  panel.SetActive(false);
  EXPECT_EQ(hider.RunningCoroutines(), 0u);
  panel.SetActive(true);
  engine.StepFrames(6);
  EXPECT_FLOAT_EQ(X(), 75);
}

// Hide switches the toggle off and then walks PostActions. The hider's own entry starts a show in
// the middle of that walk; the later entry still runs, and the hide must not start its own
// animation over the show.
TEST_F(ScreenHiderTest, PostActionEntryThatIsTheHidingPanelTurnsTheHideIntoAShow) {
  std::vector<std::string> order;
  Toggle& toggle = MakeToggle(order);
  TriggerProbe& after = MakeProbe(&order, "after");
  hider.DeactivateToggle = toggle;
  hider.PostActions = {Ref<norvane::TrigerableBase>(hider), Ref<norvane::TrigerableBase>(after)};
  SetX(40);

  hider.Hide();
  EXPECT_EQ(order, (std::vector<std::string>{"toggle off", "after"}));
  EXPECT_FLOAT_EQ(X(), 40);
  engine.Step();
  // A quarter of the way from 40 to 0 is 30; a hide towards 100 would give 55.
  EXPECT_FLOAT_EQ(X(), 30);  // towards 0, not towards ShiftTo
  engine.StepFrames(8);
  EXPECT_FLOAT_EQ(X(), 0);
  EXPECT_TRUE(Active());
}

TEST_F(ScreenHiderTest, PostActionsRunInOrderAndSkipDestroyedEntries) {
  std::vector<std::string> order;
  TriggerProbe& a = MakeProbe(&order, "a");
  TriggerProbe& gone = MakeProbe(&order, "gone");
  TriggerProbe& b = MakeProbe(&order, "b");
  hider.PostActions = {Ref<norvane::TrigerableBase>(a), Ref<norvane::TrigerableBase>(gone),
                       Ref<norvane::TrigerableBase>(b), nullptr};
  // Destroyed while still listed: the entry must read as empty at trigger time, like the null one
  // at the end of the list.
  GameObject::DestroyImmediate(&gone.gameObject());
  hider.Hide();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
}

// With no group there is no alpha to write, yet the hide must run its time and reach the
// deactivation at the end.
TEST_F(ScreenHiderTest, FadeWithoutGroupStillDeactivatesAfterHide) {
  hider.Method = HideMethod::Fade;
  hider.Group = nullptr;
  hider.Hide();
  engine.StepFrames(6);
  EXPECT_FALSE(Active());
}

}  // namespace
