#pragma once
// What the three AR scenes share: the canvas with the selection screen and
// the home button, and the runtime binding with the start-menu clean-up.
#include <string>

#include "core/catalogue.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/scene.hpp"

namespace norvane::scenes {

// The AR canvas ("UICanvas") with the search hint, the selection screen and
// the home button.
engine::GameObject& BuildARCanvas(engine::Scene& s, ARMode mode, const std::string& hint);

// The fit and size panel ("FitPanel", its texts "FitSize", "FitDistance",
// "FitWarning"), shown while a TV is placed; collision warnings where the
// room's surfaces are found.
void AddFitPanel(engine::Transform& area, bool checkCollisions);

// Tells the state which tracking runtime the scene runs on, and unloads the
// start menu once the scene is in.
void AddCommon(engine::Scene& s, ARRuntime runtime);

}  // namespace norvane::scenes
