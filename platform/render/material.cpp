#include "platform/render/material.hpp"

namespace engine {

Color Material::GetColor(std::string_view name) const {
  auto it = colors_.find(name);
  return it == colors_.end() ? Color{} : it->second;
}

void Material::SetColor(std::string_view name, Color c) {
  colors_.insert_or_assign(std::string(name), c);
}

bool Material::HasColor(std::string_view name) const {
  return colors_.find(name) != colors_.end();
}

std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
  auto it = textures_.find(name);
  return it == textures_.end() ? nullptr : it->second;
}

void Material::SetTexture(std::string_view name, std::shared_ptr<Texture> t) {
  if (!t) {
    auto it = textures_.find(name);
    if (it != textures_.end()) textures_.erase(it);
    return;
  }
  textures_.insert_or_assign(std::string(name), std::move(t));
}

}  // namespace engine
