#pragma once
// On the root of every TV template: the stand shows while the TV stands, the
// shadow on the wall while it hangs.
#include <string>

#include "core/catalogue.hpp"
#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"

namespace norvane {

class LegToggle : public engine::Component {
 public:
  // ---- template data ----
  engine::Ref<engine::GameObject> Leg;
  engine::Ref<engine::GameObject> WallShadow;

  // By the game state manager's placement: Standing shows the stand and hides
  // the shadow, Hanging the other way round.
  void HandlePlace();
  // Handler of TVPlacementChanged; the argument is ignored.
  void OnTvPlacementChanged(TVPlacement place);

  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;
  std::string TypeName() const override { return "LegToggle"; }

 private:
  engine::Connection placementChanged_;
};

}  // namespace norvane
