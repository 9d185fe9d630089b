// Toggle look switcher, the catalogue tiles' one-of-many group, the hint
// switch and the child operations on transforms.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/selectable.hpp"
#include "ui/clever_toggle.hpp"
#include "ui/custom_toggle_group.hpp"
#include "ui/find_tv_tip.hpp"
#include "ui/sale_point_switch.hpp"
#include "ui/transform_extentions.hpp"

using namespace engine;
using norvane::CleverToggle;
using norvane::CustomToggleGroup;
using norvane::TransformExtentions;

namespace {

// Scene objects are built under an inactive root, configured, then the root
// is activated, as a scene load delivers creation callbacks after building.
class SceneTest : public ::testing::Test {
 protected:
  // Base constructors finish before a derived fixture's members are initialised, so whatever those
  // members make through Make already lands under an inactive root, and tests can still set fields
  // before Activate.
  SceneTest() { root.SetActive(false); }
  // With no parent given, the object goes under root, so it stays inactive until Activate is
  // called.
  GameObject& Make(const std::string& name, GameObject* parent = nullptr) {
    return GameObject::CreateUI(name, parent ? &parent->transform() : &root.transform());
  }
  void Activate() { root.SetActive(true); }

  // Must stay declared ahead of root: members are initialised in declaration order, and root is
  // created with the engine already in place.
  Engine engine{EngineConfig{0.25}};
  GameObject& root = GameObject::CreateUI("Root");
};

// ---- CleverToggle -----------------------------------------------------------

class CleverToggleTest : public SceneTest {
 protected:
  // imageA is in both lists and imageB only in Images, so sprite checks read both while colour
  // checks read imageA alone.
  CleverToggleTest() {
    clever.Toggle = toggle;
    clever.Images = {Ref<Image>(imageA), Ref<Image>(imageB)};
    clever.Graphics = {Ref<Graphic>(imageA)};
    clever.ActiveSprite = Sprite{"on"};
    clever.PassiveSprite = Sprite{"off"};
    clever.ActiveColor = Color{1, 0, 0, 1};
    clever.PassiveColor = Color{0, 0, 1, 1};
  }
  std::vector<std::string> Sprites() const { return {imageA.sprite.name, imageB.sprite.name}; }
  using Names = std::vector<std::string>;

  // go comes first because each member below is initialised from it; moving it down would use the
  // reference before it is bound.
  GameObject& go = Make("Tile");
  Toggle& toggle = go.AddComponent<Toggle>();
  CleverToggle& clever = go.AddComponent<CleverToggle>();
  Image& imageA = Make("A", &go).AddComponent<Image>();
  Image& imageB = Make("B", &go).AddComponent<Image>();
};

TEST_F(CleverToggleTest, TakesTheLookOfTheToggleAtCreationAndOnEveryChange) {
  // Set silently and before activation, so no change event is involved and the first "on" can come
  // only from the look taken at creation.
  toggle.SetIsOnWithoutNotify(true);
  Activate();
  EXPECT_EQ(Sprites(), (Names{"on", "on"}));
  toggle.SetIsOn(false);
  EXPECT_EQ(Sprites(), (Names{"off", "off"}));
  toggle.SetIsOn(true);
  EXPECT_EQ(Sprites(), (Names{"on", "on"}));
}

TEST_F(CleverToggleTest, ColoursOnlyWhenAsked) {
  Activate();
  toggle.SetIsOn(true);
  // The switch to on has swapped the sprites, yet the colour is still white; it changes only when
  // SetColor is called, which picks by the toggle's state at that moment.
  EXPECT_EQ(imageA.color, (Color{1, 1, 1, 1}));
  clever.SetColor();
  EXPECT_EQ(imageA.color, clever.ActiveColor);
  toggle.SetIsOn(false);
  clever.SetColor();
  EXPECT_EQ(imageA.color, clever.PassiveColor);
}

TEST_F(CleverToggleTest, SalePointSwitchRefreshesOnlyWhileEnabled) {
  Activate();
  // The toggle is now on while the sprites still say "off". That mismatch is what makes a refresh,
  // or the lack of one, visible below.
  toggle.SetIsOnWithoutNotify(true);  // changed behind its back
  clever.SetEnabled(false);
  norvane::SalePointSwitchEvent().Raise();
  EXPECT_EQ(Sprites(), (Names{"off", "off"}));
  clever.SetEnabled(true);
  norvane::SalePointSwitchEvent().Raise();
  EXPECT_EQ(Sprites(), (Names{"on", "on"}));
  // Leaving the scene ends the subscription.
  GameObject::DestroyImmediate(&go);
  // Destroying go took the toggle, the switcher and both child images with it, so those references
  // dangle and nothing may be read through them. The check is that the raise completes.
  norvane::SalePointSwitchEvent().Raise();
}

TEST_F(CleverToggleTest, EmptyListsDoNothing) {
  clever.Images.clear();
  clever.Graphics.clear();
  Activate();
  toggle.SetIsOn(true);
  clever.SetColor();
  // Sprites left at their default have empty names, so two empty strings mean that neither
  // creation nor the change assigned anything.
  EXPECT_EQ(Sprites(), (Names{"", ""}));
  EXPECT_EQ(imageA.color, (Color{1, 1, 1, 1}));
}

// ---- CustomToggleGroup ----------------------------------------------------------

class CustomToggleGroupTest : public SceneTest {
 protected:
  CustomToggleGroupTest() {
    group.diagSelector = diag;
    group.tvAttention = attention;
    group.arSearch = arSearch;
    group.buyBtn = buy;
    // The group hides only the search and buy objects at creation, so diag is hidden by hand; left
    // active, it would make Untouched false from the start.
    diag.SetActive(false);
    Activate();
  }
  Toggle& MakeTile(const std::string& name, bool on = false) {
    Toggle& t = Make(name).AddComponent<Toggle>();
    t.SetIsOnWithoutNotify(on);
    // Subscribed while the tile is made, hence before any RegisterToggle call, which puts this
    // recorder ahead of the group's handler. The name is captured by copy because the parameter is
    // gone when the handler runs.
    t.Subscribe(t.onValueChanged, [this, name](bool v) { events.push_back(name + (v ? "=on" : "=off")); });
    return t;
  }
  bool Revealed() const {
    return diag.ActiveSelf() && !attention.ActiveSelf() && arSearch.ActiveSelf() && buy.ActiveSelf();
  }
  // Not the negation of Revealed: each demands all four flags, so a half-done switch makes both
  // false. Tests expecting no reveal therefore check this one.
  bool Untouched() const {
    return !diag.ActiveSelf() && attention.ActiveSelf() && !arSearch.ActiveSelf() && !buy.ActiveSelf();
  }

  GameObject& diag = Make("Diag");
  GameObject& attention = Make("Attention");
  GameObject& arSearch = Make("ARSearch");
  GameObject& buy = Make("Buy");
  CustomToggleGroup& group = Make("Group").AddComponent<CustomToggleGroup>();
  std::vector<std::string> events;
};

TEST_F(CustomToggleGroupTest, CreationHidesSearchAndBuyAndKeepsTheRest) {
  EXPECT_TRUE(Untouched());
}

TEST_F(CustomToggleGroupTest, RegisteringAToggleThatIsOnSwitchesItOffWithoutRevealing) {
  Toggle& t = MakeTile("a", true);
  // The tile is switched off with notification, so its recorder logs "a=off", but that change must
  // not count as a user's choice and reveal anything.
  group.RegisterToggle(t);
  EXPECT_FALSE(t.IsOn());
  EXPECT_EQ(events, (std::vector<std::string>{"a=off"}));
  EXPECT_TRUE(Untouched());
}

struct GroupCase {
  const char* name;
  std::vector<std::pair<int, bool>> actions;  // tile, value
  std::vector<bool> on;
  // A reveal is not undone: switching tile 1 on and then off leaves no tile on, yet this is still
  // true.
  bool revealed;
};

class CustomToggleGroupSwitchTest : public CustomToggleGroupTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(CustomToggleGroupSwitchTest, KeepsAtMostTheSenderOn) {
  const GroupCase& c = GetParam();
  std::vector<Toggle*> tiles{&MakeTile("a"), &MakeTile("b"), &MakeTile("c")};
  for (Toggle* t : tiles) group.RegisterToggle(*t);
  // Actions run in order through the notifying setter. For {0, true}, {2, true}, a goes on, then c
  // goes on and the group switches a off, ending as false, false, true.
  for (auto [i, v] : c.actions) tiles[static_cast<std::size_t>(i)]->SetIsOn(v);
  std::vector<bool> on;
  for (Toggle* t : tiles) on.push_back(t->IsOn());
  EXPECT_EQ(on, c.on);
  EXPECT_EQ(Revealed(), c.revealed);
  if (!c.revealed) {
    EXPECT_TRUE(Untouched());
  }
}

// The case name becomes the suffix of the test's name, so it must be unique here and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CustomToggleGroupSwitchTest,
    ::testing::Values(GroupCase{"Nothing", {}, {false, false, false}, false},
                      GroupCase{"OffToOffRaisesNothing", {{0, false}}, {false, false, false}, false},
                      GroupCase{"OneOn", {{1, true}}, {false, true, false}, true},
                      GroupCase{"NextOnSwitchesThePreviousOff", {{0, true}, {2, true}}, {false, false, true}, true},
                      GroupCase{"OnlyOnSwitchedOffLeavesNone", {{1, true}, {1, false}}, {false, false, false}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CustomToggleGroupTest, OthersGoOffAfterTheSendersOwnHandlers) {
  Toggle& a = MakeTile("a");
  Toggle& b = MakeTile("b");
  group.RegisterToggle(a);
  group.RegisterToggle(b);
  group.RegisterToggle(a);  // no duplicate
  EXPECT_EQ(group.Toggles().size(), 2u);
  a.SetIsOn(true);
  // Drops the "a=on" just logged, so that only what b's switch causes is compared.
  events.clear();
  b.SetIsOn(true);
  // The tile's own handler was there before the group's.
  EXPECT_EQ(events, (std::vector<std::string>{"b=on", "a=off"}));
}

TEST_F(CustomToggleGroupTest, UnregisteredToggleIsLeftAloneButStillReveals) {
  Toggle& a = MakeTile("a");
  Toggle& b = MakeTile("b");
  group.RegisterToggle(a);
  group.RegisterToggle(b);
  group.UnregisterToggle(a);
  a.SetIsOn(true);
  // b has not been touched yet, so the reveal can come only from the unregistered tile.
  EXPECT_TRUE(Revealed());
  b.SetIsOn(true);
  EXPECT_TRUE(a.IsOn());
  // Destroyed tiles drop out of the group.
  GameObject::DestroyImmediate(&a.gameObject());
  EXPECT_EQ(group.Toggles(), (std::vector<Toggle*>{&b}));
}

// ---- FindTvTip ------------------------------------------------------------------

struct TipCase {
  bool val;
  bool imageEnabled;
  bool textActive;
};

class FindTvTipTest : public SceneTest, public ::testing::WithParamInterface<TipCase> {};

TEST_P(FindTvTipTest, SwitchesTextAndImageComponent) {
  const TipCase& c = GetParam();
  Image& btn = Make("Button").AddComponent<Image>();
  GameObject& text = Make("Text");
  auto& tip = Make("Tip").AddComponent<norvane::FindTvTip>();
  tip.btn = btn;
  tip.text = text;
  Activate();
  // The opposite value goes first, so the expected state has to be produced by the second call and
  // cannot be a leftover of the starting state.
  tip.Switch(!c.val);
  tip.Switch(c.val);
  EXPECT_EQ(btn.Enabled(), c.imageEnabled);
  EXPECT_EQ(text.ActiveSelf(), c.textActive);
  // Only the image component is switched; its object stays active in both cases, unlike the text,
  // whose whole object is.
  EXPECT_TRUE(btn.gameObject().ActiveSelf());
}

INSTANTIATE_TEST_SUITE_P(Values, FindTvTipTest,
                         ::testing::Values(TipCase{true, false, false}, TipCase{false, true, true}),
                         [](const ::testing::TestParamInfo<TipCase>& info) {
                           return std::string(info.param.val ? "SwitchedOn" : "SwitchedOff");
                         });

// ---- TransformExtentions ------------------------------------------------------------

struct DestroyRecorder : Component {
  // Keeps a reference to the caller's log, so the log must outlive each recorder's destruction.
  explicit DestroyRecorder(std::vector<std::string>& log) : log_(log) {}
  void OnDestroy() override { log_.push_back(Name()); }
  std::vector<std::string>& log_;
};

TEST_F(SceneTest, DestroyAllChildrenDestroysAtOnceLastFirst) {
  std::vector<std::string> log;
  GameObject& list = Make("List");
  for (const char* n : {"a", "b", "c"}) Make(n, &list).AddComponent<DestroyRecorder>(log);
  Activate();
  // Taken while the child is alive, so that it can be seen to turn false once the child is
  // destroyed.
  Ref<GameObject> first(list.transform().GetChild(0)->gameObject());
  TransformExtentions::DestroyAllChildren(list.transform());
  EXPECT_EQ(log, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(list.transform().ChildCount(), 0u);
  EXPECT_FALSE(first);
  // Rebuilt in the same frame.
  Make("new", &list);
  EXPECT_EQ(list.transform().ChildCount(), 1u);
  // Runs a frame to show that no postponed destroy is left over to take the new child as well.
  engine.Step();
  EXPECT_EQ(list.transform().ChildCount(), 1u);

  GameObject& empty = Make("Empty");
  TransformExtentions::DestroyAllChildren(empty.transform());
  EXPECT_EQ(empty.transform().ChildCount(), 0u);
}

TEST_F(SceneTest, ActiveChildrenAreCountedByTheirOwnFlag) {
  GameObject& list = Make("List");
  GameObject& a = Make("a", &list);
  Make("b", &list);
  Make("c", &list);
  EXPECT_EQ(TransformExtentions::GetCountOfActiveGameObjects(list.transform()), 3);  // root is inactive
  TransformExtentions::SetActiveAllChilndren(list.transform(), false);
  EXPECT_EQ(TransformExtentions::GetCountOfActiveGameObjects(list.transform()), 0);
  a.SetActive(true);
  // With the parent off, a is inactive in the hierarchy, but its own flag is still set, so the
  // count stays 1.
  list.SetActive(false);
  EXPECT_EQ(TransformExtentions::GetCountOfActiveGameObjects(list.transform()), 1);
  TransformExtentions::SetActiveAllChilndren(list.transform(), true);
  EXPECT_EQ(TransformExtentions::GetCountOfActiveGameObjects(list.transform()), 3);
  // All three own flags are set again, yet list and root are still off, so a is not effectively
  // active.
  EXPECT_FALSE(a.ActiveInHierarchy());
}

}  // namespace
