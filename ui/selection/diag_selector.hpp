#pragma once
// The diagonal toggles of the current TV line, one per model in list order;
// the first is switched on, which selects the line's default model. Every
// child of this object counts as a diagonal toggle.
//
// The selector follows line changes while it is enabled. Enabled again after
// a pause, it rebuilds only when the current line changed in the meantime,
// so a diagonal the user chose survives a hide and show of the panel.
#include <vector>

#include "core/catalogue.hpp"
#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/object_template.hpp"
#include "platform/ui/selectable.hpp"

namespace norvane {

class DiagSelector : public engine::Component {
 public:
  // ---- scene data ----
  engine::ObjectTemplate TogglePrototype;  // a DiagToggleVM with its toggle
  engine::Ref<engine::ToggleGroup> Group;

  // The game state manager's current line.
  const TVDescription* tvDescription() const;

  // Rebuilds the toggles from the current line; the argument is not used.
  void UpdateDiags(const TVDescription* tVDescription);
  // Removes every diagonal toggle (every child of this object).
  void ClearView();

  const std::vector<engine::Ref<engine::Toggle>>& Toggles() const { return toggles; }

  void OnEnable() override;
  void OnDisable() override;
  std::string TypeName() const override { return "DiagSelector"; }

 private:
  std::vector<engine::Ref<engine::Toggle>> toggles;
  engine::Connection lineChanged_;
  const TVDescription* builtFor_ = nullptr;
  bool built_ = false;
};

}  // namespace norvane
