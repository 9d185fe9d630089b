/*
 * Polls the holder's distance every frame and sets the image's enabled flag to match.
 */
#include "ar/markerless/markerless_reset_btn.hpp"

#include "ar/markerless/far_away.hpp"

namespace norvane {

void MarkerlessResetBtn::Start() {
  btn = GetComponent<engine::Image>();
}

void MarkerlessResetBtn::Update() {
  // A holder at exactly 100 units still shows the button; a missing holder measures 1000 and hides
  // it.
  if (DistanceFromOrigin(currentTv) > kFarAwayDistance) {
    HideBtn();
  } else {
    ShowBtn();
  }
}

void MarkerlessResetBtn::ShowBtn() {
  if (engine::Image* b = btn.Get()) b->SetEnabled(true);
}

void MarkerlessResetBtn::HideBtn() {
  if (engine::Image* b = btn.Get()) b->SetEnabled(false);
}

std::string MarkerlessResetBtn::Describe() const {
  engine::Image* b = btn.Get();
  return b && b->Enabled() ? "shown" : "hidden";
}

}  // namespace norvane
