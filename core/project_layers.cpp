/*
 * Writes three number and name pairs from the header's constants into the engine's layer table.
 */
#include "core/project_layers.hpp"

#include "platform/engine/layers.hpp"

namespace norvane {

void ConfigureLayers() {
  engine::Layers::SetName(kSurfaceLayer, kSurfaceLayerName);
  engine::Layers::SetName(kTvRaycastLayer, kTvRaycastLayerName);
  engine::Layers::SetName(kTvLayer, kTvLayerName);
}

}  // namespace norvane
