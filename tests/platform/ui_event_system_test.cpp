// Pointer routing: topmost target, panel groups, handler lookup up the tree,
// click versus drag, and the runner's ClickObject.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/input.hpp"
#include "platform/ui/event_system.hpp"
#include "platform/ui/selectable.hpp"
#include "tests/platform/ui_test_util.hpp"

using namespace engine;
using uitest::ClickProbe;
using uitest::MakeCanvas;
using uitest::MakePanel;
using uitest::Probe;

namespace {

// Not "Log": compiled in one unit with tests that use the engine's Log.
using EventLog = std::vector<std::string>;

// Each test gets a fresh fixture and follows one pattern: build panels on the canvas, queue
// pointer calls on Input, call engine.Step() so the event system handles them, then compare the
// log with the exact expected sequence. Nothing queued is routed before a Step. The Raycast and
// ClickObject tests need no Step, since those calls answer at once.
class EventSystemTest : public ::testing::Test {
 protected:
  // Input is reached through static calls, so its state outlives a fixture. Clearing it before and
  // after keeps a held pointer or a queued event from leaking into the next test.
  void SetUp() override { Input::Reset(); }
  void TearDown() override { Input::Reset(); }
  // Press and release get a Step each, so they are handled in different frames.
  // TapWithinOneFrameGap covers the case where both fall into one.
  void Tap(Vec2 p) {
    Input::PointerDown(p);
    engine.Step();
    // With no position passed, the pointer is released where it already is.
    Input::PointerUp();
    engine.Step();
  }
  // Declaration order matters here: the engine must exist before the event system that takes it
  // and before the canvas, and it is destroyed after them.
  Engine engine{EngineConfig{1.0 / 60}};
  EventSystem events{engine};
  GameObject& canvas = MakeCanvas();
  // Probes keep a reference to this vector, which is destroyed before the engine. They write to it
  // only from pointer handlers, never from a destructor, and new probes should keep to that.
  EventLog log;
};

TEST_F(EventSystemTest, TopmostTargetIsTheLastDrawn) {
  GameObject& back = MakePanel("back", canvas.transform(), {0, 0, 500, 500});
  GameObject& child = MakePanel("child", back.transform(), {100, 100, 100, 100});
  GameObject& front = MakePanel("front", canvas.transform(), {150, 150, 100, 100});
  EXPECT_EQ(EventSystem::Raycast({120, 120}), &child);  // child over its parent
  EXPECT_EQ(EventSystem::Raycast({160, 160}), &front);  // later sibling over the earlier subtree
  EXPECT_EQ(EventSystem::Raycast({400, 400}), &back);
  EXPECT_EQ(EventSystem::Raycast({600, 600}), nullptr);
  // The point (160, 160) lies in all three panels: back spans 0 to 500, child 100 to 200 and front
  // 150 to 250. The list runs from the last drawn to the first.
  EXPECT_EQ(EventSystem::RaycastAll({160, 160}), (std::vector<GameObject*>{&front, &child, &back}));

  // What is not hit: a graphic that is no raycast target, disabled, or inactive.
  front.GetComponent<Image>()->raycastTarget = false;
  // Each step takes away the current topmost panel, so the hit falls through to the next one in
  // the list above.
  EXPECT_EQ(EventSystem::Raycast({160, 160}), &child);
  child.GetComponent<Image>()->SetEnabled(false);
  EXPECT_EQ(EventSystem::Raycast({160, 160}), &back);
  back.SetActive(false);
  // Deactivating back takes its child along, and front is still no raycast target, so nothing is
  // left to hit.
  EXPECT_EQ(EventSystem::Raycast({160, 160}), nullptr);
}

// UI placed in the room (a label beside the TV) has world coordinates: its
// rectangle, read as screen pixels, must not catch touches.
TEST_F(EventSystemTest, UiStandingInTheRoomTakesNoTouches) {
  GameObject& below = MakePanel("below", canvas.transform(), {0, 0, 500, 500});
  // The holder is a plain object with no canvas size set, so the label has no canvas above it.
  // That is the only thing that sets it apart from a normal panel.
  GameObject& holder = GameObject::Create("LabelHolder");
  GameObject& label = MakePanel("label", holder.transform(), {0, 0, 300, 300});
  // Guards the test's meaning: the label must be missed because of where it stands, not because
  // its image takes no raycasts.
  ASSERT_TRUE(label.GetComponent<Image>()->raycastTarget);
  EXPECT_EQ(EventSystem::Raycast({100, 100}), &below);
  EXPECT_EQ(EventSystem::RaycastAll({100, 100}), (std::vector<GameObject*>{&below}));
}

TEST_F(EventSystemTest, CanvasSortingOrderDecidesBetweenCanvases) {
  // The overlay is created first and would lose to a later one if creation order decided. Its
  // sortingOrder of 10 has to win.
  GameObject& overlay = MakeCanvas({1000, 2000}, "Overlay");
  overlay.AddComponent<Canvas>().sortingOrder = 10;
  GameObject& over = MakePanel("over", overlay.transform(), {0, 0, 100, 100});
  GameObject& later = MakeCanvas({1000, 2000}, "Later");
  MakePanel("under", later.transform(), {0, 0, 100, 100});
  EXPECT_EQ(EventSystem::Raycast({50, 50}), &over);
}

TEST_F(EventSystemTest, GroupThatLetsRaycastsThroughHidesItsSubtree) {
  GameObject& back = MakePanel("back", canvas.transform(), {0, 0, 500, 500});
  GameObject& panel = MakePanel("panel", canvas.transform(), {0, 0, 300, 300});
  MakePanel("button", panel.transform(), {10, 10, 100, 100});
  CanvasGroup& g = panel.AddComponent<CanvasGroup>();
  // The flag covers the panel itself and the button inside it. Both contain (50, 50), yet the hit
  // lands on back.
  g.blocksRaycasts = false;
  EXPECT_EQ(EventSystem::Raycast({50, 50}), &back);
  // A disabled group has no effect; a group below one that ignores its parents
  // is not affected by them.
  g.SetEnabled(false);
  EXPECT_EQ(EventSystem::Raycast({50, 50})->Name(), "button");
  g.SetEnabled(true);
  GameObject& inner = panel.transform().Find("button")->gameObject();
  // The new group keeps its default blocksRaycasts, so once the parent's group is ignored the
  // button can be hit again.
  CanvasGroup& ig = inner.AddComponent<CanvasGroup>();
  ig.ignoreParentGroups = true;
  EXPECT_EQ(EventSystem::Raycast({50, 50}), &inner);
}

TEST_F(EventSystemTest, TapGoesToTheFirstHandlerUpTheTree) {
  GameObject& button = MakePanel("button", canvas.transform(), {0, 0, 200, 200});
  button.AddComponent<Probe>(log, "b1");
  button.AddComponent<Probe>(log, "b2");  // every handler on the object is called
  // The label has a graphic but no handler. The tap at (20, 20) hits it first and must climb to
  // the button.
  MakePanel("label", button.transform(), {10, 10, 50, 50});
  GameObject& other = MakePanel("other", canvas.transform(), {500, 500, 100, 100});
  other.AddComponent<ClickProbe>(log, "o");
  Tap({20, 20});
  // Events go out one kind at a time: both probes get the down before either gets the up, in the
  // order they were added.
  EXPECT_EQ(log, (EventLog{"b1.down", "b2.down", "b1.up", "b2.up", "b1.click", "b2.click"}));
  log.clear();
  Tap({550, 550});  // a click-only handler gets only the click
  EXPECT_EQ(log, (EventLog{"o.click"}));
}

TEST_F(EventSystemTest, TapWithinOneFrameGap) {
  GameObject& b = MakePanel("b", canvas.transform(), {0, 0, 200, 200});
  b.AddComponent<Probe>(log, "b");
  // Both calls are queued before the only Step. A press already released when the frame begins
  // must still give the full sequence.
  Input::PointerDown({20, 20});
  Input::PointerUp();
  engine.Step();
  EXPECT_EQ(log, (EventLog{"b.down", "b.up", "b.click"}));
}

TEST_F(EventSystemTest, ReleaseElsewhereIsNoClick) {
  GameObject& a = MakePanel("a", canvas.transform(), {0, 0, 100, 100});
  a.AddComponent<ClickProbe>(log, "a");
  MakePanel("b", canvas.transform(), {300, 300, 100, 100}).AddComponent<ClickProbe>(log, "b");
  Input::PointerDown({50, 50});
  engine.Step();
  // Released over b, 300 pixels away on each axis. A click needs press and release on the same
  // handler, so neither a nor b gets one.
  Input::PointerUp(Vec2{350, 350});
  engine.Step();
  EXPECT_TRUE(log.empty());
}

TEST_F(EventSystemTest, DragPastTheThresholdIsNoClick) {
  GameObject& area = MakePanel("area", canvas.transform(), {0, 0, 1000, 1000});
  Probe& p = area.AddComponent<Probe>(log, "a");
  Input::PointerDown({100, 100});
  engine.Step();
  Input::PointerMove({105, 100});  // below the threshold: no drag yet
  engine.Step();
  EXPECT_EQ(log, (EventLog{"a.down"}));
  Input::PointerMove({130, 100});
  Input::PointerMove({160, 110});
  engine.Step();
  Input::PointerUp();
  engine.Step();
  // The first queued move starts the drag and also counts as a drag, the second is another drag.
  // The up comes before the endDrag, and the drag has cancelled the click.
  EXPECT_EQ(log, (EventLog{"a.down", "a.beginDrag", "a.drag", "a.drag", "a.up", "a.endDrag"}));
  // Measured from the previous event at x = 105, not from the press at 100: 130 - 105 = 25. The
  // second move adds (30, 10), which gives the sum of (55, 10) below.
  EXPECT_EQ(p.lastDelta, (Vec2{25, 0}));  // the movement that crossed the threshold
  EXPECT_EQ(p.dragSum, (Vec2{55, 10}));   // drag deltas since the previous event
  EXPECT_FALSE(events.IsDragging());

  // A move of 8 pixels stays a tap while the 30 above became a drag, so the threshold lies between
  // the two.
  log.clear();
  Input::PointerDown({100, 100});
  Input::PointerMove({108, 100});
  Input::PointerUp();
  engine.Step();
  EXPECT_EQ(log, (EventLog{"a.down", "a.up", "a.click"}));  // a small wobble is still a tap
}

TEST_F(EventSystemTest, DragHandlerAboveTakesThePressFromTheButton) {
  GameObject& scroll = MakePanel("scroll", canvas.transform(), {0, 0, 1000, 1000});
  scroll.AddComponent<Probe>(log, "s");
  GameObject& button = MakePanel("button", scroll.transform(), {0, 0, 200, 200});
  button.AddComponent<ClickProbe>(log, "btn");
  // Handles only the up. A full Probe here would also take the down and the drag, and scroll above
  // would get neither.
  struct UpProbe : Component, IPointerUpHandler {
    explicit UpProbe(EventLog& l) : log(l) {}
    void OnPointerUp(PointerEventData&) override { log.push_back("btn.up"); }
    EventLog& log;
  };
  button.AddComponent<UpProbe>(log);
  Input::PointerDown({50, 50});
  Input::PointerMove({150, 50});
  Input::PointerUp();
  engine.Step();
  // The button has no down handler, so the down climbs to scroll. When the drag starts the button
  // gets its up at once, so it isn't left pressed, and the real release brings only the endDrag,
  // with no click.
  EXPECT_EQ(log, (EventLog{"s.down", "btn.up", "s.beginDrag", "s.drag", "s.endDrag"}));
}

TEST_F(EventSystemTest, ButtonAndToggleAnswerRoutedTaps) {
  GameObject& bo = MakePanel("button", canvas.transform(), {0, 0, 100, 100});
  Button& b = bo.AddComponent<Button>();
  int clicks = 0;
  b.Subscribe(b.onClick, [&] { ++clicks; });
  GameObject& to = MakePanel("toggle", canvas.transform(), {200, 0, 100, 100});
  Toggle& t = to.AddComponent<Toggle>();
  Tap({50, 50});
  Tap({250, 50});
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(t.IsOn());
  b.SetInteractable(false);
  Tap({50, 50});
  EXPECT_EQ(clicks, 1);
}

// One row of the table below. prepare is a plain function pointer, so its lambdas can't capture
// anything and must work through the two objects passed in.
struct ClickCase {
  const char* what;
  void (*prepare)(GameObject& button, GameObject& panel);
  bool expectClick;
};

class ClickObjectCases : public EventSystemTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ClickObjectCases, ClickObjectRespectsActiveAndInteractable) {
  GameObject& panel = MakePanel("panel", canvas.transform(), {0, 0, 500, 500});
  GameObject& bo = MakePanel("button", panel.transform(), {0, 0, 100, 100});
  Button& b = bo.AddComponent<Button>();
  // The probe knows nothing of interactability, so it shows whether the click was sent at all,
  // apart from what Button does with it.
  bo.AddComponent<ClickProbe>(log, "probe");
  int clicks = 0;
  b.Subscribe(b.onClick, [&] { ++clicks; });
  // Something drawn over the button does not matter to ClickObject.
  MakePanel("cover", canvas.transform(), {0, 0, 1000, 1000});
  // Runs last, so each case changes a finished tree.
  GetParam().prepare(bo, panel);
  bool sent = EventSystem::ClickObject(bo);
  EXPECT_EQ(sent, GetParam().expectClick);
  EXPECT_EQ(clicks, GetParam().expectClick ? 1 : 0);
  // A refused click must reach no handler on the object, the probe included.
  EXPECT_EQ(log, GetParam().expectClick ? EventLog{"probe.click"} : EventLog{});
}

// The parent and group cases change the panel, not the button, so they check that ClickObject
// looks at the ancestors too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClickObjectCases,
    ::testing::Values(
        ClickCase{"plain", [](GameObject&, GameObject&) {}, true},
        ClickCase{"inactive", [](GameObject& b, GameObject&) { b.SetActive(false); }, false},
        ClickCase{"parent inactive", [](GameObject&, GameObject& p) { p.SetActive(false); }, false},
        ClickCase{"not interactable",
                  [](GameObject& b, GameObject&) { b.GetComponent<Button>()->SetInteractable(false); }, false},
        ClickCase{"group not interactable",
                  [](GameObject&, GameObject& p) { p.AddComponent<CanvasGroup>().interactable = false; }, false},
        ClickCase{"group lets raycasts through",
                  [](GameObject&, GameObject& p) { p.AddComponent<CanvasGroup>().blocksRaycasts = false; }, false}),
    [](const ::testing::TestParamInfo<ClickCase>& i) {
      // Test names may hold only letters, digits and underscores, so "parent inactive" becomes
      // "parent_inactive". Names must also stay unique within the suite.
      std::string n = i.param.what;
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

TEST_F(EventSystemTest, ClickObjectOnALabelReachesTheButtonAbove) {
  GameObject& bo = MakePanel("button", canvas.transform(), {0, 0, 100, 100});
  Toggle& t = bo.AddComponent<Toggle>();
  GameObject& label = MakePanel("label", bo.transform(), {0, 0, 50, 20});
  // Returns true although the label itself handles nothing: the click was taken by the toggle on
  // its parent.
  EXPECT_TRUE(EventSystem::ClickObject(label));
  EXPECT_TRUE(t.IsOn());
}

TEST_F(EventSystemTest, HandlerDestroyingItsObjectMidPress) {
  GameObject& a = MakePanel("a", canvas.transform(), {0, 0, 100, 100});
  a.AddComponent<Probe>(log, "a");
  Input::PointerDown({50, 50});
  engine.Step();
  // The press is still held here. The event system must forget the object, and the reference `a`
  // may not be used after this line.
  GameObject::DestroyImmediate(&a);
  // About 57 pixels from the press, far enough to start a drag, so a stale target would show up as
  // drag, up or click entries.
  Input::PointerMove({90, 90});
  Input::PointerUp();
  engine.Step();
  EXPECT_EQ(log, (EventLog{"a.down"}));
}

}  // namespace
