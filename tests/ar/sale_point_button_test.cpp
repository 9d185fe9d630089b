// The sale-point switch: the flag is stored in the state manager before the
// application-wide event is raised; every call raises it.
#include "ar/marker/sale_point_button.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_state_manager.hpp"
#include "platform/engine/engine.hpp"
#include "platform/ui/selectable.hpp"
#include "ui/clever_toggle.hpp"

using namespace engine;
using norvane::GameStateManager;
using norvane::SalePointButton;

namespace {

// Members are initialised before the constructor body runs, so the button already exists when the
// statics are reset and the manager is created. Tests drive the button directly and read the
// result from the manager.
class SalePointButtonTest : public ::testing::Test {
 protected:
  SalePointButtonTest() {
    GameStateManager::ResetStatics();
    manager = &GameObject::Create("StateManager").AddComponent<GameStateManager>();
    // Runs one frame with both the manager and the button in the scene before a test body starts.
    engine.Step();
  }
  // Runs before the members are destroyed, so the statics are cleared while the engine is still
  // alive.
  ~SalePointButtonTest() override { GameStateManager::ResetStatics(); }

  // Must stay declared above the button, whose initialiser creates a game object; members are
  // built in this order and destroyed in reverse.
  Engine engine{EngineConfig{0.25}};
  GameStateManager* manager = nullptr;
  SalePointButton& button = GameObject::Create("SalePointButton").AddComponent<SalePointButton>();
};

struct SwitchCase {
  const char* name;
  int subscribers;
  std::vector<bool> calls;
  bool flag;  // the stored value at the end
};

class SalePointSwitchTest : public SalePointButtonTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SalePointSwitchTest, StoresThenRaisesOnEveryCall) {
  const SwitchCase& c = GetParam();
  // Each subscriber records the flag it reads, tagged with its number.
  std::vector<std::string> seen;
  // Declared after the strings so that the connections are destroyed first. The event is static
  // and outlives the test, while the callbacks hold a reference to a local.
  std::vector<ScopedConnection> conns;
  for (int i = 0; i < c.subscribers; ++i)
    conns.emplace_back(SalePointButton::OnSalePointSwitch.Connect([&seen, i] {
      // Reads the manager inside the callback, so raising before storing would record the old
      // value.
      seen.push_back(std::to_string(i) + (GameStateManager::Instance().ShowSalePoints ? ":on" : ":off"));
    }));
  std::vector<std::string> expected;
  // Calls {true, false} with three subscribers give 0:on, 1:on, 2:on, 0:off, 1:off, 2:off. With no
  // subscriber both lists stay empty and only the stored flag is checked.
  for (bool v : c.calls)
    for (int i = 0; i < c.subscribers; ++i) expected.push_back(std::to_string(i) + (v ? ":on" : ":off"));

  for (bool v : c.calls) button.ShowHide(v);
  EXPECT_EQ(manager->ShowSalePoints, c.flag);
  EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(Calls, SalePointSwitchTest,
                         ::testing::Values(SwitchCase{"NoSubscriberOnlyStores", 0, {true}, true},
                                           SwitchCase{"TwiceTrueRaisesTwice", 1, {true, true}, true},
                                           SwitchCase{"SubscribersInOrderSeeTheNewValue", 3, {true, false}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SalePointButtonTest, EnabledToggleLooksFollowTheSwitch) {
  auto make = [](const std::string& name) -> std::pair<Toggle*, norvane::CleverToggle*> {
    GameObject& go = GameObject::CreateUI(name);
    // Kept inactive until the look has its toggle, images and sprites, so it is not enabled half
    // wired.
    go.SetActive(false);
    Toggle& t = go.AddComponent<Toggle>();
    norvane::CleverToggle& c = go.AddComponent<norvane::CleverToggle>();
    Image& img = go.AddComponent<Image>();
    c.Toggle = t;
    c.Images = {Ref<Image>(img)};
    c.ActiveSprite = Sprite{"on"};
    c.PassiveSprite = Sprite{"off"};
    go.SetActive(true);
    return {&t, &c};
  };
  auto [enabledToggle, enabledLook] = make("Enabled");
  auto [disabledToggle, disabledLook] = make("Disabled");
  disabledLook->SetEnabled(false);
  // Both toggles change without telling their looks.
  enabledToggle->SetIsOnWithoutNotify(true);
  disabledToggle->SetIsOnWithoutNotify(true);
  button.ShowHide(true);
  // The toggles changed silently, so only the switch event can have brought this sprite. The
  // disabled look still shows the passive sprite it took earlier, although its toggle is on.
  EXPECT_EQ(enabledLook->GetComponent<Image>()->sprite.name, "on");
  EXPECT_EQ(disabledLook->GetComponent<Image>()->sprite.name, "off");
}

}  // namespace
