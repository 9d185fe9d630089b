/*
 * Keeps a row of toggles in step with the current TV line. Enabling subscribes to line changes,
 * and a rebuild clears the row, then makes and binds a toggle for each model. Switching the first
 * one on at the end passes its model to the game state through DiagToggleVM.
 */
#include "ui/selection/diag_selector.hpp"

#include "core/game_state_manager.hpp"
#include "platform/engine/log.hpp"
#include "platform/ui/layout.hpp"
#include "ui/selection/diag_toggle_vm.hpp"
#include "ui/transform_extentions.hpp"

namespace norvane {

const TVDescription* DiagSelector::tvDescription() const {
  return GameStateManager::Instance().CurrentTvDescription();
}

void DiagSelector::OnEnable() {
  GameStateManager& gsm = GameStateManager::Instance();
  lineChanged_ = Subscribe(gsm.TVDescriptionChanged, [this](const TVDescription* d) { UpdateDiags(d); });
  // built_ tells a row that was never built from one built for no line, as builtFor_ is null in
  // both cases.
  if (!built_ || builtFor_ != gsm.CurrentTvDescription()) UpdateDiags(gsm.CurrentTvDescription());
}

void DiagSelector::OnDisable() {
  lineChanged_.Disconnect();
}

void DiagSelector::UpdateDiags(const TVDescription* /*tVDescription*/) {
  ClearView();
  const TVDescription* line = tvDescription();
  // Recorded before the early returns, so enabling again with the same line does not repeat a
  // build that ended without toggles.
  built_ = true;
  builtFor_ = line;
  if (!line || line->AvailableModels.empty()) {
    engine::Log::Warning("[DiagSelector] No current TV line with models: no diagonals to show");
    return;
  }
  for (const TVModel& model : line->AvailableModels) {
    engine::GameObject* go = engine::Instantiate(TogglePrototype, &transform(), true);
    DiagToggleVM* vm = go ? go->GetComponent<DiagToggleVM>() : nullptr;
    engine::Toggle* t = vm ? vm->Toggle.Get() : nullptr;
    if (!t) {
      engine::Log::Error("[DiagSelector] The toggle template \"" + TogglePrototype.Name() +
                         "\" has no DiagToggleVM with a toggle; no diagonals built");
      if (go) engine::GameObject::DestroyImmediate(go);
      return;
    }
    // The model must be bound before the toggle goes on, since ValueChanged passes on whatever is
    // bound at that moment.
    vm->SetDataContext(&model);
    go->SetName(DiagToggleVM::DiagonalText(model.Diagonal));
    if (engine::ToggleGroup* g = Group.Get()) t->SetGroup(g);
    toggles.emplace_back(t);
  }
  // front() exists here: the line has at least one model, and a failed build has already returned.
  if (engine::Toggle* first = toggles.front().Get()) first->SetIsOn(true);
  // The row lays its children out after the frame's updates, and only once
  // it has started: the row revealed by this very choice has not, so the
  // toggles would be drawn on top of each other for a frame.
  if (auto* row = GetComponent<engine::HorizontalLayoutGroup>()) row->SetLayout();
}

void DiagSelector::ClearView() {
  for (const auto& ref : toggles)
    if (engine::Toggle* t = ref.Get()) {
      t->SetGroup(nullptr);
      if (engine::ToggleGroup* g = Group.Get()) g->UnregisterToggle(*t);
    }
  TransformExtentions::DestroyAllChildren(transform());
  toggles.clear();
}

}  // namespace norvane
