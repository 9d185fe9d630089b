#pragma once
// Interactive widgets: buttons, toggles and toggle groups, sliders, input
// fields. They take pointer events through the handler interfaces, so a tap
// routed by the event system and EventSystem::ClickObject act the same way.
#include <string>
#include <vector>

#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/pointer.hpp"

namespace engine {

class Selectable : public Component {
 public:
  bool interactable = true;
  // The graphic drawn for this control (may be none).
  Ref<Graphic> targetGraphic;

  bool Interactable() const { return interactable; }
  void SetInteractable(bool v) { interactable = v; }
  // Own flag, active and enabled, and no enclosing panel group forbids it.
  bool IsInteractable() const;
};

class Button : public Selectable, public IPointerClickHandler {
 public:
  Event<> onClick;

  void OnPointerClick(PointerEventData& e) override;
  // Raises onClick when the button is interactable (as a tap would).
  void Press();

  std::string TypeName() const override { return "Button"; }
};

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  Event<bool> onValueChanged;  // raised only when the value changes
  // The check-mark graphic: enabled while the toggle is on (may be none).
  Ref<Graphic> graphic;

  bool IsOn() const { return isOn_; }
  // Sets the value, raising onValueChanged when it changes. Inside an active
  // group that does not allow switch-off, switching off the one toggle that
  // is on is refused; switching one on switches the others off.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);

  ToggleGroup* Group() const { return group_.Get(); }
  // Leaves the previous group and registers with the new one (none: leave).
  // A toggle that is on switches the new group's other toggles off.
  void SetGroup(ToggleGroup* group);

  // A tap flips the value (subject to the group's switch-off rule).
  void OnPointerClick(PointerEventData& e) override;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  std::string TypeName() const override { return "Toggle"; }
  std::string Describe() const override { return isOn_ ? "on" : "off"; }

 private:
  void Set(bool on, bool notify);
  void UpdateGraphic();
  bool isOn_ = false;
  Ref<ToggleGroup> group_;
};

class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;

  // Registration (done by Toggle::SetGroup; no duplicates).
  void RegisterToggle(Toggle& t);
  void UnregisterToggle(Toggle& t);
  // Switches every other registered toggle off.
  void NotifyToggleOn(Toggle& t, bool sendCallback = true);
  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  // The first toggle that is on, or none.
  Toggle* GetFirstActiveToggle() const;
  // Switches every toggle off, even when switch-off is not allowed.
  void SetAllTogglesOff(bool sendCallback = true);
  // Registered toggles that still exist, in registration order.
  std::vector<Toggle*> Toggles() const;
  // Without switch-off: makes sure exactly one toggle is on (the first one
  // that is on, or the first registered). Run when the group starts and when
  // it is enabled.
  void EnsureValidState();

  void Start() override { EnsureValidState(); }
  void OnEnable() override { EnsureValidState(); }
  std::string TypeName() const override { return "ToggleGroup"; }

 private:
  std::vector<Ref<Toggle>> toggles_;
};

class Slider : public Selectable, public IPointerDownHandler, public IDragHandler {
 public:
  Event<float> onValueChanged;  // raised only when the value changes
  bool wholeNumbers = false;

  float MinValue() const { return min_; }
  float MaxValue() const { return max_; }
  void SetMinValue(float v);
  void SetMaxValue(float v);
  float Value() const { return value_; }
  // Clamped to min..max (rounded with wholeNumbers).
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float NormalizedValue() const;
  void SetNormalizedValue(float t);

  // Pressing or dragging sets the value from the pointer's x across the
  // slider's screen rectangle.
  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;

  std::string TypeName() const override { return "Slider"; }
  std::string Describe() const override;

 private:
  float Clamp(float v) const;
  void Set(float v, bool notify);
  void SetFromPointer(Vec2 p);
  float min_ = 0, max_ = 1, value_ = 0;
};

class InputField : public Selectable, public IPointerClickHandler {
 public:
  Event<const std::string&> onValueChanged;  // raised only when the text changes
  Event<const std::string&> onEndEdit;
  int characterLimit = 0;  // 0: no limit (counted in bytes)

  const std::string& Text() const { return text_; }
  void SetText(std::string t);
  void SetTextWithoutNotify(std::string t);
  bool IsFocused() const { return focused_; }
  // The user types `t` as the whole new text: focuses, sets the text
  // (raising onValueChanged when it changes), then ends the edit.
  // Returns false (and does nothing) when the field is not interactable.
  bool Type(std::string t);
  // Ends editing: raises onEndEdit with the text.
  void EndEdit();
  // A tap focuses the field.
  void OnPointerClick(PointerEventData& e) override;
  void OnDisable() override;

  std::string TypeName() const override { return "InputField"; }
  std::string Describe() const override { return text_; }

 private:
  std::string Limited(std::string t) const;
  std::string text_;
  bool focused_ = false;
};

}  // namespace engine
