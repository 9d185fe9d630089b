#pragma once
// One-way access to a toggle for the scene's buttons: one kind of button may
// only switch it on, another may only switch it off.
#include "platform/engine/object.hpp"
#include "platform/ui/selectable.hpp"

namespace norvane {

class TVToggleController : public engine::Component {
 public:
  // The toggle on this object, taken when first activated.
  engine::Ref<engine::Toggle> toggle;

  // Only while the toggle is off: sets it to value (so it can only go on).
  void SwitchToggle(bool value);
  // Only while the toggle is on: sets it to value (so it can only go off).
  void SwitchToggleForBottomStash(bool value);

  void Start() override;
  std::string TypeName() const override { return "TVToggleController"; }
};

}  // namespace norvane
