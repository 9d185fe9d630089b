#pragma once
// Swaps the sprites (and, when the scene asks, the colours) of a toggle's
// visuals between a passive and an active look.
#include <vector>

#include "platform/engine/event.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/selectable.hpp"

namespace norvane {

class CleverToggle : public engine::Component {
 public:
  // ---- scene data ----
  engine::Ref<engine::Toggle> Toggle;  // expected to be the toggle on this object
  std::vector<engine::Ref<engine::Graphic>> Graphics;
  engine::Color PassiveColor;
  engine::Color ActiveColor;
  std::vector<engine::Ref<engine::Image>> Images;
  engine::Sprite PassiveSprite;
  engine::Sprite ActiveSprite;

  void SetSprite();
  // Called by the scene where a toggle needs recolouring; never by itself.
  void SetColor();

  // The value change of the toggle on this object refreshes the sprites for
  // the component's whole life; the sale-point switch only while enabled.
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  std::string TypeName() const override { return "CleverToggle"; }
  // The look last given by SetColor: "active", "passive" or none yet.
  std::string Describe() const override { return coloured_ ? (colouredOn_ ? "active" : "passive") : "uncoloured"; }

 private:
  bool IsOn() const;
  engine::Connection salePoints_;
  bool coloured_ = false;
  bool colouredOn_ = false;
};

}  // namespace norvane
