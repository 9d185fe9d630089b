#pragma once
// The card that tips and hints over the camera's view stand on, and the
// column the hints below the top rows keep to.
#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"

namespace norvane {

// White letters straight on a light wall or floor would be lost.
inline constexpr engine::Color kHintCard{0.05f, 0.07f, 0.12f, 0.8f};

// On a tablet the screen is short enough for the catalogue switch (held above
// the open catalogue, at the right) to come up to the hints' row, so they
// leave its column free.
inline constexpr float kHintColumnWidth = 720;
inline constexpr float kHintColumnOffset = -80;

// Puts the hint card under `go`'s contents. Taps go through it to the touch
// area below, as the hint only tells.
inline engine::Image& AddHintCard(engine::GameObject& go) {
  auto& card = go.AddComponent<engine::Image>();
  card.color = kHintCard;
  card.raycastTarget = false;
  return card;
}

}  // namespace norvane
