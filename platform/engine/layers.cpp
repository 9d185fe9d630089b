/*
 * Keeps one process-wide table of 32 layer names and turns names into indexes and bit masks and
 * back; a name given through SetName is seen by every later lookup.
 */
#include "platform/engine/layers.hpp"

#include <array>

namespace engine {
namespace {
std::array<std::string, 32>& Table() {
  // The engine's built-in layers; the application names its own at start-up
  // (Layers::SetName).
  static std::array<std::string, 32> t = [] {
    std::array<std::string, 32> a{};
    a[Layers::kDefault] = "Default";
    a[1] = "TransparentFX";
    a[Layers::kIgnoreRaycast] = "Ignore Raycast";
    a[4] = "Water";
    a[Layers::kUI] = "UI";
    return a;
  }();
  return t;
}
}  // namespace

int Layers::NameToLayer(std::string_view name) {
  // Unnamed slots hold empty strings, so an empty name would otherwise match the first of them,
  // layer 3 with only the built-in names.
  if (name.empty()) return -1;
  for (int i = 0; i < 32; ++i)
    if (Table()[static_cast<std::size_t>(i)] == name) return i;
  return -1;
}

std::string Layers::LayerToName(int layer) {
  if (layer < 0 || layer >= 32) return {};
  return Table()[static_cast<std::size_t>(layer)];
}

int Layers::GetMask(std::initializer_list<std::string_view> names) {
  int m = 0;
  for (auto n : names) {
    int l = NameToLayer(n);
    // "Default" and "UI" together give 1 | 32 = 33.
    if (l >= 0) m |= 1 << l;
  }
  return m;
}

void Layers::SetName(int layer, std::string name) {
  if (layer >= 0 && layer < 32) Table()[static_cast<std::size_t>(layer)] = std::move(name);
}

}  // namespace engine
