/*
 * Sets the tip from the holder's distance every frame, so while the TV is placed a ShowBtn call
 * from elsewhere lasts only until the next Update.
 */
#include "ar/markerless/markerless_top_tip_faraway.hpp"

#include "ar/markerless/far_away.hpp"

namespace norvane {

void MarkerlessTopTipFaraway::Update() {
  // A missing holder measures 1000, which shows the tip.
  if (DistanceFromOrigin(currentTv) < kFarAwayDistance) {
    HideBtn();
  } else {
    ShowBtn();
  }
}

void MarkerlessTopTipFaraway::ShowBtn() {
  if (engine::GameObject* p = btnParent.Get()) p->SetActive(true);
  if (engine::Image* b = btn.Get()) b->SetEnabled(true);
}

void MarkerlessTopTipFaraway::HideBtn() {
  if (engine::GameObject* p = btnParent.Get()) p->SetActive(false);
  if (engine::Image* b = btn.Get()) b->SetEnabled(false);
}

}  // namespace norvane
