/*
 * Switches only the image component, leaving its object's active state alone; without an image
 * nothing happens.
 */
#include "ar/marker/reset_tracking_btn_controller.hpp"

namespace norvane {

void ResetTrackingBtnController::EnableButton() {
  if (engine::Image* img = buttonImg.Get()) img->SetEnabled(true);
}

void ResetTrackingBtnController::DisableButton() {
  if (engine::Image* img = buttonImg.Get()) img->SetEnabled(false);
}

}  // namespace norvane
