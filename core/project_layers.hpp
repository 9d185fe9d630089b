#pragma once
// The application's named layers. The engine knows only its built-in ones
// (see platform/engine/layers.hpp); the application names its own at
// start-up, before any scene is built.
namespace norvane {

// Colliders of the surfaces the AR kit finds.
inline constexpr int kSurfaceLayer = 8;
inline constexpr const char* kSurfaceLayerName = "Surface";
// The TV's press collider, which a press must hit to turn the TV.
inline constexpr int kTvRaycastLayer = 9;
inline constexpr const char* kTvRaycastLayerName = "TVRaycast";
// The layer the tap check casts on.
inline constexpr int kTvLayer = 12;
inline constexpr const char* kTvLayerName = "TV";

// Names the application's layers in the engine's layer table. Safe to call
// more than once.
void ConfigureLayers();

}  // namespace norvane
