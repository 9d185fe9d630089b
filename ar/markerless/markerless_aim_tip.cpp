/*
 * Checks each frame whether a hidden TV calls for aiming help, and changes the borrowed label's
 * text only on frames where that answer flips.
 */
#include "ar/markerless/markerless_aim_tip.hpp"

#include "ar/markerless/far_away.hpp"
#include "ar/markerless/markerless_top_tip_faraway.hpp"
#include "ar/placement/place_object.hpp"
#include "core/game_state_manager.hpp"

namespace norvane {

void MarkerlessAimTip::LateUpdate() {
  const PlaceObject* p = placer.Get();
  const engine::GameObject* holder = tv.Get();
  // A parked TV that is not being placed is the far-away tip's own case.
  const bool aiming = p && holder && !holder->ActiveSelf() && GameStateManager::Instance().SelectedModel() &&
                      (p->IsPlacing || DistanceFromOrigin(tv) < kFarAwayDistance);
  engine::Text* text = label.Get();
  // Saved on the entering frame, before the overwrite; saving any later would store AimText and
  // lose the card's own text.
  if (aiming && !aiming_ && text) ownText_ = text->GetText();
  if (text && aiming != aiming_) text->SetText(aiming ? AimText : ownText_);
  aiming_ = aiming;
  if (aiming)
    if (MarkerlessTopTipFaraway* c = card.Get()) c->ShowBtn();
}

}  // namespace norvane
