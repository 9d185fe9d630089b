// The model panel: diagonal toggles per line, placement under each runtime,
// the buy link per mode and partner (with missing models and links), the
// one-way toggle controller and the link handler.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/event_system.hpp"
#include "tests/ui/selection/selection_test_util.hpp"
#include "ui/selection/buy_tv_button.hpp"
#include "ui/selection/diag_selector.hpp"
#include "ui/selection/diag_toggle_vm.hpp"
#include "ui/selection/link_handler.hpp"
#include "ui/selection/selection_screen.hpp"
#include "ui/selection/tv_grid.hpp"
#include "ui/selection/tv_toggle_controller.hpp"

using namespace engine;
using namespace norvane;

namespace {

// Fixture that builds the whole selection screen and drives it by object name, so the cases go
// through real taps. Build() has to run before Obj(), Tap() or Diag(), since they all search below
// `screen`.
class ModelPanelTest : public seltest::SelectionTest {
 protected:
  // The manager is made first because the screen is built against it, and one step then activates
  // the components. The listener is connected only after that step, so `announced` holds nothing
  // raised while the screen starts up. A null model is recorded as 0.
  void Build(std::shared_ptr<const TVConfigs> cfg = seltest::Catalogue()) {
    MakeManager(std::move(cfg));
    screen = &BuildSelectionScreen(canvas.transform(), SelectionScreenOptions{});
    engine.Step();
    manager->TVModelChanged.Connect([this](const TVModel* m) { announced.push_back(m ? m->Diagonal : 0); });
  }
  GameObject& Obj(const std::string& name) {
    GameObject* g = seltest::FindIn(*screen, name);
    EXPECT_NE(g, nullptr) << name;
    return *g;
  }
  void Tap(const std::string& name) { EXPECT_TRUE(EventSystem::ClickObject(Obj(name))) << name; }
  GameObject& Diags() { return Obj("DiagSelector"); }
  // Lists the direct children in sibling order, so comparing the result checks both which toggles
  // exist and the order in which they stand.
  std::vector<std::string> DiagNames() {
    std::vector<std::string> out;
    for (Transform* t : Diags().transform().Children()) out.push_back(t->gameObject().Name());
    return out;
  }
  // Each toggle's object is named after its label, inch mark included, so the lookup key is 43"
  // and not 43.
  DiagToggleVM& Diag(const std::string& label) { return *Obj(label).GetComponent<DiagToggleVM>(); }
  int Selected() const { return manager->SelectedModel() ? manager->SelectedModel()->Diagonal : 0; }

  // Default member initialisers run after the SelectionTest base is complete, so the engine
  // already exists when the canvas is created.
  GameObject& canvas = GameObject::CreateUI("Canvas");
  GameObject* screen = nullptr;
  std::vector<int> announced;  // diagonals of every TVModelChanged
};

TEST_F(ModelPanelTest, ALineBuildsOneTogglePerModelInOrderAndSelectsTheFirst) {
  Build();
  Tap("Vista V60");
  EXPECT_EQ(DiagNames(), (std::vector<std::string>{"43\"", "50\"", "55\""}));
  EXPECT_EQ(Diag("43\"").Label->GetText(), "43\"");
  EXPECT_TRUE(Diag("43\"").Toggle->IsOn());
  EXPECT_FALSE(Diag("50\"").Toggle->IsOn());
  EXPECT_EQ(Selected(), 43);
  // Compares addresses, not values: the selected model has to be the catalogue's own entry, not a
  // copy of it.
  EXPECT_EQ(manager->SelectedModel(), &LineNamed("Vista V60").AvailableModels[0]);
  EXPECT_EQ(Diag("43\"").Label->GetColor(), Diag("43\"").ActiveColor);
  EXPECT_EQ(Diag("55\"").Label->GetColor(), Diag("55\"").PassiveColor);

  // Another diagonal: the previous one only recolours as it goes off.
  Tap("55\"");
  EXPECT_EQ(Selected(), 55);
  EXPECT_FALSE(Diag("43\"").Toggle->IsOn());
  EXPECT_EQ(Diag("43\"").Label->GetColor(), Diag("43\"").PassiveColor);
  EXPECT_EQ(Diag("55\"").Label->GetColor(), Diag("55\"").ActiveColor);
  // Tapping the one that is on cannot leave the line without a diagonal.
  Tap("55\"");
  EXPECT_TRUE(Diag("55\"").Toggle->IsOn());
  EXPECT_EQ(Selected(), 55);
}

// The row is laid out in the frame that builds it: a tap arrives before the
// frame's updates, and the toggles must not all be drawn at one spot then.
TEST_F(ModelPanelTest, TheDiagonalsAreInARowInTheFrameTheTapBuildsThem) {
  Build();
  // Tapping from PreUpdate puts the click inside the coming Step(), ahead of that frame's updates.
  // The connection is dropped afterwards so that the tap happens once.
  Connection tap = engine.PreUpdate.Connect([this] { Tap("Vista V60"); });
  engine.Step();
  tap.Disconnect();
  float left = -1e9f;
  for (const char* d : {"43\"", "50\"", "55\""}) {
    const Rect r = Obj(d).transform().ScreenRect();
    // Each toggle must begin at or beyond the right edge of the one before. Toggles piled on one
    // spot share the same x, which fails from the second one on as soon as they have a width. The
    // first comparison passes because `left` starts far off to the negative side.
    EXPECT_GE(r.x, left) << d;
    left = r.x + r.width;
  }
}

TEST_F(ModelPanelTest, ChoosingTheSameLineAgainRebuildsButAnnouncesNoNewModel) {
  Build();
  TVGrid& grid = *screen->GetComponent<TVGrid>();
  const TVDescription& vista = LineNamed("Vista V60");
  Tap("Vista V60");
  announced.clear();
  // Kept only to compare addresses later. The rebuild replaces the toggle, so this pointer must
  // not be dereferenced after the next TVClicked().
  DiagToggleVM* before = &Diag("43\"");

  // Calls the grid's handler directly with the line that is already current, which forces a second
  // choice of the same line.
  grid.TVClicked(&vista);
  EXPECT_NE(seltest::FindIn(*screen, "43\"")->GetComponent<DiagToggleVM>(), before);  // rebuilt
  EXPECT_EQ(DiagNames(), (std::vector<std::string>{"43\"", "50\"", "55\""}));
  // Only the manager's own announcement of the line's first model.
  EXPECT_EQ(announced, (std::vector<int>{43}));

  // From another diagonal, the rebuild does change the model back to the first.
  Tap("50\"");
  announced.clear();
  grid.TVClicked(&vista);
  // 43 arrives twice here and once above. The manager announces the line's first model, and the
  // rebuilt row then moves the selection from 50 back to 43, which counts as a change.
  EXPECT_EQ(announced, (std::vector<int>{43, 43}));
  EXPECT_EQ(Selected(), 43);
}

TEST_F(ModelPanelTest, HiddenSelectorCatchesUpWithLineChangesAndKeepsAChosenDiagonal) {
  Build();
  Tap("Vista V60");
  Tap("50\"");
  // Hiding and showing again with no line change in between must not rebuild the choice, or the
  // user's 50 would fall back to 43.
  Diags().SetActive(false);
  Diags().SetActive(true);
  EXPECT_EQ(Selected(), 50);  // same line: the user's diagonal stays
  EXPECT_TRUE(Diag("50\"").Toggle->IsOn());

  Diags().SetActive(false);
  // The line changes while the selector is inactive, so the new row and the selection of 24 can be
  // seen only after reactivation.
  manager->SetCurrentTvDescription(&LineNamed("Lectra LX"));
  Diags().SetActive(true);
  EXPECT_EQ(DiagNames(), (std::vector<std::string>{"24\"", "32\""}));
  EXPECT_EQ(Selected(), 24);
}

TEST_F(ModelPanelTest, PlacementFollowsTheRuntimeAndItsButtonsSetThePlacement) {
  Build();
  GameObject& placement = Obj("Placement");
  EXPECT_TRUE(placement.ActiveSelf());
  Tap("HangingButton");
  EXPECT_EQ(manager->PlacementMode(), TVPlacement::Hanging);
  Tap("StandingButton");
  EXPECT_EQ(manager->PlacementMode(), TVPlacement::Standing);

  manager->SetArRuntime(ARRuntime::ARKit);
  EXPECT_FALSE(placement.ActiveSelf());
  // ClickObject() is called directly because Tap() expects the click to be taken, while a button
  // below an inactive object must refuse it.
  EXPECT_FALSE(EventSystem::ClickObject(Obj("HangingButton")));
  manager->SetArRuntime(ARRuntime::ARKit);  // still hidden; the handler outlives the hide
  // Showing the object again depends on its runtime listener still being connected while it is
  // inactive. The repeated ARKit call above also checks that hiding twice does no harm.
  manager->SetArRuntime(ARRuntime::Marker);
  EXPECT_TRUE(placement.ActiveSelf());
}

// One row of the buy table: the mode and partner in force, and which of the model's links should
// open. `name` becomes part of the test's name, so it has to be unique and free of punctuation.
struct BuyCase {
  const char* name;
  ARMode mode;
  PartnerID partner;
  // Optional because 0 is a real index, that of the first link, and so cannot stand for "nothing
  // opened".
  std::optional<std::size_t> link;  // index into Links, none: nothing opened
};

class BuyTest : public ModelPanelTest, public ::testing::WithParamInterface<BuyCase> {};

TEST_P(BuyTest, OpensTheLinkOfTheModeAndPartner) {
  const BuyCase& c = GetParam();
  // The mode is static state, so it can be chosen before any manager exists, and it is in place
  // when the screen starts.
  GameStateManager::ChooseARMode(c.mode);
  Build();
  Tap("Vista V60");
  Tap("50\"");
  // Has to follow Build(), because the scene start sets the partner back to NorvaneAR_Marker and
  // an earlier value would be lost.
  manager->CurrentPartner = c.partner;
  trace.clear();
  Tap("BuyButton");
  // Index 1 is the 50" model tapped above. Using a model other than the first shows that the link
  // comes from the selected diagonal: for Corvina in marker mode the expected link is number 3,
  // ending in Vis-50.
  const TVModel& m = LineNamed("Vista V60").AvailableModels[1];
  if (c.link) {
    EXPECT_EQ(Opened(), (std::vector<std::string>{m.Links[*c.link]}));
  } else {
    EXPECT_TRUE(Opened().empty());
  }
}

// The partner matters only in marker mode. Corvina opens link 3 there but link 0 in markerless
// mode, and Estrona opens 5 there but 0 in portal mode. The value -1 checks that a partner outside
// the enum's named values opens nothing.
INSTANTIATE_TEST_SUITE_P(
    ModesAndPartners, BuyTest,
    ::testing::Values(BuyCase{"MarkerMaker", ARMode::Marker, PartnerID::NorvaneAR_Marker, 0},
                      BuyCase{"MarkerArdena", ARMode::Marker, PartnerID::Ardena, 1},
                      BuyCase{"MarkerCorvinaOpensTheFourth", ARMode::Marker, PartnerID::Corvina, 3},
                      BuyCase{"MarkerEstrona", ARMode::Marker, PartnerID::Estrona, 5},
                      BuyCase{"MarkerMarkerlessPartnerOpensTheFirst", ARMode::Marker, PartnerID::NorvaneAR_Markerless,
                              0},
                      BuyCase{"MarkerNotAPartner", ARMode::Marker, static_cast<PartnerID>(-1), std::nullopt},
                      BuyCase{"MarkerlessIgnoresPartner", ARMode::Markerless, PartnerID::Corvina, 0},
                      BuyCase{"PortalIgnoresPartner", ARMode::Portal, PartnerID::Estrona, 0},
                      BuyCase{"MainMenuOpensNothing", ARMode::MainMenu, PartnerID::NorvaneAR_Marker, std::nullopt},
                      BuyCase{"NoModeOpensNothing", ARMode::None, PartnerID::NorvaneAR_Marker, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelPanelTest, APartnerFoundBeforeTheBuyButtonIsRevealedIsKept) {
  GameStateManager::ChooseARMode(ARMode::Marker);
  Build();
  // If revealing the button reset the partner, the tap below would open link 0 of the 43" model
  // instead of link 3.
  manager->NotifyFound(PartnerID::Corvina);  // the marker comes first...
  Tap("Vista V60");                          // ...then the line, which reveals the buy button
  Tap("BuyButton");
  EXPECT_EQ(Opened(), (std::vector<std::string>{LineNamed("Vista V60").AvailableModels[0].Links[3]}));
}

TEST_F(ModelPanelTest, TheSceneStartResetsThePartnerToTheMakersMarker) {
  GameStateManager::ChooseARMode(ARMode::Marker);
  // Build() is spelled out by hand here because the partner has to be changed between creating the
  // manager and starting the screen.
  MakeManager();
  manager->CurrentPartner = PartnerID::NorvaneAR_Markerless;
  screen = &BuildSelectionScreen(canvas.transform(), SelectionScreenOptions{});
  engine.Step();
  EXPECT_EQ(manager->CurrentPartner, PartnerID::NorvaneAR_Marker);
}

TEST_F(ModelPanelTest, NoModelOrAMissingOrUnsafeLinkOpensNothing) {
  // Catalogue() hands out a pointer to const, so the links are edited in a copy of the catalogue.
  auto cfg = std::make_shared<TVConfigs>(*seltest::Catalogue());
  // Relies on the order in Catalogue(): entry 3 is Vista V60, and its first model is the 43".
  TVModel& vista43 = cfg->TVs[3].AvailableModels[0];
  vista43.Links[3] = "";                     // no page at Corvina
  vista43.Links[0] = "javascript:alert(1)";  // not a web page
  GameStateManager::ChooseARMode(ARMode::Marker);
  Build(cfg);
  BuyTVButton& buy = *Obj("ModelPanel").GetComponent<BuyTVButton>();

  // Called directly, since the button is not revealed until a line is chosen and so could not be
  // tapped yet.
  buy.ButtonClick();  // nothing chosen yet
  EXPECT_TRUE(Logged("[BuyTVButton] No TV model is selected"));

  Tap("Vista V60");
  manager->CurrentPartner = PartnerID::Corvina;
  Tap("BuyButton");
  EXPECT_TRUE(Logged("has no buy link for partner Corvina"));
  manager->CurrentPartner = PartnerID::NorvaneAR_Marker;
  Tap("BuyButton");
  EXPECT_TRUE(Logged("Refused to open"));
  // The trace is never cleared in this case, so this covers all three attempts: no model, an empty
  // link and a refused scheme.
  EXPECT_TRUE(Opened().empty());
  EXPECT_EQ(buy.tvName(), "Vista V60");
  EXPECT_EQ(buy.tvDiag(), 43);
}

// One row for the controller: the toggle's state before the call, the value passed in and the
// state expected afterwards.
struct SwitchCase {
  const char* name;
  bool bottomStash;  // SwitchToggleForBottomStash, else SwitchToggle
  bool initial, value, expected;
};

using WidgetTest = seltest::SelectionTest;

class ToggleControllerTest : public seltest::SelectionTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(ToggleControllerTest, SwitchesOnlyOneWay) {
  const SwitchCase& c = GetParam();
  GameObject& go = GameObject::CreateUI("Stash");
  Toggle& t = go.AddComponent<Toggle>();
  TVToggleController& ctl = go.AddComponent<TVToggleController>();
  // Set before the counter below is connected, so the starting state does not count as a change.
  t.SetIsOn(c.initial);
  engine.Step();
  int changes = 0;
  t.onValueChanged.Connect([&](bool) { ++changes; });
  if (c.bottomStash) {
    ctl.SwitchToggleForBottomStash(c.value);
  } else {
    ctl.SwitchToggle(c.value);
  }
  EXPECT_EQ(t.IsOn(), c.expected);
  // Counts notifications as well as the state: false to true must raise exactly one, and a call
  // that changes nothing must raise none.
  EXPECT_EQ(changes, c.initial != c.expected ? 1 : 0);
}

// SwitchToggle() can only turn an off toggle on, and SwitchToggleForBottomStash() can only turn an
// on toggle off. So SwitchToggle(false) on a lit toggle leaves it lit, and the stash variant given
// true leaves a dark one dark.
INSTANTIATE_TEST_SUITE_P(Rules, ToggleControllerTest,
                         ::testing::Values(SwitchCase{"OnWhenOff", false, false, true, true},
                                           SwitchCase{"OffWhenOffDoesNothing", false, false, false, false},
                                           SwitchCase{"NothingWhenOn", false, true, false, true},
                                           SwitchCase{"StashOffWhenOn", true, true, false, false},
                                           SwitchCase{"StashOnWhenOnDoesNothing", true, true, true, true},
                                           SwitchCase{"StashNothingWhenOff", true, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WidgetTest, ToggleControllerBeforeActivationHasNoToggleToSwitch) {
  GameObject& go = GameObject::CreateUI("Stash");
  // Deactivated before the components are added and never activated, so the controller is called
  // before it has had any activation. The call has to leave the toggle alone.
  go.SetActive(false);
  Toggle& t = go.AddComponent<Toggle>();
  TVToggleController& ctl = go.AddComponent<TVToggleController>();
  ctl.SwitchToggle(true);
  EXPECT_FALSE(t.IsOn());
}

TEST_F(WidgetTest, LinkHandlerOpensOnlyTheFirstWebLinkOfItsLabel) {
  GameObject& go = GameObject::CreateUI("Info");
  Text& label = go.AddComponent<Text>();
  LinkHandler& h = go.AddComponent<LinkHandler>();
  engine.Step();
  EXPECT_TRUE(EventSystem::ClickObject(go));  // no label set: nothing, no crash

  h.Label = label;
  // The handler considers the first link only: in the fourth row a javascript link comes first, so
  // the valid web link after it is not opened either. The scheme is matched without regard to
  // case, single quotes work as well as double ones, and the address is passed on unchanged.
  struct Case {
    std::string text;
    std::vector<std::string> opened;
  } cases[] = {
      {"See <link=\"https://norvane.example/a\">A</link> or <link=\"https://norvane.example/b\">B</link>",
       {"https://norvane.example/a"}},
      {"<link='HTTP://norvane.example/up'>x</link>", {"HTTP://norvane.example/up"}},
      {"no link at all", {}},
      {"<link=\"javascript:alert(1)\">x</link> <link=\"https://norvane.example\">y</link>", {}},
      {"<link=\"file:///etc/passwd\">x</link>", {}},
      {"<link=\"https://norvane.example/a b\">x</link>", {}},
  };
  for (const Case& c : cases) {
    // Opened() reads the whole trace, so without this an address opened by an earlier row would
    // show up in the next one.
    trace.clear();
    label.SetText(c.text);
    EventSystem::ClickObject(go);
    EXPECT_EQ(Opened(), c.opened) << c.text;
  }
  EXPECT_TRUE(Logged("[LinkHandler] Not opening the link \"javascript:alert(1)\" of Info"));
}

}  // namespace
