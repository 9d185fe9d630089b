#pragma once
// The buy button: reports the press, then opens the selected model's buy
// page for the current mode and launch partner through the system browser.
// In Marker mode a retail partner's marker picks that partner's page; every
// other AR mode uses the maker's own shop (entry 0).
#include <cstdint>
#include <optional>
#include <string>

#include "core/catalogue.hpp"
#include "platform/engine/object.hpp"
#include "platform/ui/selectable.hpp"

namespace norvane {

class BuyTVButton : public engine::Component {
 public:
  // The button whose click opens the page. When the scene leaves it unset,
  // the button on this object, taken when first activated. The screen sets
  // it so this component can sit on an object that is active from the start:
  // the partner reset then happens when the scene starts, not when the button
  // is first revealed (by then a partner's marker may already have been
  // found, and resetting would send the user to the wrong shop).
  engine::Ref<engine::Button> _button;

  // Name of the current TV line, empty without one.
  std::string tvName() const;
  // Diagonal of the selected model, 0 without one.
  std::int32_t tvDiag() const;

  void ButtonClick();

  // Which entry of a model's Links a press opens in `mode` for `partner`;
  // none when the mode has no buy page or the partner no entry.
  static std::optional<std::size_t> LinkIndex(ARMode mode, PartnerID partner);

  void Start() override;
  std::string TypeName() const override { return "BuyTVButton"; }
};

}  // namespace norvane
