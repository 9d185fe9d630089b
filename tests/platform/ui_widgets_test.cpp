// Slider clamping, scroll position, horizontal layout, canvas scaling, text
// link tags.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/screen.hpp"
#include "platform/ui/canvas_scaler.hpp"
#include "platform/ui/layout.hpp"
#include "platform/ui/scroll_rect.hpp"
#include "platform/ui/selectable.hpp"
#include "tests/platform/ui_test_util.hpp"

using namespace engine;
using uitest::MakeCanvas;
using uitest::MakePanel;

namespace {

// Members are built in declaration order, so the engine exists before MakeCanvas() makes the
// canvas object. gtest builds a new fixture for each test, so each one starts with its own engine,
// stepping 1/60 s, and its own canvas.
class WidgetTest : public ::testing::Test {
 protected:
  Engine engine{EngineConfig{1.0 / 60}};
  GameObject& canvas = MakeCanvas();
};

// ---- Slider -----------------------------------------------------------------

struct SliderCase {
  // Becomes the end of the test's name, so gtest needs it unique within the suite and free of
  // spaces or punctuation.
  const char* name;
  float min, max;
  bool whole;
  float set;
  float expect;
};

class SliderClamp : public WidgetTest, public ::testing::WithParamInterface<SliderCase> {};

// The range and rounding are set before anyone listens, so only reports caused by SetValue are
// collected. Both calls pass the same value, and the second must stay silent even when the first
// was clamped: 3 in a range of 0 to 1 becomes 1, and asking for 3 again leaves it at 1.
TEST_P(SliderClamp, ValueIsClampedAndReportedOnce) {
  const SliderCase& p = GetParam();
  Slider& s = GameObject::CreateUI("s", &canvas.transform()).AddComponent<Slider>();
  s.wholeNumbers = p.whole;
  // Max goes first so that in the 10 to 20 case the max is already 20 when the min rises to 10.
  s.SetMaxValue(p.max);
  s.SetMinValue(p.min);
  std::vector<float> got;
  s.Subscribe(s.onValueChanged, [&](float v) { got.push_back(v); });
  float before = s.Value();
  s.SetValue(p.set);
  s.SetValue(p.set);  // same value again: no second report
  EXPECT_FLOAT_EQ(s.Value(), p.expect);
  // A report is due only if the value really moved. When the slider already stands at the expected
  // value, as it does if it rests at 0 and -2 is clamped to 0, the list must stay empty.
  EXPECT_EQ(got, before == p.expect ? std::vector<float>{} : std::vector<float>{p.expect});
}

// NaN needs its own case because every ordered comparison with it is false, so a clamp made of
// plain comparisons can let it through.
INSTANTIATE_TEST_SUITE_P(Cases, SliderClamp,
                         ::testing::Values(SliderCase{"InRange", 0, 1, false, 0.25f, 0.25f},
                                           SliderCase{"AboveMax", 0, 1, false, 3, 1},
                                           SliderCase{"BelowMin", 0, 1, false, -2, 0},
                                           SliderCase{"BelowRaisedMin", 10, 20, false, 5, 10},
                                           SliderCase{"WholeNumbersRound", 0, 10, true, 3.6f, 4},
                                           SliderCase{"NotANumberGoesToMin", 0, 1, false, NAN, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Narrowing the range is itself a change of value: 8 no longer fits under a max of 5, so the
// slider drops to 5 and tells its listeners once, without any SetValue call.
TEST_F(WidgetTest, SliderReclampsWhenTheRangeShrinks) {
  Slider& s = GameObject::CreateUI("s", &canvas.transform()).AddComponent<Slider>();
  s.SetMaxValue(10);
  s.SetValue(8);
  std::vector<float> got;
  s.Subscribe(s.onValueChanged, [&](float v) { got.push_back(v); });
  s.SetMaxValue(5);
  EXPECT_FLOAT_EQ(s.Value(), 5);
  // The value now equals the max, so it sits at the far end of the range.
  EXPECT_FLOAT_EQ(s.NormalizedValue(), 1);
  EXPECT_EQ(got, (std::vector<float>{5}));
}

// ---- ScrollRect -------------------------------------------------------------

class ScrollTest : public WidgetTest {
 protected:
  // The view is 400 wide and the content 1000, which leaves 600 units of horizontal travel; the
  // tests below rest on that figure. Both are 300 high, so there is no vertical travel.
  void SetUp() override {
    view = &MakePanel("view", canvas.transform(), {100, 100, 400, 300});
    content = &MakePanel("content", view->transform(), {0, 0, 1000, 300});
    scroll = &view->AddComponent<ScrollRect>();
    scroll->content = &content->transform();
  }
  GameObject* view = nullptr;
  GameObject* content = nullptr;
  ScrollRect* scroll = nullptr;
};

// The normalized position is how far the content has moved left, divided by the travel of 600: at
// x = -150 it is 150 / 600 = 0.25, and at -600 the right edges meet and it is 1.
TEST_F(ScrollTest, HorizontalPositionFollowsTheContent) {
  struct Case {
    float contentX;
    float expect;
  };
  for (Case c : {Case{0, 0}, Case{-300, 0.5f}, Case{-600, 1}, Case{-150, 0.25f}}) {
    content->transform().SetAnchoredPosition({c.contentX, 0});
    EXPECT_NEAR(scroll->HorizontalNormalizedPosition(), c.expect, 1e-5) << c.contentX;
  }
}

// The setter is the inverse of the getter: 0.5 puts the content at -0.5 * 600 = -300. A request of
// 7 is cut to 1, which is -600.
TEST_F(ScrollTest, SettingThePositionMovesTheContentAndReports) {
  std::vector<float> got;
  scroll->Subscribe(scroll->onValueChanged, [&](Vec2 v) { got.push_back(v.x); });
  scroll->SetHorizontalNormalizedPosition(0.5f);
  EXPECT_NEAR(content->transform().AnchoredPosition().x, -300, 1e-3);
  scroll->SetHorizontalNormalizedPosition(7);  // clamped
  EXPECT_NEAR(content->transform().AnchoredPosition().x, -600, 1e-3);
  EXPECT_NEAR(scroll->HorizontalNormalizedPosition(), 1, 1e-5);
  scroll->SetHorizontalNormalizedPosition(1);
  // Listeners get the clamped 1, not the 7 asked for, and setting 1 again adds no third entry.
  EXPECT_EQ(got, (std::vector<float>{0.5f, 1}));
}

// The travel is measured in canvas units, not screen pixels. At a scale of 2.5 the 600 units cover
// 1500 pixels, yet 0.5 must still mean -300; mixing the two units would put the content elsewhere.
TEST_F(ScrollTest, PositionIsTheSameUnderAScaledCanvas) {
  canvas.transform().SetCanvasScale(2.5f);
  scroll->SetHorizontalNormalizedPosition(0.5f);
  EXPECT_NEAR(content->transform().AnchoredPosition().x, -300, 1e-3);
  EXPECT_NEAR(scroll->HorizontalNormalizedPosition(), 0.5f, 1e-5);
}

// Content of 300 in a view of 400 would give a travel of -100. Dividing by that would turn the
// direction round, so the content must stay at exactly 0 and the position must read 0.
TEST_F(ScrollTest, NarrowContentDoesNotScroll) {
  content->transform().SetSizeDelta({300, 300});
  scroll->SetHorizontalNormalizedPosition(0.7f);
  EXPECT_EQ(content->transform().AnchoredPosition().x, 0);
  EXPECT_EQ(scroll->HorizontalNormalizedPosition(), 0);
}

// Deltas add up from one OnDrag to the next, and the content is held within its travel: -100 and
// then -5000 would reach -5100, but it stops at -600, position 1.
TEST_F(ScrollTest, DragMovesTheContentWithinItsBounds) {
  PointerEventData e;
  scroll->OnBeginDrag(e);
  e.delta = {-100, 40};
  scroll->OnDrag(e);
  EXPECT_NEAR(content->transform().AnchoredPosition().x, -100, 1e-3);
  EXPECT_EQ(content->transform().AnchoredPosition().y, 0);  // no vertical room
  e.delta = {-5000, 0};
  scroll->OnDrag(e);
  EXPECT_NEAR(scroll->HorizontalNormalizedPosition(), 1, 1e-5);
}

// ---- HorizontalLayoutGroup -------------------------------------------------

TEST_F(WidgetTest, LayoutPlacesActiveChildrenLeftToRight) {
  GameObject& strip = MakePanel("strip", canvas.transform(), {0, 0, 2000, 500}, false);
  HorizontalLayoutGroup& layout = strip.AddComponent<HorizontalLayoutGroup>();
  // Children start 30 in from the left and 10 below the strip's top edge, with 20 between
  // neighbours.
  layout.spacing = 20;
  layout.padding.left = 30;
  layout.padding.top = 10;
  GameObject& a = MakePanel("a", strip.transform(), {0, 0, 100, 50});
  // Far wider than the others, so if an inactive child took up room, or even an extra gap, b and c
  // would land visibly wrong.
  GameObject& hidden = MakePanel("hidden", strip.transform(), {0, 0, 999, 50});
  GameObject& b = MakePanel("b", strip.transform(), {0, 0, 200, 80});
  b.transform().SetPivot({0.5f, 0.5f});  // the pivot does not move the edges
  hidden.SetActive(false);
  GameObject& c = MakePanel("c", strip.transform(), {0, 0, 50, 50});
  // Called directly, so the placement is checked without running a frame.
  layout.SetLayout();
  // Screen y grows upwards and children hang from the top: the strip is 500 high, less 10 of
  // padding gives a top edge of 490, so a has its lower edge at 490 - 50 = 440 and the taller b at
  // 490 - 80 = 410. Along x, b starts at 30 + 100 + 20 = 150 and c at 150 + 200 + 20 = 370.
  EXPECT_EQ(a.transform().ScreenRect(), (Rect{30, 440, 100, 50}));
  EXPECT_EQ(b.transform().ScreenRect(), (Rect{150, 410, 200, 80}));
  EXPECT_EQ(c.transform().ScreenRect(), (Rect{370, 440, 50, 50}));
  // Two gaps for three visible children, 420 in all; the hidden one adds neither width nor a gap.
  EXPECT_FLOAT_EQ(layout.PreferredWidth(), 30 + 100 + 20 + 200 + 20 + 50);
}

// No SetLayout call here: the frame step must lay the strip out by itself, first pulling a from
// 300 back to 0, then noticing that b was added.
TEST_F(WidgetTest, LayoutFollowsAddedChildrenAndCanFitItsWidth) {
  GameObject& strip = MakePanel("strip", canvas.transform(), {0, 0, 10, 100}, false);
  HorizontalLayoutGroup& layout = strip.AddComponent<HorizontalLayoutGroup>();
  layout.fitWidth = true;
  layout.padding.right = 5;
  GameObject& a = MakePanel("a", strip.transform(), {300, 0, 100, 100});
  engine.Step();
  EXPECT_EQ(a.transform().ScreenRect().x, 0);
  MakePanel("b", strip.transform(), {0, 0, 100, 100});
  engine.Step();
  // 100 + 100 + 5 of right padding. The strip began only 10 wide, so the width comes from its
  // children.
  EXPECT_FLOAT_EQ(strip.transform().RectSize().x, 205);
}

// Layout runs only when something it reads changed; each kind of change is
// picked up by the next frame, and idle frames write nothing.
struct RelayoutCase {
  const char* name;
  // A plain function pointer, so the case lambdas can capture nothing and get the objects they
  // change as arguments.
  void (*change)(GameObject& strip, HorizontalLayoutGroup& layout, GameObject& a, GameObject& b);
  float bX;      // b's left edge after the next frame
  float stripW;  // the strip's fitted width
};

class Relayout : public WidgetTest, public ::testing::WithParamInterface<RelayoutCase> {};

// Each case starts from the same settled strip, with a 100 wide and b 50 wide, so b begins at 100
// and the fitted width is 150. The change is then made between frames, and a single step must be
// enough to show it.
TEST_P(Relayout, NextFrameFollowsTheChangeAndIdleFramesTouchNothing) {
  GameObject& strip = MakePanel("strip", canvas.transform(), {0, 0, 10, 100}, false);
  HorizontalLayoutGroup& layout = strip.AddComponent<HorizontalLayoutGroup>();
  layout.fitWidth = true;
  layout.childAlignment = VerticalAlignment::Bottom;
  GameObject& a = MakePanel("a", strip.transform(), {0, 0, 100, 40});
  GameObject& b = MakePanel("b", strip.transform(), {0, 0, 50, 40});
  engine.Step();
  ASSERT_EQ(b.transform().ScreenRect().x, 100);
  // Read after the first step, when the layout has written its children's positions. If those
  // writes made the next frame lay out again, the version would keep climbing through the two idle
  // steps.
  const std::uint64_t settled = strip.transform().ChildLayoutVersion();
  engine.Step();
  engine.Step();
  EXPECT_EQ(strip.transform().ChildLayoutVersion(), settled) << "an idle frame laid out again";

  // One case destroys a, so nothing after this call may touch it; only b and the strip are read.
  GetParam().change(strip, layout, a, b);
  engine.Step();
  EXPECT_FLOAT_EQ(b.transform().ScreenRect().x, GetParam().bX);
  EXPECT_FLOAT_EQ(strip.transform().RectSize().x, GetParam().stripW);
}

// The expected numbers follow from a = 100 and b = 50: resizing a to 300 gives 300 and 350, hiding
// or destroying it gives 0 and 50, spacing of 7 gives 107 and 157, and left padding of 11 gives
// 111 and 161.
INSTANTIATE_TEST_SUITE_P(
    Changes, Relayout,
    ::testing::Values(
        RelayoutCase{"ChildResized",
                     [](GameObject&, HorizontalLayoutGroup&, GameObject& a, GameObject&) {
                       a.transform().SetSizeDelta({300, 40});
                     },
                     300, 350},
        RelayoutCase{"ChildHidden",
                     [](GameObject&, HorizontalLayoutGroup&, GameObject& a, GameObject&) { a.SetActive(false); }, 0,
                     50},
        RelayoutCase{"ChildAddedInFront",
                     [](GameObject& strip, HorizontalLayoutGroup&, GameObject&, GameObject&) {
                       GameObject& c = MakePanel("c", strip.transform(), {0, 0, 20, 40});
                       // A new child goes last, where it would leave b at 100. Moved to the front,
                       // its 20 pushes b to 20 + 100 = 120, so this also checks that sibling order
                       // is followed.
                       c.transform().SetSiblingIndex(0);
                     },
                     120, 170},
        RelayoutCase{
            "ChildDestroyed",
            [](GameObject&, HorizontalLayoutGroup&, GameObject& a, GameObject&) { GameObject::DestroyImmediate(&a); },
            0, 50},
        RelayoutCase{"ChildMovedByHand",
                     [](GameObject&, HorizontalLayoutGroup&, GameObject&, GameObject& b) {
                       // The layout owns its children's positions: a move by hand is undone on the
                       // next frame and b returns to 100.
                       b.transform().SetAnchoredPosition({999, 999});
                     },
                     100, 150},
        RelayoutCase{"SpacingChanged",
                     [](GameObject&, HorizontalLayoutGroup& l, GameObject&, GameObject&) { l.spacing = 7; }, 107, 157},
        RelayoutCase{"PaddingChanged",
                     [](GameObject&, HorizontalLayoutGroup& l, GameObject&, GameObject&) { l.padding.left = 11; }, 111,
                     161}),
    [](const auto& info) { return std::string(info.param.name); });

// Here no child changes, only the strip's own height, which bottom alignment depends on.
TEST_F(WidgetTest, LayoutFollowsItsOwnHeightForBottomAlignment) {
  GameObject& strip = MakePanel("strip", canvas.transform(), {0, 0, 500, 100}, false);
  HorizontalLayoutGroup& layout = strip.AddComponent<HorizontalLayoutGroup>();
  layout.childAlignment = VerticalAlignment::Bottom;
  GameObject& a = MakePanel("a", strip.transform(), {0, 0, 100, 40});
  engine.Step();
  ASSERT_FLOAT_EQ(a.transform().ScreenRect().y, 0);
  // The strip grows upwards; children hang from its top edge, so only a new
  // layout keeps the child on the lower edge.
  strip.transform().SetSizeDelta({500, 300});
  // In the 100 high strip the child's top edge hangs 60 below the strip's top. Kept at that offset
  // in a 300 high strip, its lower edge would be at 300 - 60 - 40 = 200 instead of 0.
  engine.Step();
  EXPECT_FLOAT_EQ(a.transform().ScreenRect().y, 0);
}

// ---- CanvasScaler -----------------------------------------------------------

struct ScalerCase {
  const char* name;
  int w, h;
  // 0 follows the width ratio alone, 1 the height ratio alone, and values between blend the two.
  float match;
  float expect;
};

class CanvasScale : public WidgetTest, public ::testing::WithParamInterface<ScalerCase> {};

// The factor and the canvas size must agree: canvas units times the factor give back the screen's
// pixels. At 540 x 960 the factor is 0.5 and the canvas stays 1080 x 1920 units; at 2160 x 1920
// matching height it is 1 and the canvas widens to 2160.
TEST_P(CanvasScale, FactorAndCanvasSize) {
  const ScalerCase& p = GetParam();
  Screen::SetSize(p.w, p.h);
  GameObject& root = GameObject::CreateUI("scaled");
  CanvasScaler& cs = root.AddComponent<CanvasScaler>();
  cs.referenceResolution = {1080, 1920};
  cs.matchWidthOrHeight = p.match;
  cs.Apply();
  EXPECT_NEAR(cs.AppliedScaleFactor(), p.expect, 1e-4);
  Vec2 size = root.transform().CanvasSize();
  EXPECT_NEAR(size.x * p.expect, p.w, 1e-2);
  EXPECT_NEAR(size.y * p.expect, p.h, 1e-2);
  EXPECT_NEAR(root.transform().LocalScale().x, p.expect, 1e-4);
  // The canvas covers the screen.
  Rect r = root.transform().ScreenRect();
  EXPECT_NEAR(r.width, p.w, 1e-2);
  EXPECT_NEAR(r.height, p.h, 1e-2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasScale,
    ::testing::Values(ScalerCase{"ReferenceSize", 1080, 1920, 0.5f, 1}, ScalerCase{"HalfSize", 540, 960, 0, 0.5f},
                      ScalerCase{"TwiceAsWideMatchingWidth", 2160, 1920, 0, 2},
                      ScalerCase{"TwiceAsWideMatchingHeight", 2160, 1920, 1, 1},
                      // Twice as wide, half as tall: the log average is 1.
                      ScalerCase{"WideAndShortHalfway", 2160, 960, 0.5f, 1},
                      ScalerCase{"LargerPhoneHalfway", 1440, 3200, 0.5f, std::sqrt((1440.f / 1080) * (3200.f / 1920))},
                      ScalerCase{"LargerPhoneQuarterToHeight", 1440, 3200, 0.25f,
                                 std::pow(1440.f / 1080, 0.75f) * std::pow(3200.f / 1920, 0.25f)}),
    [](const auto& info) { return std::string(info.param.name); });

// Apply is not called: the scaler has to notice the new screen size during the step. Both sides
// double, so the factor is 2 whatever the match setting is.
TEST_F(WidgetTest, ScalerFollowsAScreenChangeNextFrame) {
  Screen::SetSize(1080, 1920);
  GameObject& root = GameObject::CreateUI("scaled");
  CanvasScaler& cs = root.AddComponent<CanvasScaler>();
  cs.referenceResolution = {1080, 1920};
  engine.Step();
  Screen::SetSize(2160, 3840);
  engine.Step();
  EXPECT_NEAR(cs.AppliedScaleFactor(), 2, 1e-5);
}

// ---- Text ------------------------------------------------------------------

TEST(TextTags, LinkIdsAndPlainText) {
  // The three links cover double quotes, single quotes and no quotes, and one tag is in capitals.
  std::string t = "See <link=\"https://a.example/x?y=1\">here</link> or <LINK='b'>b</link>, <link=c>c</link>";
  EXPECT_EQ(Text::LinkIds(t), (std::vector<std::string>{"https://a.example/x?y=1", "b", "c"}));
  EXPECT_EQ(Text::StripTags(t), "See here or b, c");
  // Only real tags go: the size tags vanish, but the stretch from "<b" to "2>" is ordinary text
  // with angle brackets and must survive, as must the line break and the inch marks.
  EXPECT_EQ(Text::StripTags("Vista\n<size=65%>43\"/55\"</size> a<b & 2>1"), "Vista\n43\"/55\" a<b & 2>1");
  EXPECT_TRUE(Text::LinkIds("no links <size=50%>x</size>").empty());
  // A tag that is never closed yields no id rather than a partial one.
  EXPECT_TRUE(Text::LinkIds("broken <link=\"x").empty());
}

// ---- InputField -------------------------------------------------------------

TEST_F(WidgetTest, InputFieldReportsChangesAndEndOfEdit) {
  InputField& f = GameObject::CreateUI("f", &canvas.transform()).AddComponent<InputField>();
  std::vector<std::string> log;
  f.Subscribe(f.onValueChanged, [&](const std::string& s) { log.push_back("changed:" + s); });
  f.Subscribe(f.onEndEdit, [&](const std::string& s) { log.push_back("end:" + s); });
  EXPECT_TRUE(f.Type("lum"));
  EXPECT_TRUE(f.Type("lum"));
  // A field that is not interactable refuses the input: Type returns false and neither listener
  // hears of it.
  f.SetInteractable(false);
  EXPECT_FALSE(f.Type("x"));
  EXPECT_EQ(log, (std::vector<std::string>{"changed:lum", "end:lum", "end:lum"}));
  f.SetInteractable(true);
  // The limit counts bytes, not letters. The text below needs 4 bytes; cutting at 3 would split
  // the second letter and leave invalid UTF-8, so only the first 2 bytes are kept.
  f.characterLimit = 3;
  f.SetText("\xD0\x9B\xD0\xA3");  // two 2-byte letters: the second does not fit whole
  EXPECT_EQ(f.Text(), "\xD0\x9B");
}

// AlphaPath keeps a running alpha while a walk goes down and up the tree, and EffectiveAlpha works
// out the same value for one object. They are compared with EXPECT_EQ, bit for bit, so both must
// multiply in the same order; products written out by hand are only compared approximately.
TEST(CanvasGroupTest, AnAlphaPathDownATreeGivesEveryObjectsEffectiveAlpha) {
  // Nested groups with alphas whose products round differently in another
  // order, two groups on one object, a disabled one, and one that ignores
  // the groups above it.
  Engine engine;
  GameObject& root = GameObject::CreateUI("root");
  root.AddComponent<CanvasGroup>().alpha = 0.7f;
  GameObject& a = GameObject::CreateUI("a", &root.transform());
  a.AddComponent<CanvasGroup>().alpha = 0.9f;
  a.AddComponent<CanvasGroup>().alpha = 0.3f;
  GameObject& b = GameObject::CreateUI("b", &a.transform());
  CanvasGroup& off = b.AddComponent<CanvasGroup>();
  off.alpha = 0.1f;
  // Being disabled must switch this off as well: otherwise b would drop the groups above it.
  off.ignoreParentGroups = true;
  off.SetEnabled(false);
  GameObject& c = GameObject::CreateUI("c", &b.transform());
  c.AddComponent<CanvasGroup>().alpha = 0.55f;
  CanvasGroup& alone = c.AddComponent<CanvasGroup>();
  alone.alpha = 0.6f;
  alone.ignoreParentGroups = true;
  GameObject& d = GameObject::CreateUI("d", &c.transform());
  d.AddComponent<CanvasGroup>().alpha = 0.35f;
  GameObject& e = GameObject::CreateUI("e", &a.transform());

  // The path starts at a with the groups above it already counted: 0.7 * 0.9 * 0.3 = 0.189.
  CanvasGroup::AlphaPath path(a);
  EXPECT_EQ(path.Alpha(), CanvasGroup::EffectiveAlpha(a));
  path.Enter(b);
  EXPECT_EQ(path.Alpha(), CanvasGroup::EffectiveAlpha(b)) << "a disabled group counts for nothing";
  path.Enter(c);
  // Ignoring the parents cuts off the objects above c, not the other group on c itself, so both of
  // its alphas count: 0.33.
  EXPECT_FLOAT_EQ(path.Alpha(), 0.55f * 0.6f) << "the groups above are ignored";
  EXPECT_EQ(path.Alpha(), CanvasGroup::EffectiveAlpha(c));
  path.Enter(d);
  EXPECT_EQ(path.Alpha(), CanvasGroup::EffectiveAlpha(d));
  // Each Leave undoes one Enter, here d, c and b, which brings the path back to a. Without all
  // three, e would be entered as if it lay below one of them.
  path.Leave();
  path.Leave();
  path.Leave();
  path.Enter(e);
  // e has no group of its own, so it shows a's 0.189 again; the reset made at c must not linger
  // after leaving it.
  EXPECT_EQ(path.Alpha(), CanvasGroup::EffectiveAlpha(e));
  EXPECT_FLOAT_EQ(path.Alpha(), 0.7f * 0.9f * 0.3f);
}

}  // namespace
