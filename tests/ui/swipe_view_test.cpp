// The swipe pager with its dots and next button, at a fixed 0.05 s step:
// drags, flicks, the easing, and what follows a page change.
#include "ui/swipe_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/object_template.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/layout.hpp"
#include "tests/ui/panel_test_util.hpp"
#include "ui/dot_controller.hpp"
#include "ui/go_next_button.hpp"
#include "ui/screen_hider.hpp"

using namespace engine;
using norvane::DotController;
using norvane::GoNextButton;
using norvane::ScreenHider;
using norvane::SwipeView;

namespace {

constexpr float kStep = 0.05f;
// These are expectations only. No fixture code sets the dots' colours, so they have to match what
// DotController uses by default.
const Color kActive{1, 1, 1, 1};
const Color kInactive{0.5f, 0.5f, 0.5f, 1};

// Canvas > Panel (ScreenHider) > Strip (SwipeView, layout) > pages, and
// Panel > Dots, Panel > Button > Label.
class PagerTest : public ::testing::Test {
 protected:
  // Creates the pages and wires everything while the canvas is inactive, then activates it. Page
  // count and geometry are therefore in place when the components first activate. Call it once per
  // test.
  void Build(std::vector<float> pageWidths, float canvasScale = 1, float spacing = 20, int left = 10) {
    canvas.SetActive(false);
    canvas.transform().SetLocalScale(Vec3(canvasScale, canvasScale, 1));
    layout.spacing = spacing;
    layout.padding.left = left;
    for (std::size_t i = 0; i < pageWidths.size(); ++i) {
      GameObject& page = GameObject::CreateUI("Page" + std::to_string(i), &strip.transform());
      page.transform().SetSizeDelta({pageWidths[i], 800});
    }
    swipe.Layout = layout;
    swipe.Canvas = canvas.transform();
    dots.Controller = swipe;
    // A dot's template needs an Image, since the tests read each dot's colour through
    // DotGraphics().
    dots.DotPrototype = ObjectTemplate("Dot", [](GameObject& g) { g.AddComponent<Image>(); });
    next.controller = swipe;
    next.Hider = hider;
    next.label = label;
    for (std::size_t i = 0; i < pageWidths.size(); ++i) next.IndexLabel.push_back("caption " + std::to_string(i));
    hider.ShiftTo = Vec3(0, -2000, 0);
    hider.Curve = AnimationCurve::Linear(0, 0, 1, 1);
    hider.AnimTime = 0.5f;
    swipe.Subscribe(swipe.IndexChanged, [this](int i) { changes.push_back(i); });
    canvas.SetActive(true);
    engine.Step();  // first activation
  }
  float StripX() const { return strip.transform().AnchoredPosition().x; }
  // Resting position of a page, negative because the strip moves left as the index grows. With a
  // frame width of 420 and an offset of 220, page 2 rests at -(840 + 220) = -1060.
  float Rest(int page) const { return -(swipe.FrameWidth() * static_cast<float>(page) + swipe.CenterOffset()); }
  // 300 frames are 15 s at the default step, long enough for the easing to come within the tests'
  // tolerances.
  void Settle() { engine.StepFrames(300); }
  void GoTo(int page) {
    swipe.SetIndex(page);
    Settle();
    // Clears the record so that a test sees only the changes it causes after this point.
    changes.clear();
  }
  // A drag of dx pixels in `moves` equal movements spread over `frames` frames.
  void Drag(float dx, int frames, int moves = 4) {
    PointerEventData e;
    e.position = {500, 900};
    e.pressPosition = e.position;
    swipe.OnBeginDrag(e);
    for (int m = 0; m < moves; ++m) {
      // Spreads the frames over the movements, with any remainder going to the first ones: 8
      // frames over 4 movements are 2 each, and 6 would be 2, 2, 1, 1. Time passes before each
      // movement, so the drag's duration is frames * kStep.
      engine.StepFrames(frames / moves + (m < frames % moves ? 1 : 0));
      e.delta = {dx / static_cast<float>(moves), 0};
      e.position += e.delta;
      swipe.OnDrag(e);
    }
    swipe.OnEndDrag(e);
  }
  std::vector<Color> DotColours() const {
    std::vector<Color> out;
    for (const auto& d : dots.DotGraphics()) out.push_back(d->color);
    return out;
  }

  // The members below are built in this order, each using an object declared above it. The engine
  // has to come first.
  Engine engine{EngineConfig{kStep}};
  GameObject& canvas = GameObject::CreateUI("Canvas");
  GameObject& panel = GameObject::CreateUI("Pager", &canvas.transform());
  ScreenHider& hider = panel.AddComponent<ScreenHider>();
  GameObject& strip = GameObject::CreateUI("Strip", &panel.transform());
  HorizontalLayoutGroup& layout = strip.AddComponent<HorizontalLayoutGroup>();
  SwipeView& swipe = strip.AddComponent<SwipeView>();
  DotController& dots = GameObject::CreateUI("Dots", &panel.transform()).AddComponent<DotController>();
  GameObject& button = GameObject::CreateUI("Button", &panel.transform());
  GoNextButton& next = button.AddComponent<GoNextButton>();
  Text& label = GameObject::CreateUI("Label", &button.transform()).AddComponent<Text>();
  std::vector<int> changes;
};

TEST_F(PagerTest, GeometryComesFromTheFirstPageAndTheLayout) {
  // The second and third pages have other widths on purpose. The frame width is the first page's
  // 400 plus the spacing of 20, and the offset of 220 is the left padding of 10 plus half of 420.
  Build({400, 600, 100}, 1, 20, 10);
  EXPECT_EQ(swipe.ScreenCount(), 3);
  EXPECT_FLOAT_EQ(swipe.FrameWidth(), 420);
  EXPECT_FLOAT_EQ(swipe.CenterOffset(), 220);
  Settle();
  EXPECT_NEAR(StripX(), -220, 1e-3);
}

// One drag and the page it should end on. Four frames last 0.2 s and can be a flick, while eight
// last 0.4 s and are judged by distance alone.
struct DragCase {
  const char* name;
  int startPage;
  float dx;  // pixels; negative is to the left
  int frames;
  int page;  // after the release
};

class PagerDragTest : public PagerTest, public ::testing::WithParamInterface<DragCase> {};

// A slow drag picks the nearest page: 300 / 420 = 0.71 goes to page 1, and 100 / 420 = 0.24 stays
// on 0. Exact halves go to the even page, 0.5 to 0 and 1.5 to 2. A flick needs more than 50 pixels
// and turns one page on from where the drag got to, so a quick 300 reaches page 1 and then 2.
// Results stay within the first and last page.
TEST_P(PagerDragTest, ReleaseSelectsThePageAndTheStripEasesThere) {
  const DragCase& c = GetParam();
  Build({400, 400, 400});
  GoTo(c.startPage);
  Drag(c.dx, c.frames);
  EXPECT_EQ(swipe.Index(), c.page);
  Settle();
  EXPECT_NEAR(StripX(), Rest(c.page), 1e-2);
}

// Pages 400 wide + 20 spacing. Quick: 4 frames (0.2 s); slow: 8 (0.4 s).
INSTANTIATE_TEST_SUITE_P(
    Drags, PagerDragTest,
    ::testing::Values(DragCase{"SlowShortStaysOnFirst", 0, -100, 8, 0},
                      DragCase{"SlowLongSelectsNearest", 0, -300, 8, 1}, DragCase{"SlowSixtyIsNoFlick", 0, -60, 8, 0},
                      DragCase{"QuickShortIsNoFlick", 0, -40, 4, 0}, DragCase{"QuickFiftyIsNoFlick", 0, -50, 4, 0},
                      DragCase{"FlickLeftOnFirstTurns", 0, -60, 4, 1}, DragCase{"FlickRightOnFirstStays", 0, 60, 4, 0},
                      DragCase{"FlickLeftOnLastStays", 2, -60, 4, 2},
                      DragCase{"FlickRightOnLastTurnsBack", 2, 60, 4, 1},
                      DragCase{"FlickGoesOnFromTheDraggedPage", 0, -300, 4, 2}, DragCase{"PastTheStart", 0, 1000, 8, 0},
                      DragCase{"PastTheEnd", 2, -2000, 8, 2}, DragCase{"HalfGoesToEvenDown", 0, -210, 8, 0},
                      DragCase{"HalfGoesToEvenUp", 1, -210, 8, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PagerTest, CanvasScaleConvertsPixelsToCanvasUnits) {
  Build({400, 400, 400}, 2);
  GoTo(0);
  Drag(-300, 8);  // 150 canvas units: not yet half a page
  EXPECT_EQ(swipe.Index(), 0);
  // 600 pixels are 300 canvas units at scale 2, and 300 / 420 = 0.71 is past the half page.
  Drag(-600, 8);
  EXPECT_EQ(swipe.Index(), 1);
}

TEST_F(PagerTest, DraggingFollowsTheFingerAndSuspendsEasing) {
  Build({400, 400, 400});
  GoTo(0);
  PointerEventData e;
  swipe.OnBeginDrag(e);
  e.delta = {-500, 0};
  swipe.OnDrag(e);
  EXPECT_EQ(swipe.Index(), 1);  // s = 500: page 1.19
  EXPECT_EQ(changes, (std::vector<int>{1}));
  const float x = StripX();
  // The drag has not ended, so ten frames must leave the strip where the finger put it. If easing
  // went on, it would pull the strip towards page 1.
  engine.StepFrames(10);
  EXPECT_FLOAT_EQ(StripX(), x);
  // The scroll is now 510, page 1.21, which still rounds to 1.
  e.delta = {-10, 0};
  swipe.OnDrag(e);  // still page 1: nothing raised
  EXPECT_EQ(changes, (std::vector<int>{1}));
}

struct EaseCase {
  const char* name;
  float decaySpeed;
  float step;
};

class PagerEaseTest : public PagerTest, public ::testing::WithParamInterface<EaseCase> {};

// Going from page 0 to page 2, x may only fall and must not pass the target. SlowFrames and Huge
// make DecaySpeed * step 5 and about 16.7, where using that product directly as the blend factor
// would shoot past the target.
TEST_P(PagerEaseTest, EasingApproachesWithoutOvershooting) {
  const EaseCase& c = GetParam();
  Build({400, 400, 400});
  // Changed after Build(), so only the easing runs at the new step and the first activation still
  // uses kStep.
  engine.SetFixedStep(c.step);
  swipe.DecaySpeed = c.decaySpeed;
  GoTo(0);
  swipe.SetIndex(2);
  const float target = Rest(2);
  float previous = StripX();
  for (int i = 0; i < 200; ++i) {
    engine.Step();
    const float x = StripX();
    EXPECT_LE(x, previous + 1e-3f) << "frame " << i;
    EXPECT_GE(x, target - 1e-3f) << "frame " << i;
    previous = x;
  }
  EXPECT_NEAR(StripX(), target, 1e-2);
}

INSTANTIATE_TEST_SUITE_P(Rates, PagerEaseTest,
                         ::testing::Values(EaseCase{"Default", 10, 1.0f / 60}, EaseCase{"SlowFrames", 10, 0.5f},
                                           EaseCase{"Huge", 1000, 1.0f / 60}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PagerTest, IndexSetterIgnoresOutOfRangeAndCurrentValues) {
  Build({400, 400, 400});
  // With three pages -1, 3 and 5 are out of range, while 0 and the second 1 are already current.
  // Only the first 1 and the 2 raise a change.
  for (int v : {-1, 0, 3, 1, 1, 2, 5}) swipe.SetIndex(v);
  EXPECT_EQ(changes, (std::vector<int>{1, 2}));
  EXPECT_EQ(swipe.Index(), 2);
}

TEST_F(PagerTest, PagerWithoutPagesDeactivatesItself) {
  // Created before Build(), because the line checked below is logged during the first activation.
  paneltest::LogRecorder log;
  Build({});
  // Only the strip switches itself off. The dots still start and report a count of 0, and later
  // calls to either must do nothing.
  EXPECT_FALSE(strip.ActiveSelf());
  EXPECT_TRUE(dots.DotGraphics().empty());
  EXPECT_TRUE(log.Has("Dots starts dots with this count: 0"));
  dots.SetIndex(1);  // no dots: nothing
  swipe.SetIndex(0);
  EXPECT_TRUE(changes.empty());
}

TEST_F(PagerTest, IndexAssignmentsBeforeFirstActivationAreIgnored) {
  // Nothing has been activated and there are no pages yet. The assignment is dropped, not stored,
  // so the pager still starts on page 0 after Build().
  swipe.SetIndex(1);
  EXPECT_EQ(swipe.Index(), 0);
  Build({400, 400});
  EXPECT_EQ(swipe.Index(), 0);
}

TEST_F(PagerTest, ZeroWideFirstPageNeverGivesNaN) {
  // Width 0 and spacing 0 give a frame width of 0, so dividing a drag distance by it would not
  // give a usable page. The offset is then just the padding of 10, which is why every page rests
  // at -10.
  Build({0, 400, 400}, 1, 0, 10);
  EXPECT_FLOAT_EQ(swipe.FrameWidth(), 0);
  Drag(-300, 8);
  EXPECT_EQ(swipe.Index(), 0);  // no page positions to drag between
  Drag(-60, 4);                 // a flick still turns
  EXPECT_EQ(swipe.Index(), 1);
  Settle();
  EXPECT_FALSE(std::isnan(StripX()));
  EXPECT_NEAR(StripX(), -10, 1e-2);  // every page rests at -CenterOffset
  EXPECT_EQ(dots.CurrentDot(), 1);
}

TEST_F(PagerTest, DotsStartOnThePageCountAndFollowOnlyRealChanges) {
  paneltest::LogRecorder log;
  Build({400, 400, 400});
  EXPECT_TRUE(log.Has("Dots starts dots with this count: 3"));
  EXPECT_EQ(DotColours(), (std::vector<Color>{kActive, kInactive, kInactive}));
  EXPECT_EQ(label.text, "caption 0");

  // 500 / 420 = 1.19, so the pager lands on page 1, and the dots and the caption follow.
  Drag(-500, 8);
  EXPECT_EQ(DotColours(), (std::vector<Color>{kInactive, kActive, kInactive}));
  EXPECT_EQ(label.text, "caption 1");

  // Marked by hand: an assignment of the current page must not repaint.
  label.text = "marked";
  // A colour that the dots do not use by themselves, so any repaint would overwrite it and be
  // noticed.
  dots.DotGraphics()[0]->color = Color{0, 1, 0, 1};
  swipe.SetIndex(1);
  Drag(-20, 8);  // dropped on the same page
  EXPECT_EQ(label.text, "marked");
  EXPECT_EQ(dots.DotGraphics()[0]->color, (Color{0, 1, 0, 1}));
}

TEST_F(PagerTest, DotIndexIsClamped) {
  Build({400, 400, 400});
  // With three dots, 7 is limited to the last index, 2, and -3 below to 0.
  dots.SetIndex(7);
  EXPECT_EQ(dots.CurrentDot(), 2);
  dots.SetIndex(-3);
  EXPECT_EQ(DotColours(), (std::vector<Color>{kActive, kInactive, kInactive}));
}

TEST_F(PagerTest, NextButtonTurnsPagesAndHidesThePagerAfterTheLast) {
  Build({400, 400, 400});
  hider.ShouldDisable = false;  // only DisableObject deactivates the panel
  next.GoNext();
  next.GoNext();
  EXPECT_EQ(swipe.Index(), 2);
  EXPECT_EQ(label.text, "caption 2");
  EXPECT_TRUE(panel.ActiveSelf());
  changes.clear();

  // On the last page the button no longer moves the pager but starts the hide. The panel stays
  // active until the animation time has passed.
  next.GoNext();
  EXPECT_EQ(swipe.Index(), 2);
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(panel.ActiveSelf());
  engine.StepFrames(9);  // 0.45 s
  EXPECT_TRUE(panel.ActiveSelf());
  // Eleven frames are 0.55 s, just past the 0.5 s AnimTime, whereas the nine above stopped at 0.45
  // s.
  engine.StepFrames(2);  // AnimTime 0.5 s has passed
  EXPECT_FALSE(panel.ActiveSelf());
  // Deactivated on the way out: the timed wait resumes before the hide's last
  // end-of-frame step.
  EXPECT_LT(panel.transform().AnchoredPosition().y, -1000);
}

TEST_F(PagerTest, MissingCaptionKeepsTheLabel) {
  Build({400, 400, 400});
  // Leaves a caption for page 0 only, so turning to page 1 finds none and the label has to keep
  // its old text.
  next.IndexLabel.resize(1);
  swipe.SetIndex(1);
  EXPECT_EQ(label.text, "caption 0");
}

}  // namespace
