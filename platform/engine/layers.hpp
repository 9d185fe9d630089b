#pragma once
// The layer table: 32 layers, the engine's built-in ones named ("Default",
// "TransparentFX", "Ignore Raycast", "Water", "UI"); an application names
// its own with SetName at start-up. Masks are bit sets of layer indexes.
#include <string>
#include <string_view>

namespace engine {

class Layers {
 public:
  static constexpr int kDefault = 0;
  static constexpr int kIgnoreRaycast = 2;
  static constexpr int kUI = 5;
  // Index of a named layer, or -1 when the project does not define it.
  static int NameToLayer(std::string_view name);
  static std::string LayerToName(int layer);
  // Mask of the named layers; names the project does not define add nothing.
  static int GetMask(std::initializer_list<std::string_view> names);
  // Every layer but "Ignore Raycast".
  static constexpr int kDefaultRaycastMask = ~(1 << kIgnoreRaycast);
  static void SetName(int layer, std::string name);
};

}  // namespace engine
