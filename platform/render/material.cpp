/*
 * Maps built-in shader names to looks and keeps a material's named colours and textures. The
 * shader name decides the look, and the look decides the drawing queue unless the material sets
 * its own. Property lookups take a string_view directly, as the maps compare with std::less<>;
 * only storing a value builds a std::string.
 */
#include "platform/render/material.hpp"

#include <array>
#include <utility>

namespace engine {

namespace {
// Keep the count in step with the rows: too many rows do not compile, while too few leave blank
// entries at the end.
constexpr std::array<std::pair<std::string_view, ShaderLook>, 16> kShaders = {{
    {"Unlit/Color", ShaderLook::UnlitColor},
    {"Unlit/Texture", ShaderLook::UnlitTexture},
    {"Unlit/Transparent", ShaderLook::UnlitBlended},
    {"Sprites/Default", ShaderLook::UnlitBlended},
    {"UI/Default", ShaderLook::UnlitBlended},
    {"Standard", ShaderLook::Lit},
    {"Diffuse", ShaderLook::Lit},
    {"Legacy Shaders/Diffuse", ShaderLook::Lit},
    {"Mobile/Diffuse", ShaderLook::Lit},
    {"Standard (Transparent)", ShaderLook::LitBlended},
    {"Transparent/Diffuse", ShaderLook::LitBlended},
    {"Legacy Shaders/Transparent/Diffuse", ShaderLook::LitBlended},
    {"Legacy Shaders/Particles/Alpha Blended Premultiply", ShaderLook::Premultiplied},
    {"Particles/Alpha Blended Premultiply", ShaderLook::Premultiplied},
    {"Legacy Shaders/Particles/Additive", ShaderLook::Additive},
    {"Particles/Additive", ShaderLook::Additive},
}};
}  // namespace

ShaderLook LookOfShader(std::string_view name) {
  for (const auto& [n, look] : kShaders)
    if (n == name) return look;
  return ShaderLook::Lit;
}

// Tells a listed name from an unknown one, which LookOfShader cannot: it answers Lit for both
// "Standard" and a name it lacks.
bool IsKnownShader(std::string_view name) {
  for (const auto& s : kShaders)
    if (s.first == name) return true;
  return false;
}

int Material::RenderQueue() const {
  // Zero counts as set. A blended material given 2500 draws after the opaque default of 2000 and
  // before the other blended ones at 3000.
  if (renderQueue >= 0) return renderQueue;
  switch (Look()) {
    case ShaderLook::UnlitBlended:
    case ShaderLook::LitBlended:
    case ShaderLook::Premultiplied:
    case ShaderLook::Additive:
      return kQueueTransparent;
    default:
      return kQueueGeometry;
  }
}

Color Material::GetColor(std::string_view name) const {
  auto it = colors_.find(name);
  return it == colors_.end() ? Color{} : it->second;
}

void Material::SetColor(std::string_view name, Color c) {
  colors_.insert_or_assign(std::string(name), c);
}

// Tells a colour set to white from one never set, which GetColor returns alike.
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
