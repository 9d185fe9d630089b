#pragma once
// The application-wide "sale points switched" announcement. SalePointButton
// (marker mode) raises it after storing the new choice in the game state
// manager; it lives here, below the marker-mode code, so that widgets of
// every screen can listen to it. Handlers take nothing: they read the flag
// anew.
#include <functional>

#include "platform/engine/event.hpp"

namespace norvane {

using SalePointHandler = std::function<void()>;
using SalePointEvent = engine::Event<>;

// One event for the whole run.
SalePointEvent& SalePointSwitchEvent();

}  // namespace norvane
