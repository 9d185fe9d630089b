#include "platform/render/png_file.hpp"

#include <png.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/io/input_file.hpp"

namespace engine {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A file written next to its final name and renamed over it when whole;
// dropped (removed) otherwise.
class PartFile {
 public:
  explicit PartFile(std::string path) : path_(std::move(path)) {}
  ~PartFile() {
    if (f_) std::fclose(f_);
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  bool Open() {
    static std::atomic<unsigned> serial{0};
    const std::filesystem::path p(path_);
    // The hidden name stays within a file name's 255 bytes whatever the
    // picture's name: a long name is cut for it.
    std::string base = p.filename().string().substr(0, 200);
    const std::string tmp = (p.parent_path() / ("." + base + ".part-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(serial.fetch_add(1))))
                                .string();
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    tmp_ = tmp;
    f_ = ::fdopen(fd, "wb");
    if (!f_) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return false;
    }
    return true;
  }
  std::FILE* Stream() { return f_; }
  // Flushes, closes and renames into place; empty on success, else why not.
  std::string Commit() {
    errno = 0;
    const bool flushed = std::fflush(f_) == 0;
    int err = errno;
    const bool closed = std::fclose(f_) == 0;
    if (!err) err = errno;
    f_ = nullptr;
    if (!flushed || !closed) return path_ + ": cannot write (" + std::strerror(err ? err : EIO) + ")";
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) return path_ + ": cannot write (" + std::strerror(errno) + ")";
    tmp_.clear();
    return {};
  }

 private:
  std::string path_;
  std::string tmp_;
  std::FILE* f_ = nullptr;
};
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
  // The picture is written under a hidden temporary name that is created
  // afresh (never through a link someone planted there) and renamed into
  // place once whole, so a failed or cut-short write leaves no file, and the
  // rename replaces whatever stood at the name, a link included, rather
  // than writing through it.
  PartFile part(path);
  if (!part.Open()) return path + ": cannot write (" + std::strerror(errno) + ")";
  if (!png_image_write_to_stdio(&img, part.Stream(), 0, rows.data(), 0, nullptr)) {
    const int err = errno;
    return path + ": " + img.message + (err ? std::string(" (") + std::strerror(err) + ")" : "");
  }
  return part.Commit();
}

PngLoadResult LoadPng(const std::string& path) {
  PngLoadResult r;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  // Read as every input file is: only a regular file within a limit (a FIFO
  // or a device named as a picture would otherwise block the read for ever).
  std::string bytes;
  try {
    bytes = platform::ReadInputFile(path, kPictureFileLimit);
  } catch (const platform::InputFileError& e) {
    r.error = e.what();
    return r;
  }
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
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
