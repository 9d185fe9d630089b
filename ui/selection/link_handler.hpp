#pragma once
// Opens the link of a text label when the label is tapped. Wherever the tap
// lands, the label's first link is the one opened; only web pages (http and
// https) are opened, anything else is refused and logged.
#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/pointer.hpp"

namespace norvane {

class LinkHandler : public engine::Component, public engine::IPointerClickHandler {
 public:
  // ---- scene data ----
  engine::Ref<engine::Text> Label;

  void OnPointerClick(engine::PointerEventData& e) override;
  std::string TypeName() const override { return "LinkHandler"; }
};

}  // namespace norvane
