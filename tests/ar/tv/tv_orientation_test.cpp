// The orientation helpers on the TV templates: the panel pose and screen
// picture by placement and by tap, their state kept from the first
// activation, the part turner that only follows on show and hide, and the
// turning screen's portrait picture reading upright once the panel turns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ar/tv/leg_toggle.hpp"
#include "ar/tv/tv_prefab_rotator.hpp"
#include "ar/tv/tv_prefab_screen.hpp"
#include "ar/tv/tv_template_behaviours.hpp"
#include "ar/placement/place_object.hpp"
#include "core/tv_template.hpp"
#include "platform/engine/object_template.hpp"
#include "platform/render/renderer.hpp"
#include "tests/ar/ar_test_support.hpp"

using namespace engine;

namespace norvane::testing {
namespace {

class OrientationTest : public ARTest {
 protected:
  OrientationTest() : decorator_(TVTemplateDecorators::Add(AddTVTemplateBehaviours)) {
    turning.Diagonal = 43;
    turning.Template.Name = "Turning_43";
    turning.Template.TurningScreen = true;
    turning.Template.Stand.Type = TVTemplateData::LegType::Pedestal;
    turning.Prefab = BuildTVTemplate(43, turning.Template);
  }
  ~OrientationTest() override { TVTemplateDecorators::Remove(decorator_); }

  // An instance of `m`, started (first activation done).
  GameObject& Instance(const TVModel& m) {
    GameObject* tv = Instantiate(m.Prefab);
    engine.Step();
    return *tv;
  }
  static Transform& Panel(GameObject& tv) { return *tv.transform().Find("Panel"); }
  static TVPrefabScreenRotator& Pose(GameObject& tv) {
    return *Panel(tv).gameObject().GetComponent<TVPrefabScreenRotator>();
  }
  static TVPrefabScreenTexture& Picture(GameObject& tv) {
    return *tv.transform().Find("Panel/Screen")->gameObject().GetComponent<TVPrefabScreenTexture>();
  }
  PlaceObject& Touch() {
    GameObject& area = GameObject::Create("TouchArea");
    return area.AddComponent<PlaceObject>();
  }

  TVModel turning;

 private:
  int decorator_;
};

// What a viewer sees of a turning TV: the panel's rotation about its normal
// and which picture is on the screen.
std::string Seen(GameObject& tv) {
  const float z = tv.transform().Find("Panel")->LocalEulerAngles().z;
  auto& pic = *tv.transform().Find("Panel/Screen")->gameObject().GetComponent<TVPrefabScreenTexture>();
  const auto& mat = pic.Material();
  const bool portrait = mat && mat->GetTexture("_MainTex") == TVScreenPictures::Portrait() &&
                        mat->GetTexture("_EmissionMap") == TVScreenPictures::Portrait();
  const bool upright = Approximately(z, 0.0f, 1e-3f) || Approximately(z, 360.0f, 1e-3f);
  return std::string(upright                          ? "landscape"
                     : Approximately(z, 90.0f, 1e-3f) ? "turned"
                                                      : "odd") +
         (portrait ? "+portrait" : "+landscape");
}

struct Step {
  const char* action;  // "tap", "stand", "hang"
  const char* seen;
  InternalTVState state;
};

struct SequenceCase {
  const char* name;
  TVPlacement first;
  std::vector<Step> steps;
};

class TVScreenSequence : public OrientationTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(TVScreenSequence, FollowsPlacementAndTapsWithTheStateFromFirstActivation) {
  const SequenceCase& c = GetParam();
  GameStateManager& m = Manager(ARMode::Markerless);
  m.SetPlacementMode(c.first);
  PlaceObject& touch = Touch();
  GameObject& tv = Instance(turning);
  for (const Step& s : c.steps) {
    const std::string a = s.action;
    if (a == "tap") touch.OnMarkerlessUpdated.Raise();
    if (a == "stand") m.SetPlacementMode(TVPlacement::Standing);
    if (a == "hang") m.SetPlacementMode(TVPlacement::Hanging);
    EXPECT_EQ(Seen(tv), s.seen) << a;
    EXPECT_EQ(Pose(tv).State(), s.state) << a;
    EXPECT_EQ(Picture(tv).State(), s.state) << a;
  }
}

using S = InternalTVState;
INSTANTIATE_TEST_SUITE_P(Sequences, TVScreenSequence,
                         ::testing::Values(SequenceCase{"StandingThenTwoTaps",
                                                        TVPlacement::Standing,
                                                        {{"none", "landscape+landscape", S::Horizontal},
                                                         {"tap", "turned+portrait", S::Vertical},
                                                         {"tap", "landscape+landscape", S::Horizontal}}},
                                           SequenceCase{"HangingAfterActivationKeepsTheState",
                                                        TVPlacement::Standing,
                                                        {{"hang", "turned+portrait", S::Horizontal},
                                                         {"tap", "turned+portrait", S::Vertical},
                                                         {"tap", "landscape+landscape", S::Horizontal}}},
                                           SequenceCase{"HangingFromTheStart",
                                                        TVPlacement::Hanging,
                                                        {{"none", "turned+portrait", S::Vertical},
                                                         {"stand", "landscape+landscape", S::Vertical},
                                                         {"tap", "landscape+landscape", S::Horizontal}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrientationTest, InactiveTVIgnoresPlacementAndTaps) {
  GameStateManager& m = Manager(ARMode::Markerless);
  PlaceObject& touch = Touch();
  GameObject& tv = Instance(turning);
  tv.SetActive(false);
  m.SetPlacementMode(TVPlacement::Hanging);
  touch.OnMarkerlessUpdated.Raise();
  EXPECT_EQ(Seen(tv), "landscape+landscape");
  EXPECT_EQ(Pose(tv).State(), S::Horizontal);
}

TEST_F(OrientationTest, PictureWaitsForItsMaterialUntilFirstActivation) {
  GameStateManager& m = Manager(ARMode::Markerless);
  GameObject* tv = Instantiate(turning.Prefab);  // enabled, not yet started
  ASSERT_EQ(Picture(*tv).Material(), nullptr);
  m.SetPlacementMode(TVPlacement::Hanging);  // reaches it before it has a material
  engine.Step();
  EXPECT_EQ(Seen(*tv), "turned+portrait");  // first activation poses by the placement
  // Its material is its own: another TV's screen keeps the shared picture.
  GameObject& other = Instance(turning);
  m.SetPlacementMode(TVPlacement::Standing);
  EXPECT_NE(Picture(*tv).Material(), Picture(other).Material());
}

TEST_F(OrientationTest, PartTurnerFollowsOnlyWhenShownOrHidden) {
  GameStateManager& m = Manager(ARMode::Marker);
  GameObject& go = GameObject::Create("TV");
  go.SetActive(false);
  GameObject& part = GameObject::Create("Part", &go.transform());
  TVPrefabRotator& r = go.AddComponent<TVPrefabRotator>();
  r.targetObject = part.transform();
  r.floorRotation = {0, 0, 0};
  r.wallRotation = {0, 0, 90};
  m.SetPlacementMode(TVPlacement::Hanging);
  go.SetActive(true);
  EXPECT_NEAR(part.transform().LocalEulerAngles().z, 90, 1e-3);
  m.SetPlacementMode(TVPlacement::Standing);
  EXPECT_NEAR(part.transform().LocalEulerAngles().z, 90, 1e-3);  // still shown: no change
  go.SetActive(false);
  EXPECT_NEAR(part.transform().LocalEulerAngles().z, 0, 1e-3);
}

// Every template of the catalogue carries the helpers; only a turning one
// looks different when hung.
TEST_F(OrientationTest, OnlyATurningScreenChangesWhenHung) {
  GameStateManager& m = Manager(ARMode::Markerless);
  TVModel plain = turning;
  plain.Template.TurningScreen = false;
  plain.Prefab = BuildTVTemplate(43, plain.Template);
  for (const TVModel* model : {&plain, &turning}) {
    m.SetPlacementMode(TVPlacement::Standing);
    GameObject& tv = Instance(*model);
    ASSERT_NE(tv.GetComponent<LegToggle>(), nullptr);
    ASSERT_NE(tv.GetComponent<TVPrefabRotator>(), nullptr);
    const Vec3 standing = Panel(tv).LocalPosition();
    m.SetPlacementMode(TVPlacement::Hanging);
    const bool turns = model->Template.TurningScreen;
    EXPECT_EQ(Seen(tv), turns ? "turned+portrait" : "landscape+landscape");
    const TVGeometry g = ComputeTVGeometry(43, model->Template);
    // The turned panel rises so its lower edge stays where it was.
    EXPECT_NEAR(Panel(tv).LocalPosition().y - standing.y, turns ? (g.PanelWidth - g.PanelHeight) / 2 : 0, 1e-5);
    EXPECT_TRUE(tv.transform().Find("Panel/WallShadow")->gameObject().ActiveSelf());
    GameObject::DestroyImmediate(&tv);
  }
}

// Samples the drawn screen at a point given in fractions of the panel as the
// viewer sees it (x to the viewer's right, y up): the quad faces -z, seen by a
// viewer looking along +z, so the viewer's right is +x.
Color32 SeenAt(GameObject& tv, float fx, float fy) {
  Transform& screen = *tv.transform().Find("Panel/Screen");
  const auto& mesh = screen.gameObject().GetComponent<MeshFilter>()->sharedMesh;
  const Bounds b = mesh->GetBounds();
  // The screen's corners in the TV's frame give its extent as seen.
  Vec3 lo{1e9f}, hi{-1e9f};
  for (Vec3 c : {b.Min(), b.Max(), Vec3(b.Min().x, b.Max().y, 0), Vec3(b.Max().x, b.Min().y, 0)}) {
    const Vec3 p = tv.transform().InverseTransformPoint(screen.TransformPoint(c));
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  const Vec3 target{lo.x + fx * (hi.x - lo.x), lo.y + fy * (hi.y - lo.y), 0};
  const Vec3 local = screen.InverseTransformPoint(tv.transform().TransformPoint(target));
  const float u = (local.x - b.Min().x) / b.size.x, v = (local.y - b.Min().y) / b.size.y;
  auto tex = screen.gameObject().GetComponent<TVPrefabScreenTexture>()->Material()->MainTexture();
  return tex->GetPixel32(static_cast<int>(u * static_cast<float>(tex->Width())),
                         static_cast<int>(v * static_cast<float>(tex->Height())));
}

TEST_F(OrientationTest, PortraitPictureReadsUprightOnTheTurnedPanel) {
  GameStateManager& m = Manager(ARMode::Markerless);
  m.SetPlacementMode(TVPlacement::Hanging);
  GameObject& tv = Instance(turning);
  ASSERT_EQ(Seen(tv), "turned+portrait");
  // The moon high on the left, the sea along the bottom, the lighthouse on
  // the right.
  const Color32 moon = SeenAt(tv, 0.30f, 0.80f);
  EXPECT_GT(moon.r, 220);
  EXPECT_GT(moon.b, 180);
  const Color32 sea = SeenAt(tv, 0.5f, 0.05f);
  EXPECT_LT(sea.r + sea.g + sea.b, 150);
  const Color32 mirroredMoon = SeenAt(tv, 0.70f, 0.80f);
  EXPECT_LT(mirroredMoon.r, 200);
  // And the landscape picture upright on a standing TV: the sun on the right.
  m.SetPlacementMode(TVPlacement::Standing);
  const Color32 sun = SeenAt(tv, 0.68f, 0.62f);
  EXPECT_GT(sun.r, 240);
  EXPECT_GT(sun.g, 200);
  EXPECT_LT(SeenAt(tv, 0.32f, 0.62f).g, 200);
}

}  // namespace
}  // namespace norvane::testing
