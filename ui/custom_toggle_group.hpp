#pragma once
// One-of-many group of the catalogue tiles. As soon as any tile changes it
// reveals the widgets that need a chosen TV and hides the notice shown
// before; they stay revealed for the life of the scene. It does not keep a
// toggle on: switching off the one that is on leaves none on.
#include <vector>

#include "platform/engine/object.hpp"
#include "platform/ui/selectable.hpp"

namespace norvane {

class CustomToggleGroup : public engine::Component {
 public:
  // ---- scene data ----
  engine::Ref<engine::GameObject> diagSelector;
  engine::Ref<engine::GameObject> tvAttention;
  engine::Ref<engine::GameObject> arSearch;
  engine::Ref<engine::GameObject> buyBtn;

  // Switches the toggle off (before listening to it), then listens to it.
  void RegisterToggle(engine::Toggle& toggle);
  // Only forgets the toggle; its handler stays subscribed (callers destroy
  // the toggle right after).
  void UnregisterToggle(engine::Toggle& toggle);
  void OnValueChange(engine::Toggle* sender, bool res);

  // Registered toggles that still exist, in registration order.
  std::vector<engine::Toggle*> Toggles() const;

  void Awake() override;
  std::string TypeName() const override { return "CustomToggleGroup"; }

 private:
  std::vector<engine::Ref<engine::Toggle>> toggles;  // no duplicates
};

}  // namespace norvane
