// Toggles and toggle groups: value-change events, one-on-at-a-time, the
// switch-off rule, registration through the group field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/ui/selectable.hpp"
#include "tests/platform/ui_test_util.hpp"

using namespace engine;

namespace {

// Every toggle made here reports its changes into one shared list as "name=on" or "name=off", so a
// test can check the order of changes across several toggles.
class ToggleTest : public ::testing::Test {
 protected:
  Toggle& MakeToggle(const std::string& name, ToggleGroup* group = nullptr) {
    GameObject& g = GameObject::CreateUI(name, &canvas.transform());
    Toggle& t = g.AddComponent<Toggle>();
    // The name is captured by value, since the parameter may be gone when the event is raised.
    // Subscribing comes before joining the group, so a change caused by joining is recorded too.
    t.Subscribe(t.onValueChanged, [this, name](bool v) { events.push_back(name + (v ? "=on" : "=off")); });
    if (group) t.SetGroup(group);
    return t;
  }
  // Calls the handler directly, without raycast or Input. The toggles have no graphic that a
  // pointer could hit.
  void Click(Toggle& t) {
    PointerEventData e;
    t.OnPointerClick(e);
  }
  Engine engine{EngineConfig{1.0 / 60}};
  GameObject& canvas = uitest::MakeCanvas();
  std::vector<std::string> events;
  using Events = std::vector<std::string>;
};

TEST_F(ToggleTest, RaisesOnlyWhenTheValueChanges) {
  Toggle& t = MakeToggle("a");
  t.SetIsOn(false);
  t.SetIsOn(true);
  t.SetIsOn(true);
  t.SetIsOnWithoutNotify(false);
  t.SetIsOn(false);
  Click(t);
  // The first entry comes from the first SetIsOn(true) and the second from the click. The calls
  // between them either repeat the current value or switch it off without notice.
  EXPECT_EQ(events, (Events{"a=on", "a=on"}));
  EXPECT_TRUE(t.IsOn());
}

TEST_F(ToggleTest, NonInteractableToggleIgnoresClicks) {
  Toggle& t = MakeToggle("a");
  t.SetInteractable(false);
  Click(t);
  EXPECT_FALSE(t.IsOn());
  // The toggle is made interactable again, so only the group on the canvas above can be refusing
  // the next click.
  t.SetInteractable(true);
  CanvasGroup& cg = canvas.AddComponent<CanvasGroup>();
  cg.interactable = false;
  Click(t);
  EXPECT_FALSE(t.IsOn());
  EXPECT_TRUE(events.empty());
}

TEST_F(ToggleTest, GroupKeepsOneOnAndReportsTheOldOneFirst) {
  GameObject& gg = GameObject::CreateUI("group", &canvas.transform());
  ToggleGroup& group = gg.AddComponent<ToggleGroup>();
  Toggle& a = MakeToggle("a", &group);
  Toggle& b = MakeToggle("b", &group);
  Toggle& c = MakeToggle("c", &group);
  a.SetIsOn(true);
  b.SetIsOn(true);
  Click(c);
  // At each switch the old toggle's off comes before the new one's on, whether the change came
  // from SetIsOn or a click.
  EXPECT_EQ(events, (Events{"a=on", "a=off", "b=on", "b=off", "c=on"}));
  EXPECT_EQ(group.ActiveToggles(), (std::vector<Toggle*>{&c}));
  EXPECT_TRUE(group.AnyTogglesOn());
}

// expectOn is the opposite of allowSwitchOff in every row: the way the toggle is switched off must
// make no difference.
struct SwitchOffCase {
  bool allowSwitchOff;
  bool viaClick;
  bool expectOn;
};

class SwitchOffRule : public ToggleTest, public ::testing::WithParamInterface<SwitchOffCase> {};

TEST_P(SwitchOffRule, TurningOffTheOnlyOnToggle) {
  const SwitchOffCase& p = GetParam();
  GameObject& gg = GameObject::CreateUI("group", &canvas.transform());
  ToggleGroup& group = gg.AddComponent<ToggleGroup>();
  group.allowSwitchOff = p.allowSwitchOff;
  Toggle& a = MakeToggle("a", &group);
  MakeToggle("b", &group);
  a.SetIsOn(true);
  // Drops the "a=on" of the setup, leaving only what the attempt to switch off raises.
  events.clear();
  if (p.viaClick) {
    Click(a);
  } else {
    a.SetIsOn(false);
  }
  EXPECT_EQ(a.IsOn(), p.expectOn);
  // A refused switch-off must be silent: no "a=off" followed by "a=on".
  EXPECT_EQ(events, p.expectOn ? Events{} : Events{"a=off"});
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchOffRule,
                         ::testing::Values(SwitchOffCase{false, true, true}, SwitchOffCase{false, false, true},
                                           SwitchOffCase{true, true, false}, SwitchOffCase{true, false, false}),
                         [](const ::testing::TestParamInfo<SwitchOffCase>& info) {
                           // Joins both flags into a name such as SwitchOffRefusedByClick, which
                           // is different for each of the four rows.
                           return std::string(info.param.allowSwitchOff ? "SwitchOffAllowed" : "SwitchOffRefused") +
                                  (info.param.viaClick ? "ByClick" : "BySetIsOn");
                         });

TEST_F(ToggleTest, SetAllTogglesOffIgnoresTheSwitchOffRule) {
  GameObject& gg = GameObject::CreateUI("group", &canvas.transform());
  ToggleGroup& group = gg.AddComponent<ToggleGroup>();
  Toggle& a = MakeToggle("a", &group);
  a.SetIsOn(true);
  group.SetAllTogglesOff();
  EXPECT_FALSE(a.IsOn());
  EXPECT_FALSE(group.AnyTogglesOn());
  // The call gets past the rule without leaving the field changed.
  EXPECT_FALSE(group.allowSwitchOff);
  // Afterwards the rule holds again.
  a.SetIsOn(true);
  a.SetIsOn(false);
  EXPECT_TRUE(a.IsOn());
}

TEST_F(ToggleTest, LeavingTheGroupFreesTheToggle) {
  GameObject& gg = GameObject::CreateUI("group", &canvas.transform());
  ToggleGroup& group = gg.AddComponent<ToggleGroup>();
  Toggle& a = MakeToggle("a", &group);
  Toggle& b = MakeToggle("b", &group);
  a.SetIsOn(true);
  // Leaving removes the toggle from the group's list but keeps its value, so a is still on when b
  // is switched on.
  a.SetGroup(nullptr);
  EXPECT_EQ(group.Toggles(), (std::vector<Toggle*>{&b}));
  b.SetIsOn(true);
  EXPECT_TRUE(a.IsOn());  // no longer switched off by the group
  // Inside the group this would be refused, as a was its only toggle on.
  a.SetIsOn(false);
  EXPECT_FALSE(a.IsOn());
}

TEST_F(ToggleTest, JoiningWhileOnSwitchesTheOthersOff) {
  GameObject& gg = GameObject::CreateUI("group", &canvas.transform());
  ToggleGroup& group = gg.AddComponent<ToggleGroup>();
  Toggle& a = MakeToggle("a", &group);
  a.SetIsOn(true);
  Toggle& b = MakeToggle("b");
  // Still outside the group, so both are on for now. On joining, the newcomer keeps its value and
  // the member that was on gives way.
  b.SetIsOn(true);
  b.SetGroup(&group);
  EXPECT_FALSE(a.IsOn());
  EXPECT_TRUE(b.IsOn());
}

TEST_F(ToggleTest, InactiveToggleLeavesTheGroupUntilReactivated) {
  GameObject& gg = GameObject::CreateUI("group", &canvas.transform());
  ToggleGroup& group = gg.AddComponent<ToggleGroup>();
  Toggle& a = MakeToggle("a", &group);
  Toggle& b = MakeToggle("b", &group);
  b.gameObject().SetActive(false);
  EXPECT_EQ(group.Toggles(), (std::vector<Toggle*>{&a}));
  b.gameObject().SetActive(true);
  // Only the count is checked, so the place a returning toggle takes in the list is left open.
  EXPECT_EQ(group.Toggles().size(), 2u);
  // Destroying must unregister as well, or the group would keep a dangling pointer.
  GameObject::DestroyImmediate(&a.gameObject());
  EXPECT_EQ(group.Toggles(), (std::vector<Toggle*>{&b}));
}

TEST_F(ToggleTest, GroupStartSwitchesTheFirstToggleOnWithoutSwitchOff) {
  GameObject& gg = GameObject::CreateUI("group", &canvas.transform());
  ToggleGroup& group = gg.AddComponent<ToggleGroup>();
  Toggle& a = MakeToggle("a", &group);
  MakeToggle("b", &group);
  // The group does its start work in the first Step. With no toggle on and switching off not
  // allowed, it turns on the first one registered and raises the event.
  engine.Step();
  EXPECT_TRUE(a.IsOn());
  EXPECT_EQ(events, (Events{"a=on"}));
}

TEST_F(ToggleTest, CheckmarkFollowsTheValue) {
  Toggle& t = MakeToggle("a");
  GameObject& mark = GameObject::CreateUI("mark", &t.transform());
  Image& img = mark.AddComponent<Image>();
  t.graphic = &img;
  // Switched on first so that the later SetIsOn(false) is a real change; a new toggle is already
  // off.
  t.SetIsOn(true);
  EXPECT_TRUE(img.Enabled());
  t.SetIsOn(false);
  EXPECT_FALSE(img.Enabled());
}

}  // namespace
