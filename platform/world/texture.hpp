#pragma once
// The room's material textures, drawn procedurally at load: each pattern is
// tileable and one texture covers one repeat (Material::textureScale metres),
// tinted with the material's colour. Deterministic: the same material gives
// the same pixels on every run.
#include <memory>

#include "platform/render/texture.hpp"
#include "platform/world/room.hpp"

namespace platform::world {

// `size` pixels square (a power of two is kindest to samplers).
std::shared_ptr<engine::Texture2D> MakeMaterialTexture(const Material& m, int size = 256);

// The pattern's brightness at texture coordinates (u, v) in 0..1 (one
// repeat), around 1: the texture is colour times this.
float PatternAt(const std::string& pattern, float u, float v);

}  // namespace platform::world
