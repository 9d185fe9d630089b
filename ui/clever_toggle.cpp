#include "ui/clever_toggle.hpp"

#include "ui/sale_point_switch.hpp"

namespace norvane {

void CleverToggle::Awake() {
  // The subscription is made on this object's toggle, whatever `Toggle` says.
  if (engine::Toggle* own = GetComponent<engine::Toggle>())
    Subscribe(own->onValueChanged, [this](bool) { SetSprite(); });
  SetSprite();
}

void CleverToggle::OnEnable() {
  // Connected directly (not through Subscribe) so enable/disable cycles do
  // not pile up tracked connections.
  salePoints_ = SalePointSwitchEvent().Connect([this] { SetSprite(); }, LifeToken());
}

void CleverToggle::OnDisable() {
  salePoints_.Disconnect();
}

bool CleverToggle::IsOn() const {
  engine::Toggle* t = Toggle.Get();
  return t && t->IsOn();
}

void CleverToggle::SetSprite() {
  const bool on = IsOn();
  for (const auto& r : Images)
    if (engine::Image* img = r.Get()) img->SetSprite(on ? ActiveSprite : PassiveSprite);
}

void CleverToggle::SetColor() {
  const bool on = IsOn();
  coloured_ = true;
  colouredOn_ = on;
  for (const auto& r : Graphics)
    if (engine::Graphic* g = r.Get()) g->SetColor(on ? ActiveColor : PassiveColor);
}

}  // namespace norvane
