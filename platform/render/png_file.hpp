#pragma once
// PNG files for textures: pictures the UI shows, snapshots of the screen.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/render/texture.hpp"

namespace engine {

// How hard the writer compresses: Fast for working pictures written while a
// run goes on (snapshots, recordings), Small for files that are shipped.
enum class PngCompression { Fast, Small };

// Writes the texture as an 8-bit PNG, top row first. `opaque` drops the
// alpha channel (what the screen shows has none). Returns the reason on
// failure, empty on success.
std::string WritePng(const std::string& path, const Texture& texture, bool opaque = true,
                     PngCompression compression = PngCompression::Fast);

struct PngLoadResult {
  std::shared_ptr<Texture2D> texture;  // none on failure
  std::string error;                   // names the file and the reason
  explicit operator bool() const { return texture != nullptr; }
};
// Reads a PNG of any colour type into an RGBA texture (applied), bottom row
// first as textures keep it. Only a regular file of at most
// kPictureFileLimit bytes is read.
inline constexpr std::size_t kPictureFileLimit = std::size_t{32} << 20;
PngLoadResult LoadPng(const std::string& path);

}  // namespace engine
