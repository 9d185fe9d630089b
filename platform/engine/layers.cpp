#include "platform/engine/layers.hpp"

#include <array>

namespace engine {
namespace {
std::array<std::string, 32>& Table() {
  // Project layers: the detected-surface collider lies on "Surface", the TV's
  // tap collider on "TVRaycast"; layer 12 is the one the tap check casts on.
  static std::array<std::string, 32> t = [] {
    std::array<std::string, 32> a{};
    a[0] = "Default";
    a[1] = "TransparentFX";
    a[2] = "Ignore Raycast";
    a[4] = "Water";
    a[5] = "UI";
    a[8] = "Surface";
    a[9] = "TVRaycast";
    a[12] = "TV";
    return a;
  }();
  return t;
}
}  // namespace

int Layers::NameToLayer(std::string_view name) {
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
    if (l >= 0) m |= 1 << l;
  }
  return m;
}

void Layers::SetName(int layer, std::string name) {
  if (layer >= 0 && layer < 32) Table()[static_cast<std::size_t>(layer)] = std::move(name);
}

}  // namespace engine
