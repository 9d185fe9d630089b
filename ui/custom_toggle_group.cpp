#include "ui/custom_toggle_group.hpp"

#include <algorithm>

namespace norvane {

namespace {
void SetActive(const engine::Ref<engine::GameObject>& r, bool on) {
  if (engine::GameObject* g = r.Get()) g->SetActive(on);
}
}  // namespace

void CustomToggleGroup::Awake() {
  toggles.clear();
  SetActive(arSearch, false);
  SetActive(buyBtn, false);
}

void CustomToggleGroup::RegisterToggle(engine::Toggle& toggle) {
  // Handlers already on the toggle see this; the group's own is not yet there.
  toggle.SetIsOn(false);
  engine::Ref<engine::Toggle> ref(toggle);
  Subscribe(toggle.onValueChanged, [this, ref](bool on) { OnValueChange(ref.Get(), on); });
  if (std::none_of(toggles.begin(), toggles.end(), [&](const auto& r) { return r.Get() == &toggle; }))
    toggles.push_back(ref);
}

void CustomToggleGroup::UnregisterToggle(engine::Toggle& toggle) {
  std::erase_if(toggles, [&](const auto& r) { return !r || r.Get() == &toggle; });
}

void CustomToggleGroup::OnValueChange(engine::Toggle* sender, bool res) {
  SetActive(diagSelector, true);
  SetActive(tvAttention, false);
  SetActive(arSearch, true);
  SetActive(buyBtn, true);
  if (!res) return;
  // A copy: each toggle switched off comes back here with off.
  for (engine::Toggle* t : Toggles())
    if (t != sender) t->SetIsOn(false);
}

std::vector<engine::Toggle*> CustomToggleGroup::Toggles() const {
  std::vector<engine::Toggle*> out;
  for (const auto& r : toggles)
    if (engine::Toggle* t = r.Get()) out.push_back(t);
  return out;
}

}  // namespace norvane
