/*
 * Binding only stores the model and writes the label; the model reaches the game state when the
 * toggle goes on, so SetDataContext has to come first.
 */
#include "ui/selection/diag_toggle_vm.hpp"

#include "core/game_state_manager.hpp"

namespace norvane {

void DiagToggleVM::Awake() {
  // The nearest group on this object or above makes the diagonals exclusive.
  if (engine::Toggle* own = GetComponent<engine::Toggle>())
    if (engine::ToggleGroup* g = gameObject().GetComponentInParent<engine::ToggleGroup>()) own->SetGroup(g);
}

std::string DiagToggleVM::DiagonalText(int diagonal) {
  return std::to_string(diagonal) + '"';
}

void DiagToggleVM::SetDataContext(const TVModel* m) {
  mDataContext = m;
  if (engine::Text* l = Label.Get()) l->SetText(m ? DiagonalText(m->Diagonal) : std::string());
}

void DiagToggleVM::ValueChanged(bool val) {
  // Going off selects nothing, so a toggle switched off by its group cannot replace the model of
  // the one switched on.
  if (val) GameStateManager::Instance().SetSelectedModel(mDataContext);
  SetColor();
}

void DiagToggleVM::SetColor() {
  engine::Text* l = Label.Get();
  if (!l) return;
  engine::Toggle* t = Toggle.Get();
  l->SetColor(t && t->IsOn() ? ActiveColor : PassiveColor);
}

}  // namespace norvane
