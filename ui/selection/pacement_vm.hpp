#pragma once
// The standing / hanging switch. Its object is shown only while the AR
// runtime is the marker runtime (surface tracking places the TV by itself);
// it follows every runtime change for as long as it exists, also while
// hidden.
#include "platform/engine/object.hpp"

namespace norvane {

class PacementVM : public engine::Component {
 public:
  // Called by the scene's placement buttons.
  void SetStanding();
  void SetHanging();

  void Start() override;
  std::string TypeName() const override { return "PacementVM"; }

 private:
  void ApplyRuntime();
};

}  // namespace norvane
