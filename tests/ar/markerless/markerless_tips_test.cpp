// Markerless guidance: the moving-phone tutorial and the tint on the first
// model, the short legend that switches the surface collider on, the holder
// parked until then, the far-away tip and reset button by the holder's
// distance, and the two tutorial variants.
#include "ar/markerless/far_away.hpp"
#include "ar/markerless/markerless_reset_btn.hpp"
#include "ar/markerless/markerless_tips_controller.hpp"
#include "ar/markerless/markerless_top_tip_faraway.hpp"
#include "ar/markerless/markerless_tv_controller_tip.hpp"
#include "ar/placement/mesh_visualizer.hpp"
#include "ar/markerless/tutorial_selector.hpp"
#include "platform/ui/graphic.hpp"
#include "tests/core/core_test_support.hpp"

using namespace engine;

namespace norvane::testing {
namespace {

// Steps an engine through game time and checks which markerless hints are on screen. In the main
// fixture, announcing a model through the manager starts the phone tutorial, and
// ShowTutorialForUnityButton requests the legend, which waits for a model and ends by setting
// shortLegendIsShown. The holder tests depend on that same flag, because it decides when the
// holder stops being parked. The two parameterised suites build their own objects and cover the
// distance limits and the choice of tutorial variant.
class MarkerlessTipsTest : public CoreTest {
 protected:
  MarkerlessTipsTest() {
    manager = &MakeManager();
    manager->SetCurrentTvDescription(&catalogue->TVs[0]);
    GameObject& canvas = GameObject::CreateUI("Canvas");
    topTip = &GameObject::CreateUI("TopTip", &canvas.transform());
    // The top tip starts inactive and the collider disabled, so a test that later finds them on
    // knows the controller did it.
    topTip->SetActive(false);
    tutorial = &Panel(canvas, "PhoneMovingTutorial");
    legend = &Panel(canvas, "ShortLegend");

    GameObject& surface = GameObject::Create("Surface");
    vis = &surface.AddComponent<MeshVisualizer>();
    collider = &surface.AddComponent<MeshCollider>();
    collider->SetEnabled(false);

    GameObject& tipsGo = GameObject::Create("Tips");
    tips = &tipsGo.AddComponent<MarkerlessTipsController>();
    tips->topTip = topTip;
    tips->shortLegend = legend;
    tips->phoneMovingTutorial = tutorial;
    tips->meshVisualizer = vis;
    tips->meshCollider = collider;
    // The first frame runs only after all the controller's references are set.
    engine.Step();
  }

  // Builds a panel that starts transparent and inactive. Its fade lasts 0.25 s, so checks on
  // visibility have to leave room for it.
  ScreenHider& Panel(GameObject& canvas, const char* name) {
    GameObject& p = GameObject::CreateUI(name, &canvas.transform());
    auto& group = p.AddComponent<CanvasGroup>();
    group.SetAlpha(0);
    auto& h = p.AddComponent<ScreenHider>();
    h.Method = HideMethod::Fade;
    h.Group = &group;
    h.AnimTime = 0.25f;
    p.SetActive(false);
    return h;
  }
  // Both conditions matter: a faded-out panel may still be active, and an inactive one may keep
  // its last alpha. Midway through a fade, the panel counts as visible only above half opacity.
  static bool Visible(const ScreenHider* h) { return h->gameObject().ActiveInHierarchy() && h->Group->Alpha() > 0.5f; }
  // The index must exist in the first line's models. The manager is given a pointer into the
  // catalogue, not a temporary.
  void Announce(int i = 0) { manager->SetSelectedModel(&catalogue->TVs[0].AvailableModels[static_cast<size_t>(i)]); }
  // Runs until `seconds` of game time have passed since `from`.
  void RunUntil(double from, double seconds) {
    while (engine.GameTime() < from + seconds - 1e-6) engine.Step();
  }

  GameStateManager* manager = nullptr;
  GameObject* topTip = nullptr;
  ScreenHider* tutorial = nullptr;
  ScreenHider* legend = nullptr;
  MeshVisualizer* vis = nullptr;
  MeshCollider* collider = nullptr;
  MarkerlessTipsController* tips = nullptr;
};

TEST_F(MarkerlessTipsTest, FirstModelThenLegendSequence) {
  // A copy, so the later comparisons use the colour from before the tutorial.
  const Color purple = vis->meshColor;
  tips->ShowTutorialForUnityButton();  // asked before any model: waits
  engine.StepFrames(8);
  EXPECT_FALSE(Visible(legend));
  EXPECT_FALSE(topTip->ActiveSelf());

  // Taken after the idle frames, so the limits below count from the announcement.
  const double t0 = engine.GameTime();
  Announce();
  EXPECT_TRUE(topTip->ActiveSelf());
  EXPECT_TRUE(tutorial->gameObject().ActiveSelf());  // shown within the announcement
  RunUntil(t0, 2.5);
  EXPECT_TRUE(Visible(tutorial));
  EXPECT_FALSE(tips->movingPhoneTutorialIsShown);
  // The tint belongs to the end of the tutorial, so the colour is still untouched while it shows.
  EXPECT_EQ(vis->meshColor, purple);
  RunUntil(t0, 3.5);
  EXPECT_FALSE(Visible(tutorial));
  EXPECT_TRUE(tips->movingPhoneTutorialIsShown);
  // Only the alpha changes; red, green and blue stay as they were.
  EXPECT_EQ(vis->meshColor, (Color{purple.r, purple.g, purple.b, MarkerlessTipsController::kTintAlpha}));

  // Two seconds later the legend replaces the top tip for three seconds.
  RunUntil(t0, 4.75);
  EXPECT_FALSE(Visible(legend));
  EXPECT_TRUE(topTip->ActiveSelf());
  RunUntil(t0, 5.75);
  EXPECT_TRUE(Visible(legend));
  EXPECT_FALSE(topTip->ActiveSelf());
  // The collider comes on when the legend ends, not when it appears.
  EXPECT_FALSE(collider->Enabled());
  // The legend appeared between 4.75 s and 5.75 s, so its three seconds end between 7.75 s and
  // 8.75 s. The two checks sit on those bounds.
  RunUntil(t0, 7.75);
  EXPECT_FALSE(tips->shortLegendIsShown());
  RunUntil(t0, 8.75);
  EXPECT_TRUE(tips->shortLegendIsShown());
  EXPECT_FALSE(Visible(legend));
  EXPECT_TRUE(topTip->ActiveSelf());
  EXPECT_TRUE(collider->Enabled());
}

TEST_F(MarkerlessTipsTest, LegendStartsOnceAndLaterModelsRepeatNothing) {
  Announce(0);
  tips->ShowTutorialForUnityButton();
  RoutineHandle first = tips->showingShortTutorialCoroutine;
  tips->ShowTutorialForUnityButton();
  EXPECT_EQ(tips->showingShortTutorialCoroutine.Status(), first.Status());
  // Counts from game time zero. Ten seconds outlast the whole sequence, which takes about eight
  // from the announcement.
  RunUntil(0, 10);
  ASSERT_TRUE(tips->shortLegendIsShown());
  // Undoes by hand what the finished legend switched on. If a later request or model ran the
  // sequence again, these would come back on.
  collider->SetEnabled(false);
  topTip->SetActive(false);
  tips->ShowTutorialForUnityButton();
  Announce(1);
  engine.StepFrames(40);
  EXPECT_FALSE(collider->Enabled());
  EXPECT_FALSE(topTip->ActiveSelf());
  EXPECT_FALSE(Visible(tutorial));
  EXPECT_FALSE(Visible(legend));
}

TEST_F(MarkerlessTipsTest, TintKeepsTheColourAtTheEndOfTheTutorial) {
  Announce();
  engine.Step();
  // Changed while the tutorial runs. The tint must therefore start from the colour present at its
  // end; one remembered from the start would bring back the old red, green and blue.
  vis->meshColor = {0.1f, 0.2f, 0.3f, 1.0f};  // written meanwhile, by placement say
  RunUntil(0, 4);
  EXPECT_EQ(vis->meshColor, (Color{0.1f, 0.2f, 0.3f, MarkerlessTipsController::kTintAlpha}));
}

TEST_F(MarkerlessTipsTest, TheHolderStaysParkedUntilTheLegendIsShown) {
  GameObject& holder = GameObject::Create("TVController");
  auto& park = holder.AddComponent<MarkerlessTVControllerTip>();
  park.tipsController = tips;
  engine.Step();
  EXPECT_EQ(holder.transform().Position(), kFarFarAway);
  // Moving the holder away and finding it back a frame later shows that parking is repeated, not
  // done once at the start.
  holder.transform().SetPosition({0, 0, 2});
  engine.Step();
  EXPECT_EQ(holder.transform().Position(), kFarFarAway);

  Announce();
  tips->ShowTutorialForUnityButton();
  while (!tips->shortLegendIsShown()) engine.Step();
  holder.transform().SetPosition({0, 0, 2});
  engine.Step();  // the frame it stops: parked one last time
  EXPECT_FALSE(park.Enabled());
  EXPECT_EQ(holder.transform().Position(), kFarFarAway);
  // With the component disabled, nothing overwrites this position any more.
  holder.transform().SetPosition({0, 0, 2});
  engine.Step();
  EXPECT_EQ(holder.transform().Position(), Vec3(0, 0, 2));
}

// The scene's holder is inactive until its first placement, so the legend
// ends while the tip is not running; the press that places the TV activates
// it, and a tap ends before the next frame could place it again.
TEST_F(MarkerlessTipsTest, AHolderPlacedAfterTheLegendStaysWhereThePressPutIt) {
  GameObject& holder = GameObject::Create("TVController");
  holder.transform().SetPosition(kFarFarAway);
  auto& park = holder.AddComponent<MarkerlessTVControllerTip>();
  park.tipsController = tips;
  holder.SetActive(false);
  Announce();
  tips->ShowTutorialForUnityButton();
  while (!tips->shortLegendIsShown()) engine.Step();
  engine.Step();
  // The next step is the tip's first frame since the legend ended. It must disable itself without
  // parking the holder, unlike a tip that was already running, which parks once more.
  holder.SetActive(true);
  holder.transform().SetPosition({0, 0, 2});
  engine.Step();
  EXPECT_FALSE(park.Enabled());
  EXPECT_EQ(holder.transform().Position(), Vec3(0, 0, 2));
}

struct DistanceCase {
  const char* name;
  Vec3 at;
  bool farTip;
  bool resetButton;
};

class FarAwayTest : public CoreTest, public ::testing::WithParamInterface<DistanceCase> {};

TEST_P(FarAwayTest, TipAndResetButtonByDistanceFromTheOrigin) {
  const DistanceCase& c = GetParam();
  GameObject& tv = GameObject::Create("TVController");
  tv.transform().SetPosition(c.at);
  GameObject& canvas = GameObject::CreateUI("Canvas");
  GameObject& tip = GameObject::CreateUI("FarAwayTip", &canvas.transform());
  Image& tipImage = tip.AddComponent<Image>();
  // This component sits on the canvas, which stays active while the tip object is switched off.
  // The reset button's component shares an object with its image, so only the image is toggled and
  // the object stays active.
  auto& faraway = canvas.AddComponent<MarkerlessTopTipFaraway>();
  faraway.currentTv = tv;
  faraway.btn = tipImage;
  faraway.btnParent = tip;
  GameObject& reset = GameObject::CreateUI("ResetButton", &canvas.transform());
  Image& resetImage = reset.AddComponent<Image>();
  auto& resetBtn = reset.AddComponent<MarkerlessResetBtn>();
  resetBtn.currentTv = tv;
  engine.StepFrames(2);
  EXPECT_EQ(tip.ActiveSelf(), c.farTip);
  EXPECT_EQ(tipImage.Enabled(), c.farTip);
  EXPECT_EQ(resetImage.Enabled(), c.resetButton);
  EXPECT_TRUE(reset.ActiveSelf());
  // And back, the other way.
  tv.transform().SetPosition(c.farTip ? Vec3(0, 0, 2) : kFarFarAway);
  engine.Step();
  EXPECT_EQ(tip.ActiveSelf(), !c.farTip);
  // Compares with farTip and not with the inverse of resetButton, because at exactly 100 both are
  // true: moved to 2 m, the tip goes but the button stays.
  EXPECT_EQ(resetImage.Enabled(), c.farTip);
}

// The limits overlap at 100: the tip shows from 100 up and the button up to 100, so both are on
// there. The case at 100.01 lies on the y axis, so height counts towards the distance too.
INSTANTIATE_TEST_SUITE_P(Distances, FarAwayTest,
                         ::testing::Values(DistanceCase{"placed", {0, 0, 2}, false, true},
                                           DistanceCase{"just_inside", {99.99f, 0, 0}, false, true},
                                           DistanceCase{"exactly_100", {100, 0, 0}, true, true},
                                           DistanceCase{"just_outside", {0, 100.01f, 0}, true, false},
                                           DistanceCase{"parked", kFarFarAway, true, false}),
                         [](const auto& i) { return std::string(i.param.name); });

struct SelectorCase {
  const char* name;
  std::function<bool()> improved;
  bool fullTutorialStays;  // the variant with TutorialSelector
};

class TutorialSelectorTest : public CoreTest, public ::testing::WithParamInterface<SelectorCase> {};

TEST_P(TutorialSelectorTest, ExactlyOneVariantStays) {
  const SelectorCase& c = GetParam();
  GameObject& basic = GameObject::Create("TutorialBasic");
  // Both selectors get the same callback before the first frame, and each decides only about its
  // own object.
  basic.AddComponent<TutorialSelector>().improvedTracking = c.improved;
  GameObject& part = GameObject::Create("TutorialPart");
  part.AddComponent<PartTutorSelector>().improvedTracking = c.improved;
  engine.Step();
  EXPECT_EQ(basic.ActiveSelf(), c.fullTutorialStays);
  EXPECT_EQ(part.ActiveSelf(), !c.fullTutorialStays);
}

// The unbound case holds an empty std::function, which throws std::bad_function_call if called. It
// must give the same result as a callback returning false.
INSTANTIATE_TEST_SUITE_P(Capability, TutorialSelectorTest,
                         ::testing::Values(SelectorCase{"improved", [] { return true; }, false},
                                           SelectorCase{"basic", [] { return false; }, true},
                                           SelectorCase{"unbound", nullptr, true}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace norvane::testing
