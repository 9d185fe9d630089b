/*
 * Keeps the state of the interactive widgets and raises their events. Pointer input takes effect
 * only when IsInteractable holds, and then goes through the same functions that code calls. Toggle
 * and Slider pass their changes through a private Set, which returns early when the value stays
 * the same. A toggle that goes on tells its group, and the group switches the others off through
 * their own setters, so each of them updates its graphic and reports for itself.
 */
#include "platform/ui/selectable.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine {

bool Selectable::IsInteractable() const {
  return interactable && IsActiveAndEnabled() && CanvasGroup::AllowsInteraction(gameObject());
}

// ---- Button ------------------------------------------------------------------

void Button::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  Press();
}

void Button::Press() {
  if (!IsInteractable()) return;
  onClick.Raise();
}

// ---- Toggle ------------------------------------------------------------------

void Toggle::SetIsOn(bool on) {
  Set(on, true);
}
void Toggle::SetIsOnWithoutNotify(bool on) {
  Set(on, false);
}

void Toggle::Set(bool on, bool notify) {
  if (isOn_ == on) return;
  ToggleGroup* g = group_.Get();
  // The group's rules bind only while both the group and this toggle's object are active.
  const bool grouped = g && g->IsActiveAndEnabled() && gameObject().ActiveInHierarchy();
  if (grouped && !on && !g->allowSwitchOff) {
    // The group must keep one toggle on: refuse unless another one is on.
    bool otherOn = false;
    for (Toggle* t : g->Toggles())
      if (t != this && t->IsOn()) otherOn = true;
    if (!otherOn) return;
  }
  // Stored before the group is told: without switch-off, the other toggles may go off only because
  // they find this one on.
  isOn_ = on;
  UpdateGraphic();
  // The others go off (and report it) before this one reports going on.
  if (grouped && on) g->NotifyToggleOn(*this, notify);
  if (notify) onValueChanged.Raise(isOn_);
}

void Toggle::UpdateGraphic() {
  if (Graphic* gr = graphic.Get()) gr->SetEnabled(isOn_);
}

void Toggle::SetGroup(ToggleGroup* group) {
  if (ToggleGroup* old = group_.Get()) old->UnregisterToggle(*this);
  group_ = group;
  // An inactive toggle just remembers the group; OnEnable registers it later.
  if (!group || !IsActiveAndEnabled()) return;
  group->RegisterToggle(*this);
  if (isOn_) group->NotifyToggleOn(*this);
}

void Toggle::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left || !IsInteractable()) return;
  SetIsOn(!isOn_);
}

void Toggle::OnEnable() {
  ToggleGroup* g = group_.Get();
  if (!g) return;
  g->RegisterToggle(*this);
  if (isOn_) g->NotifyToggleOn(*this);
}

void Toggle::OnDisable() {
  if (ToggleGroup* g = group_.Get()) g->UnregisterToggle(*this);
}

void Toggle::OnDestroy() {
  // Does no harm if OnDisable has already taken the toggle out, as erasing a missing entry changes
  // nothing.
  if (ToggleGroup* g = group_.Get()) g->UnregisterToggle(*this);
}

// ---- ToggleGroup ---------------------------------------------------------------

void ToggleGroup::RegisterToggle(Toggle& t) {
  for (const auto& r : toggles_)
    if (r.Get() == &t) return;
  toggles_.emplace_back(&t);
}

void ToggleGroup::UnregisterToggle(Toggle& t) {
  // Also drops references that have become empty, so they do not pile up in the list.
  std::erase_if(toggles_, [&](const Ref<Toggle>& r) { return !r || r.Get() == &t; });
}

void ToggleGroup::NotifyToggleOn(Toggle& on, bool sendCallback) {
  // Toggles() returns a copy, so a listener that registers or removes a toggle does not upset this
  // loop.
  for (Toggle* t : Toggles()) {
    if (t == &on) continue;
    if (sendCallback) {
      t->SetIsOn(false);
    } else {
      t->SetIsOnWithoutNotify(false);
    }
  }
}

bool ToggleGroup::AnyTogglesOn() const {
  return GetFirstActiveToggle() != nullptr;
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (Toggle* t : Toggles())
    if (t->IsOn()) out.push_back(t);
  return out;
}

Toggle* ToggleGroup::GetFirstActiveToggle() const {
  for (Toggle* t : Toggles())
    if (t->IsOn()) return t;
  return nullptr;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
  const bool old = allowSwitchOff;
  // Toggle::Set would refuse to switch off the last toggle, so the rule is lifted for the loop and
  // put back afterwards.
  allowSwitchOff = true;
  for (Toggle* t : Toggles()) {
    if (sendCallback) {
      t->SetIsOn(false);
    } else {
      t->SetIsOnWithoutNotify(false);
    }
  }
  allowSwitchOff = old;
}

std::vector<Toggle*> ToggleGroup::Toggles() const {
  std::vector<Toggle*> out;
  for (const auto& r : toggles_)
    if (Toggle* t = r.Get()) out.push_back(t);
  return out;
}

void ToggleGroup::EnsureValidState() {
  std::vector<Toggle*> all = Toggles();
  if (!allowSwitchOff && !all.empty() && !AnyTogglesOn()) {
    all.front()->SetIsOn(true);
    return;
  }
  std::vector<Toggle*> on = ActiveToggles();
  // Starts at 1 to keep the first toggle that is on. This runs with allowSwitchOff too: the group
  // may then have none on, but not several.
  for (std::size_t i = 1; i < on.size(); ++i) on[i]->SetIsOn(false);
}

// ---- Slider --------------------------------------------------------------------

float Slider::Clamp(float v) const {
  float lo = std::min(min_, max_), hi = std::max(min_, max_);
  // NaN would pass through std::clamp and never equal value_, so each Set would raise the event.
  // It becomes the lower limit instead.
  if (std::isnan(v)) v = lo;
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  return v;
}

void Slider::Set(float v, bool notify) {
  v = Clamp(v);
  if (v == value_) return;
  value_ = v;
  if (notify) onValueChanged.Raise(value_);
}

void Slider::SetMinValue(float v) {
  min_ = v;
  // Clamps the current value again: with a maximum of 10, value 2 and a new minimum of 5 become 5,
  // and the change is reported.
  Set(value_, true);
}
void Slider::SetMaxValue(float v) {
  max_ = v;
  Set(value_, true);
}
void Slider::SetValue(float v) {
  Set(v, true);
}
void Slider::SetValueWithoutNotify(float v) {
  Set(v, false);
}

float Slider::NormalizedValue() const {
  if (max_ == min_) return 0.0f;
  return Clamp01((value_ - min_) / (max_ - min_));
}

void Slider::SetNormalizedValue(float t) {
  // With limits 10 and 20, t 0.25 gives 12.5, or 13 with wholeNumbers.
  SetValue(min_ + (max_ - min_) * Clamp01(t));
}

void Slider::SetFromPointer(Vec2 p) {
  if (!IsInteractable()) return;
  Rect r = transform().ScreenRect();
  if (r.width <= 0) return;
  SetNormalizedValue((p.x - r.x) / r.width);
}

void Slider::OnPointerDown(PointerEventData& e) {
  SetFromPointer(e.position);
}
void Slider::OnDrag(PointerEventData& e) {
  SetFromPointer(e.position);
}

std::string Slider::Describe() const {
  return fmt::format("{:g}", value_);
}

// ---- InputField ----------------------------------------------------------------

std::string InputField::Limited(std::string t) const {
  if (characterLimit > 0 && t.size() > static_cast<std::size_t>(characterLimit)) {
    // n is the index of the first byte to drop. "abcé" has 5 bytes, so a limit of 4 lands on the
    // second byte of é, steps back to 3 and keeps "abc".
    std::size_t n = static_cast<std::size_t>(characterLimit);
    // Do not cut a UTF-8 sequence in half.
    while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
    t.resize(n);
  }
  return t;
}

void InputField::SetText(std::string t) {
  t = Limited(std::move(t));
  if (t == text_) return;
  text_ = std::move(t);
  onValueChanged.Raise(text_);
}

void InputField::SetTextWithoutNotify(std::string t) {
  text_ = Limited(std::move(t));
}

bool InputField::Type(std::string t) {
  if (!IsInteractable()) return false;
  focused_ = true;
  SetText(std::move(t));
  // Runs even when the text was already the same, so onEndEdit can be raised without
  // onValueChanged.
  EndEdit();
  return true;
}

void InputField::EndEdit() {
  focused_ = false;
  onEndEdit.Raise(text_);
}

void InputField::OnPointerClick(PointerEventData& e) {
  if (e.button == PointerButton::Left && IsInteractable()) focused_ = true;
}

void InputField::OnDisable() {
  // Drops the focus without raising onEndEdit.
  focused_ = false;
}

}  // namespace engine
