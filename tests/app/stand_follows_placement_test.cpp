// The stand and the wall shadow follow the placement for every model of the
// shipped catalogue in every mode: a TV created standing shows its stand and
// no shadow; hung (the placement buttons and taps in Marker mode, a wall in
// Markerless mode, the portal's own switch in Portal mode) it shows the
// shadow and no stand; stood again, the stand is back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ar/portal/portal_tv_controller.hpp"
#include "ar/tv/leg_toggle.hpp"
#include "ar/tv/tv_scene_controller.hpp"
#include "core/game_state_manager.hpp"
#include "tests/support/scenario_run.hpp"

namespace norvane::app {
namespace {

// What is wrong with the stand and shadow of the shown TV `tv`, or "".
std::string StandFault(const engine::GameObject* tv, bool standing) {
  // Checks go from the TV down to its parts and stop at the first fault, so one missing object
  // gives one clear reason and later lines can use the pointers.
  if (!tv || !tv->ActiveInHierarchy()) return "not shown";
  const auto* legs = tv->GetComponent<LegToggle>();
  if (!legs) return "no stand switch";
  const engine::GameObject* leg = legs->Leg.Get();
  const engine::GameObject* shadow = legs->WallShadow.Get();
  if (!leg || !shadow) return "no stand or shadow";
  // ActiveSelf reads the part's own switch; the TV above it was already found active in the
  // hierarchy.
  if (leg->ActiveSelf() != standing) return standing ? "stand hidden" : "stand shown";
  // The shadow must be the opposite of the stand, so equality is the fault here: for a standing
  // TV, an active shadow gives "shadow shown".
  if (shadow->ActiveSelf() == standing) return standing ? "shadow shown" : "shadow hidden";
  return "";
}

TEST(StandFollowsPlacement, EveryModelCreatedStandingThenHungInEveryMode) {
  std::vector<std::string> faults;
  std::size_t checked = 0;
  // The step runs inside run.Run() and writes to faults and checked by reference; both are
  // declared first so that they outlive the run.
  test::AddTestStep("hang_every_tv", [&](Runner& r, const Step& s) {
    const std::string mode = s.body.at("hang_every_tv").get<std::string>();
    GameStateManager& gsm = GameStateManager::Instance();
    PortalTVController* portal = nullptr;
    TVSceneController* holder = nullptr;
    if (mode == "Portal") {
      const auto found = r.FindObjects("PortalTouchArea");
      if (!found.empty()) portal = found.front()->GetComponent<PortalTVController>();
    } else {
      const auto found = r.FindObjects(mode == "Marker" ? "NorvaneAR/Turntable/TVHolder" : "TVController");
      if (!found.empty()) holder = found.front()->GetComponent<TVSceneController>();
    }
    // With neither controller there is nothing to check, so the step returns false instead of
    // passing with no model looked at.
    if (!portal && !holder) return false;
    // Asks the controller again on each call, because selecting a model can change which TV is
    // current.
    auto shown = [&]() -> const engine::GameObject* {
      if (portal) return portal->currentTV.Get();
      const engine::Transform* t = holder->CurrentTV();
      return t ? &t->gameObject() : nullptr;
    };
    auto place = [&](bool standing) {
      if (!portal) {
        gsm.SetPlacementMode(standing ? TVPlacement::Standing : TVPlacement::Hanging);
      } else if ((portal->currentTVPositionState == PortalTVPositionState::Standing) != standing) {
        // The portal's switch takes no wanted position, so it is called only when the present
        // state differs from the one asked for.
        portal->SwitchPositionFromEditor();
      }
    };
    // Both loops go by reference: the state manager is handed the addresses of these entries, and
    // a loop copy would be gone after its turn.
    for (const TVDescription& line : gsm.Config->TVs) {
      gsm.SetCurrentTvDescription(&line);
      for (const TVModel& m : line.AvailableModels) {
        const std::string what = mode + ": " + line.Name + " " + std::to_string(m.Diagonal) + "\" ";
        // Placement is set before the model is selected, so that the TV is created standing and
        // not stood up afterwards.
        place(true);
        gsm.SetSelectedModel(&m);
        // The check comes a frame later, once the scene has had a step to take up the change.
        r.StepFrame();
        if (std::string f = StandFault(shown(), true); !f.empty()) faults.push_back(what + "created standing: " + f);
        place(false);
        r.StepFrame();
        if (std::string f = StandFault(shown(), false); !f.empty()) faults.push_back(what + "hung: " + f);
        place(true);
        r.StepFrame();
        if (std::string f = StandFault(shown(), true); !f.empty()) faults.push_back(what + "stood again: " + f);
        ++checked;
      }
    }
    // True even when faults were found: they are kept in the list, so the run goes on to the other
    // modes and reports everything at the end.
    return true;
  });

  test::ScenarioRun run;
  // Before each hang_every_tv an expect confirms that the mode is ready: the marker's status, then
  // an active TVController, then an active Portal. Markerless and Portal first need a model
  // chosen, a moving camera and a tap on the screen.
  run.WriteSteps(R"({"wait": 1.0}, {"click": "MarkerButton"}, {"wait": 1.0},
      {"camera": {"position": [0, 1.0, -0.75], "look_at": [0, 0.42, -0.3]}}, {"wait": 0.5},
      {"expect": {"marker_status": {"NorvaneAR": 3}}}, {"hang_every_tv": "Marker"},
      {"click": "HomeButton"}, {"wait": 1.0}, {"click": "MarkerlessButton"}, {"wait": 1.0},
      {"click": "Vista V60"}, {"click": "55\""}, {"camera": {"tremor": 0.002}},
      {"camera": {"position": [1.5, 1.4, -1.5], "look_at": [1.5, 0, 0.5], "over": 1.5}}, {"wait": 9.0},
      {"camera": {"tremor": 0}}, {"pointer": "down", "x": 540, "y": 600}, {"frames": 2},
      {"pointer": "up", "x": 540, "y": 600}, {"frames": 1},
      {"expect": {"active": ["TVController"]}}, {"hang_every_tv": "Markerless"},
      {"click": "HomeButton"}, {"wait": 1.0}, {"click": "PortalButton"}, {"wait": 0.5},
      {"click": "Vista V60"}, {"click": "55\""}, {"click": "CatalogueHandle"}, {"camera": {"tremor": 0.002}},
      {"camera": {"position": [0.3, 1.35, -0.9], "look_at": [0.3, 0.0, 0.6], "over": 2.0}}, {"wait": 4.0},
      {"camera": {"position": [0.0, 1.35, -0.9], "look_at": [0.0, 0.0, 0.6], "over": 2.0}}, {"wait": 6.0},
      {"pointer": "down", "x": 540, "y": 700}, {"pointer": "up", "x": 540, "y": 700}, {"frames": 1},
      {"expect": {"active": ["Portal"]}}, {"hang_every_tv": "Portal"})");
  ASSERT_EQ(run.Run(), 0) << run.Err();
  // The count adds up over three modes: 11 models in each give 33 and pass, 10 give 30 and fail.
  // An empty catalogue therefore cannot pass unnoticed.
  EXPECT_GT(checked, 30u);
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace norvane::app
