#pragma once
// The behaviours every TV template carries, attached to each instance as it
// is built: the stand/wall-shadow switch on the root, the part turner, and the
// panel pose and screen picture helpers with the template's own values.
//
// A template with a turning screen stands in landscape and hangs in portrait:
// its panel turns a quarter about its normal and rises so that its lower edge
// stays where it was, the wall shadow (under the panel) follows, and the
// screen swaps to the portrait picture. Every other template carries the
// same helpers with floor and wall values that are equal.
#include "core/catalogue.hpp"
#include "platform/engine/object.hpp"

namespace norvane {

// Registers the behaviours with the template builder once for the process;
// later calls do nothing.
void InstallTVTemplateBehaviours();

// What the registered hook does to one instance root (for tests).
void AddTVTemplateBehaviours(engine::GameObject& root, const TVTemplateData& data);

}  // namespace norvane
