#pragma once
// The sale-point labels of one TV line beside a TV: one combined label, or a
// label for the model and one per sale point, each joined to an anchor on
// the TV by its leader line. The whole container shows or hides with the
// application's sale-point switch.
//
// Rebuilding is left to whoever prepares the scene (the marker scene
// rebuilds when the TV on screen changes); the labels stay until the next
// rebuild.
#include <string>

#include "ar/marker/point_controller.hpp"
#include "core/catalogue.hpp"
#include "core/game_state_manager.hpp"
#include "platform/engine/event.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/object_template.hpp"

namespace norvane {

class SalePointSpawner : public engine::Component {
 public:
  // ---- scene data ----
  // A label: its root carries a PointController.
  engine::ObjectTemplate PointPrototype;
  engine::Ref<engine::Transform> PointStartPt;
  engine::Ref<engine::Transform> PTContainer;
  std::string TVModelName;
  int Diagonal = 0;
  float StartPointDiviation = -0.05f;
  float EndPointDiviation = -0.1f;
  engine::Vec3 InfoPTOffset{-0.3f, 0.2f, -0.3f};

  // Shows the container while the game state manager's flag is set.
  void ShowHideSalesPoints();
  void UpdatePoints_Single();
  void UpdatePoints_Multiple();

  void OnEnable() override;
  void OnDisable() override;
  std::string TypeName() const override { return "SalePointSpawner"; }
  std::string Describe() const override;

 private:
  // Clears the container and finds the line; none (with an error) when the
  // catalogue has no line of that name.
  const TVDescription* Begin();
  PointController* CreateLabel();
  void Place(PointController& label, engine::Vec3 start, engine::Vec3 end, std::string text);

  engine::Connection switched_;
  // The manager seen when enabled: a spawner torn down after it has no flag
  // to follow and must not look for a new manager.
  engine::Ref<GameStateManager> gsm_;
};

}  // namespace norvane
