#pragma once
// The fit and size panel: while a TV is placed it tells the user the
// model's real outer size, how far the phone is from the screen and whether
// the diagonal suits that distance (with the line's diagonal that suits it
// best), and, where the room's surfaces have been found, whether the TV as
// placed runs into furniture or past the end of its wall. When the diagonal
// changes while a TV is shown, the previous size stays a few seconds as a
// fading outline at the same spot, so the two can be compared in the room.
//
// It only reads: the game state, the placed TV and what tracking found
// (never the room itself).
#include <optional>
#include <string>
#include <vector>

#include "ar/fit/fit_geometry.hpp"
#include "core/catalogue.hpp"
#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"

namespace norvane {

class PortalTVController;

class FitPanel : public engine::Component {
 public:
  static constexpr const char* kOutlineName = "SizeOutline";

  // ---- scene data ----
  engine::Ref<engine::GameObject> Content;  // shown while a TV is placed
  engine::Ref<engine::Text> SizeText;
  engine::Ref<engine::Text> DistanceText;
  engine::Ref<engine::Text> WarningText;
  // Warn about furniture and wall ends (where surfaces are found).
  bool CheckCollisions = false;
  float OutlineSeconds = 4.0f;

  // What the panel measured in the last frame.
  struct Reading {
    bool placed = false;
    double distance = 0;                 // phone to the screen's centre, metres
    std::optional<double> centreHeight;  // screen centre above the found floor
    bool hitsFurniture = false;
    bool pastWallEnd = false;
    bool coversOpening = false;  // a hanging TV over a found door or window
  };
  const Reading& Last() const { return last_; }

  void Awake() override;
  void LateUpdate() override;
  void OnDestroy() override;
  std::string TypeName() const override { return "FitPanel"; }
  std::string Describe() const override;

 private:
  struct Shown {
    engine::Ref<engine::Transform> holder;  // what the TV instance hangs under
    std::vector<engine::Vec3> outline;      // the panel's front, in the holder's frame
  };
  void Measure(engine::Transform& tv, const TVModel& model, const PortalTVController* portal);
  void SpawnOutline(const Shown& shown);
  void SetTexts(const std::string& size, const std::string& distance, const std::string& warning);

  Reading last_;
  std::optional<Shown> shown_;
  std::optional<Shown> outlinePending_;
  engine::ScopedConnection modelChanged_;
};

// The comparison outline: its line fades out over `Seconds` and the object
// goes.
class OutlineFade : public engine::Component {
 public:
  float Seconds = 4.0f;
  void Update() override;
  std::string TypeName() const override { return "OutlineFade"; }
  std::string Describe() const override;

 private:
  float elapsed_ = 0;
};

// The placed TV on screen: the first live, placed instance among the TV
// holders and the portal's TV (with its controller); none while none is
// placed.
struct PlacedTV {
  engine::Transform* tv = nullptr;
  const PortalTVController* portal = nullptr;
};
PlacedTV FindPlacedTV();

}  // namespace norvane
