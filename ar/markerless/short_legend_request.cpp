/*
 * Routes surface attachment and presses alike into Request, which may therefore be called many
 * times.
 */
#include "ar/markerless/short_legend_request.hpp"

#include "ar/markerless/markerless_tips_controller.hpp"

namespace norvane {

void ShortLegendRequest::Start() {
  if (platform::ArKitSurface* s = surface.Get()) {
    if (s->IsAttached()) Request();  // attached before this component started
    Subscribe(s->SurfaceAttached, [this] { Request(); });
  }
}

void ShortLegendRequest::OnPointerDown(engine::PointerEventData& /*e*/) {
  Request();
}

void ShortLegendRequest::Request() {
  // Without a controller the request is dropped, not kept for later.
  if (MarkerlessTipsController* t = tipsController.Get()) t->ShowTutorialForUnityButton();
}

}  // namespace norvane
