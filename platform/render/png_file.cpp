#include "platform/render/png_file.hpp"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace engine {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
}  // namespace

std::string WritePng(const std::string& path, const Texture& tex, bool opaque, PngCompression compression) {
  if (tex.Width() < 1 || tex.Height() < 1) return path + ": nothing to write (empty texture)";
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(tex.Width());
  img.height = static_cast<png_uint_32>(tex.Height());
  img.format = opaque ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  // Snapshots and recordings are written while the run goes on: a fast zlib
  // level, not the smallest file.
  if (compression == PngCompression::Fast) img.flags |= PNG_IMAGE_FLAG_FAST;
  const std::vector<Color32>& px = tex.Pixels32();
  const std::size_t w = static_cast<std::size_t>(tex.Width()), h = static_cast<std::size_t>(tex.Height());
  const std::size_t channels = opaque ? 3 : 4;
  std::vector<std::uint8_t> rows(w * h * channels);
  for (std::size_t y = 0; y < h; ++y) {
    const Color32* src = &px[(h - 1 - y) * w];  // textures keep the bottom row first
    std::uint8_t* dst = &rows[y * w * channels];
    for (std::size_t x = 0; x < w; ++x) {
      *dst++ = src[x].r;
      *dst++ = src[x].g;
      *dst++ = src[x].b;
      if (!opaque) *dst++ = src[x].a;
    }
  }
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return path + ": cannot open for writing";
  if (!png_image_write_to_stdio(&img, f.get(), 0, rows.data(), 0, nullptr))
    return path + ": " + img.message;
  if (std::fflush(f.get()) != 0) return path + ": write failed";
  return {};
}

PngLoadResult LoadPng(const std::string& path) {
  PngLoadResult r;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    r.error = path + ": cannot open";
    return r;
  }
  if (!png_image_begin_read_from_stdio(&img, f.get())) {
    r.error = path + ": not a readable PNG (" + img.message + ")";
    return r;
  }
  // A picture bigger than any screen is refused rather than allocated.
  constexpr png_uint_32 kMaxSide = 8192;
  if (img.width == 0 || img.height == 0 || img.width > kMaxSide || img.height > kMaxSide) {
    png_image_free(&img);
    r.error = path + ": picture size " + std::to_string(img.width) + "x" + std::to_string(img.height) +
              " is outside 1.." + std::to_string(kMaxSide);
    return r;
  }
  img.format = PNG_FORMAT_RGBA;
  std::vector<Color32> rows(static_cast<std::size_t>(img.width) * img.height);
  // A negative row stride makes libpng store the bottom row first.
  if (!png_image_finish_read(&img, nullptr, rows.data(), -static_cast<png_int_32>(img.width * 4), nullptr)) {
    r.error = path + ": " + img.message;
    png_image_free(&img);
    return r;
  }
  auto t = std::make_shared<Texture2D>(static_cast<int>(img.width), static_cast<int>(img.height));
  t->SetPixels32(rows);
  t->Apply();
  t->SetName(path);
  r.texture = std::move(t);
  return r;
}

}  // namespace engine
