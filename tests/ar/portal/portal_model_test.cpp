// The portal model: built inactive, the pivots turned so a TV stands upright
// facing the doorway, and every TV of the catalogue fitting the showroom,
// standing on the cabinet and hanging on the back wall.
#include "ar/portal/portal_model.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ar/portal/portal_tv_controller.hpp"
#include "core/catalogue_loader.hpp"
#include "core/tv_template.hpp"
#include "tests/ar/portal/portal_test_support.hpp"

namespace norvane::testing {
namespace {

using D = PortalDimensions;
using engine::Vec3;

struct Box {
  Vec3 lo{1e9f}, hi{-1e9f};
};

// Bounds of the visible TV parts in the portal's frame.
Box PartsInPortal(const engine::GameObject& tv, const engine::Transform& portal) {
  Box b;
  for (const TVShape* s : tv.GetComponentsInChildren<TVShape>()) {
    const Vec3 h = s->Size * 0.5f;
    for (int i = 0; i < 8; ++i) {
      const Vec3 c{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
      const Vec3 p = portal.InverseTransformPoint(s->transform().TransformPoint(c));
      b.lo = glm::min(b.lo, p);
      b.hi = glm::max(b.hi, p);
    }
  }
  return b;
}

class PortalModelTest : public PortalSceneTest {};

TEST_F(PortalModelTest, StartsInactiveWithUprightPivotsFacingTheDoorway) {
  EXPECT_FALSE(portal.root->ActiveSelf());
  // Turn the portal as the spawner would, for a viewer ahead looking along +z.
  portal.root->transform().SetRotation(PortalSpawner::FacingRotation({0, -0.5f, 0.86f}, engine::kUp));
  for (engine::Transform* pivot : {portal.standingPivot, portal.hangingPivot}) {
    ExpectNear(pivot->Up(), engine::kUp);
    ExpectNear(-pivot->Forward(), {0, 0, -1});  // a template's screen faces its -z
    EXPECT_LT(portal.root->transform().InverseTransformPoint(pivot->Position()).y, 0);  // behind the door
  }
}

TEST_F(PortalModelTest, EveryCatalogueTVFitsStandingAndHanging) {
  const CatalogueLoadResult cat = LoadCatalogue(std::string(NV_SOURCE_DIR) + "/assets/catalogue.json");
  ASSERT_TRUE(cat) << cat.Error;
  portal.root->transform().SetPositionAndRotation({1, 0, 2},
                                                  PortalSpawner::FacingRotation({0.3f, -0.4f, 0.8f}, engine::kUp));
  portal.root->SetActive(true);
  const engine::Transform& frame = portal.root->transform();
  const float eps = 1e-3f, hw = D::RoomWidth / 2;
  int checked = 0;
  for (const TVDescription& line : cat.Catalogue->TVs) {
    for (const TVModel& model : line.AvailableModels) {
      const std::string what = line.Name + " " + std::to_string(model.Diagonal);
      // The catalogue's template, tagged and with its stand switch as the
      // application's templates have them.
      const TVModel m = ModelOf(engine::ObjectTemplate(model.Prefab.Name(), [&model](engine::GameObject& root) {
        model.Prefab.Builder()(root);
        root.SetTag("TV");
        if (!root.GetComponent<LegToggle>())
          root.AddComponent<LegToggle>().Leg = &root.transform().Find("Leg")->gameObject();
      }));
      tv->SetCurrentTV(&m);
      ASSERT_TRUE(tv->currentTV) << what;
      for (PortalTVPositionState state : {PortalTVPositionState::Standing, PortalTVPositionState::Hanging}) {
        if (tv->currentTVPositionState != state) tv->SwitchPositionFromEditor();
        const Box b = PartsInPortal(*tv->currentTV, frame);
        EXPECT_GE(b.lo.x, -hw + eps) << what;
        EXPECT_LE(b.hi.x, hw - eps) << what;
        EXPECT_GE(b.lo.y, -D::RoomDepth - eps) << what;
        EXPECT_LE(b.hi.y, -0.3f) << what;  // well behind the doorway
        EXPECT_LE(b.hi.z, D::RoomHeight - eps) << what;
        if (state == PortalTVPositionState::Standing) {
          EXPECT_NEAR(b.lo.z, D::CabinetHeight, eps) << what;  // on the cabinet
        } else {
          EXPECT_GE(b.lo.z, D::CabinetHeight + 0.3f) << what;  // clear of the cabinet
          EXPECT_NEAR(b.lo.y, -D::RoomDepth, 0.03f) << what;   // on the back wall, tilted off it at the top
        }
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace norvane::testing
