// Sale points: the labels built for a line (one combined label or one per
// point), their fan of leader lines, the container following the switch, a
// missing line, and the label following the TV and the camera every frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ar/marker/point_controller.hpp"
#include "ar/marker/sale_point_button.hpp"
#include "ar/marker/sale_point_spawner.hpp"
#include "platform/render/camera.hpp"
#include "tests/ar/ar_test_support.hpp"

using namespace engine;

namespace norvane::testing {
namespace {

// A label as the scene builds it: start, end with the text, and the line.
ObjectTemplate Label() {
  // The text rectangle hangs under the end point, so it moves and turns with it; the line is a
  // sibling, so turning the end point towards the camera leaves the line alone.
  return ObjectTemplate("SalePoint", [](GameObject& root) {
    auto& pc = root.AddComponent<PointController>();
    GameObject& start = GameObject::Create("Start", &root.transform());
    GameObject& end = GameObject::Create("End", &root.transform());
    GameObject& line = GameObject::Create("Line", &root.transform());
    GameObject& rect = GameObject::CreateUI("LabelRect", &end.transform());
    auto& text = rect.AddComponent<Text>();
    // Without wrapping, the preferred width follows the text itself and not the current width of
    // the rectangle.
    text.wrap = false;
    pc.StartPt = start.transform();
    pc.EndPt = end.transform();
    pc.Line = line.transform();
    pc.Label = text;
    pc.LabelRect = rect.transform();
  });
}

// Holds an enabled spawner with its references set but no labels requested; each test calls the
// update method it needs.
class SalePointsTest : public ARTest {
 protected:
  SalePointsTest() {
    Manager(ARMode::Marker);
    GameObject& go = GameObject::Create("Spawner");
    // The spawner reads the switch when it is enabled, so its container and other fields are set
    // while the object is inactive.
    go.SetActive(false);
    anchor = &GameObject::Create("Anchor", &go.transform());
    anchor->transform().SetPosition({1, 2, 3});
    container = &GameObject::Create("Labels", &go.transform());
    spawner = &go.AddComponent<SalePointSpawner>();
    spawner->PointPrototype = Label();
    spawner->PointStartPt = anchor->transform();
    spawner->PTContainer = container->transform();
    spawner->TVModelName = "Probe";
    spawner->Diagonal = 43;
    go.SetActive(true);
  }
  // Returns the labels in child order, which the tests index by. Call it again after each rebuild,
  // since the earlier pointers belong to replaced labels.
  std::vector<PointController*> Labels() const {
    std::vector<PointController*> out;
    for (Transform* t : container->transform().Children())
      out.push_back(t->gameObject().GetComponent<PointController>());
    return out;
  }

  GameObject* anchor = nullptr;
  GameObject* container = nullptr;
  SalePointSpawner* spawner = nullptr;
};

// A failed ASSERT here leaves only this helper; the calling test goes on with its next check.
void ExpectAt(const Ref<Transform>& t, Vec3 want, const std::string& what) {
  ASSERT_TRUE(t) << what;
  EXPECT_TRUE(Approximately(t->Position(), want, 1e-5f))
      << what << ": " << t->Position().x << ", " << t->Position().y << ", " << t->Position().z;
}

TEST_F(SalePointsTest, MultipleLabelsFanOutFromTheAnchor) {
  spawner->UpdatePoints_Multiple();
  const auto labels = Labels();
  ASSERT_EQ(labels.size(), 3u);  // the model and its two points
  EXPECT_EQ(labels[0]->Text, "<size=200%>Probe</size>\n43\"");
  EXPECT_EQ(labels[1]->Text, "first");
  EXPECT_EQ(labels[2]->Text, "second");
  // Each point's start drops half as far as its end, which spreads the lines. For the second point
  // the start is at y = 2 - 0.125 = 1.875 and the end at 2 + 0.2 - 0.25 = 1.95.
  const Vec3 a{1, 2, 3}, offset{-0.3f, 0.2f, -0.3f};
  ExpectAt(labels[0]->StartPt, a, "model start");
  ExpectAt(labels[0]->EndPt, a + offset, "model end");
  ExpectAt(labels[1]->StartPt, a + Vec3(0, -0.075f, 0), "first start");
  ExpectAt(labels[1]->EndPt, a + offset + Vec3(0, -0.15f, 0), "first end");
  ExpectAt(labels[2]->StartPt, a + Vec3(0, -0.125f, 0), "second start");
  ExpectAt(labels[2]->EndPt, a + offset + Vec3(0, -0.25f, 0), "second end");
  // A rebuild replaces them in the same frame.
  spawner->UpdatePoints_Single();
  // No frame has run since the first build, so old labels left under the container until the
  // frame's end would be counted here.
  ASSERT_EQ(Labels().size(), 1u);
  // Every point ends with its own line break, so one also stands before the closing tag.
  EXPECT_EQ(Labels()[0]->Text, "Probe<size=70%> 43\"\nfirst\nsecond\n</size>");
}

TEST_F(SalePointsTest, LineWithoutSalePointsAndMissingLine) {
  // Works on a copy, so clearing the points does not touch the configuration it was copied from.
  auto cfg = std::make_shared<TVConfigs>(*PointCatalogue());
  cfg->TVs[0].SalePoints.clear();
  GameStateManager::Instance().Config = cfg;
  spawner->UpdatePoints_Single();
  ASSERT_EQ(Labels().size(), 1u);
  // With no points the size tag is still opened and closed around the diagonal, so the markup
  // stays balanced.
  EXPECT_EQ(Labels()[0]->Text, "Probe<size=70%> 43\"\n</size>");
  spawner->UpdatePoints_Multiple();
  ASSERT_EQ(Labels().size(), 1u);  // the model label alone

  spawner->TVModelName = "probe";  // names match exactly
  spawner->UpdatePoints_Multiple();
  // The model label from the previous call is gone too: a failed lookup clears the container
  // instead of leaving labels of another line.
  EXPECT_TRUE(Labels().empty());
  EXPECT_EQ(log.Matching("error: [SalePointSpawner] No TV line named \"probe\"").size(), 1u);
}

TEST_F(SalePointsTest, ContainerFollowsTheSwitchOnlyWhileEnabled) {
  SalePointButton& button = GameObject::Create("Switch").AddComponent<SalePointButton>();
  EXPECT_FALSE(container->ActiveSelf());  // enabled with the flag off
  button.ShowHide(true);
  EXPECT_TRUE(container->ActiveSelf());
  button.ShowHide(true);  // a repeated value is harmless
  EXPECT_TRUE(container->ActiveSelf());
  // While disabled, the spawner leaves the container as it was, so the stored flag and the visible
  // state may differ until it is enabled again.
  spawner->SetEnabled(false);
  button.ShowHide(false);  // only stored
  EXPECT_TRUE(container->ActiveSelf());
  spawner->SetEnabled(true);  // takes the flag at once
  EXPECT_FALSE(container->ActiveSelf());
}

TEST_F(SalePointsTest, LabelFollowsItsPointsAndTheCameraEveryFrame) {
  GameObject& cam = GameObject::Create("Camera");
  cam.SetTag(Camera::kMainCameraTag);
  cam.AddComponent<Camera>();
  cam.transform().SetPosition({0, 1.5f, -2});
  // The flag starts off and keeps the container inactive; it is switched on so that the labels
  // under it get their frame updates.
  GameObject::Create("Switch").AddComponent<SalePointButton>().ShowHide(true);
  spawner->UpdatePoints_Multiple();
  engine.Step();
  // The reference stays valid because this test does not rebuild the labels after this point.
  PointController& pc = *Labels()[0];
  // Reads the positions anew on each call. As built, the ends differ by (-0.3, 0.2, -0.3), so the
  // line is centred at (0.85, 2.1, 2.85) and scaled to a length of about 0.469.
  auto check = [&](const char* when) {
    const Vec3 a = pc.StartPt->Position(), b = pc.EndPt->Position();
    EXPECT_TRUE(Approximately(pc.Line->Position(), (a + b) * 0.5f, 1e-4f)) << when;
    // Both vectors have unit length, so a dot product within 1e-4 of 1 means they agree to about
    // 0.8 degrees.
    EXPECT_NEAR(glm::dot(pc.Line->Forward(), glm::normalize(b - a)), 1.0f, 1e-4f) << when;
    EXPECT_TRUE(Approximately(pc.Line->LocalScale(), Vec3(0.04f, 0.04f, glm::length(b - a)), 1e-4f)) << when;
    const Vec3 toCam = glm::normalize(cam.transform().Position() - b);
    EXPECT_NEAR(glm::dot(pc.EndPt->Forward(), toCam), 1.0f, 1e-4f) << when;
    EXPECT_EQ(pc.Label->text, pc.Text) << when;
    EXPECT_NEAR(pc.LabelRect->SizeDelta().x, pc.Label->PreferredWidth(), 1e-3f) << when;
    EXPECT_NEAR(pc.LabelRect->SizeDelta().y, pc.Label->PreferredHeight(), 1e-3f) << when;
  };
  check("built");
  // The end point, camera and text all change before a single step, so one frame must bring
  // everything up to date. The line now spans (1, 2, 3) to (3, 1, 0), about 3.742 long.
  pc.EndPt->SetPosition({3, 1, 0});
  cam.transform().SetPosition({-2, 0.5f, 1});
  pc.Text = "longer text\nover two lines";
  engine.Step();
  check("moved");
  // The size checks compare two computed values and would also pass if both were zero; this rules
  // that out for the height.
  EXPECT_GT(pc.LabelRect->SizeDelta().y, 0);
}

}  // namespace
}  // namespace norvane::testing
