#pragma once
// What asks for the short legend in the markerless scene, so that nobody is
// left unable to place the TV: the AR kit attaching its first surface (the
// moment there is something to place on), and, should that never come or
// come before the user has chosen a TV, any press on the touch area. The
// legend itself waits for the moving-phone tutorial and runs once.
#include "platform/engine/object.hpp"
#include "platform/services/ar_kit.hpp"
#include "platform/ui/pointer.hpp"

namespace norvane {

class MarkerlessTipsController;

class ShortLegendRequest : public engine::Component, public engine::IPointerDownHandler {
 public:
  engine::Ref<MarkerlessTipsController> tipsController;
  engine::Ref<platform::ArKitSurface> surface;

  void Start() override;
  void OnPointerDown(engine::PointerEventData& e) override;
  void Request();
  std::string TypeName() const override { return "ShortLegendRequest"; }
};

}  // namespace norvane
