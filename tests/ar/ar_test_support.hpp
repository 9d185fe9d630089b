#pragma once
// Shared pieces of the AR tests: a state manager over a small catalogue in a
// chosen mode, and TV templates whose reference points are easy to check.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ar/marker/tracking_controller.hpp"
#include "core/catalogue.hpp"
#include "core/game_state_manager.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/object_template.hpp"
#include "tests/core/core_test_support.hpp"

namespace norvane::testing {

// A template with "Vesa" at `vesa` and, when `withPivot`, "Pivot" at `pivot`,
// plus a deeper "Vesa" that must not be taken for the reference point.
inline engine::ObjectTemplate PointTemplate(const std::string& name, engine::Vec3 vesa, bool withPivot,
                                            engine::Vec3 pivot = engine::Vec3(0)) {
  return engine::ObjectTemplate(name, [=](engine::GameObject& root) {
    engine::GameObject& body = engine::GameObject::Create("Body", &root.transform());
    engine::GameObject::Create("Vesa", &body.transform()).transform().SetLocalPosition({5, 5, 5});
    engine::GameObject::Create("Vesa", &root.transform()).transform().SetLocalPosition(vesa);
    if (withPivot) engine::GameObject::Create("Pivot", &root.transform()).transform().SetLocalPosition(pivot);
  });
}

// One line, "Probe", with a model that has a pivot and one that has none.
inline std::shared_ptr<const TVConfigs> PointCatalogue() {
  auto c = std::make_shared<TVConfigs>();
  TVDescription d;
  d.Name = "Probe";
  TVModel a;
  a.Diagonal = 43;
  a.Prefab = PointTemplate("Probe_43", {0, 0.4f, 0.02f}, true, {0, 0.1f, 0.03f});
  TVModel b;
  b.Diagonal = 55;
  b.Prefab = PointTemplate("Probe_55", {0, 0.5f, 0.04f}, false);
  d.AvailableModels = {a, b};
  d.SalePoints = {"first", "second"};
  c->TVs = {d};
  return c;
}

class ARTest : public CoreTest {
 protected:
  ARTest() { TrackingController::IsOneOrMoreTVEnabled = false; }
  ~ARTest() override { TrackingController::IsOneOrMoreTVEnabled = false; }

  GameStateManager& Manager(ARMode mode, std::shared_ptr<const TVConfigs> cfg = PointCatalogue()) {
    GameStateManager::ChooseARMode(mode);
    GameStateManager& m = MakeManager(cfg);
    return m;
  }
  const TVModel* ModelOf(int diag) const {
    for (const TVDescription& d : catalogue->TVs)
      for (const TVModel& m : d.AvailableModels)
        if (m.Diagonal == diag) return &m;
    return nullptr;
  }
  // Chooses the line and then the model of that diagonal.
  void Choose(GameStateManager& m, int diag) {
    if (!m.CurrentTvDescription()) m.SetCurrentTvDescription(&catalogue->TVs[0]);
    m.SetSelectedModel(ModelOf(diag));
  }
};

}  // namespace norvane::testing
