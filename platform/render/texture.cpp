/*
 * Keeps texture pixels on the CPU and puts off the costly work until they are needed. Clears,
 * maker functions and device reads are only recorded at first; Sync carries them out before pixels
 * are read or partly overwritten. Texture2D marks writes in dirty_ and counts applied content,
 * while RenderTexture tracks whether the device holds a newer picture. ReadPixels joins the two,
 * copying from the active render texture, or the screen when none is active.
 */
#include "platform/render/texture.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.hpp"
#include "platform/render/backend.hpp"
#include "platform/render/graphics.hpp"

namespace engine {

namespace {
std::uint8_t Channel(float v) {
  // Rounds to the nearest step after clamping: 0.5 becomes 127.5 and then 128, and -0.2 becomes 0.
  return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0f));
}
// Not owned. Null means the screen, and a render texture that is destroyed while active resets it,
// so no dangling pointer stays behind.
RenderTexture* gActive = nullptr;
}  // namespace

Color32 ToColor32(Color c) {
  return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}
Color ToColor(Color32 c) {
  return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

// ---- Texture ------------------------------------------------------------------

Texture::Texture(int width, int height, const char* kind) {
  if (width < 1 || height < 1) {
    Log::Error(std::string("[") + kind + "] invalid size " + std::to_string(width) + "x" + std::to_string(height) +
               "; created empty");
    // One bad side empties both, so 16x0 becomes 0x0.
    width = height = 0;
  }
  width_ = width;
  height_ = height;
}

void Texture::Materialize() const {
  // A buffer of the right size is left alone, so calling this again keeps the pixels; a new one
  // starts opaque black.
  if (pixels_.size() != PixelCount()) pixels_.assign(PixelCount(), Color32{0, 0, 0, 255});
}

Color32 Texture::GetPixel32(int x, int y) const {
  Sync();
  // Must come before the clamps: with width 0 the upper bound would be -1, below the lower one,
  // which std::clamp does not allow.
  if (pixels_.empty()) return Color32{0, 0, 0, 0};
  // Reads outside take the nearest edge pixel: in a texture 4 wide, x = 7 reads column 3.
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

// ---- Texture2D ----------------------------------------------------------------

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : Texture(width, height, "Texture2D"), format_(format), mipChain_(mipChain) {}

// Expects a checked index and a buffer already brought up to date by Sync.
void Texture2D::Store(std::size_t i, Color32 c) {
  if (format_ == TextureFormat::RGB24) c.a = 255;
  pixels_[i] = c;
  dirty_ = true;
}

void Texture2D::SetPixel(int x, int y, Color c) {
  SetPixel32(x, y, ToColor32(c));
}

void Texture2D::Sync() const {
  Materialize();
  if (make_) {
    // Taken first: the maker's own writes come back here.
    const std::function<void(Texture2D&)> make = std::move(make_);
    // A moved-from std::function may still hold something. Without this, a maker that calls
    // SetPixel would re-enter Sync and could start itself again.
    make_ = nullptr;
    // The texture itself is never a constant object; only this view of it is.
    auto& self = const_cast<Texture2D&>(*this);
    make(self);
    // The maker's writes raised the flag, but MakePixelsWith has already counted this content as
    // applied.
    self.dirty_ = false;
  }
  if (!pendingRead_) return;
  const std::shared_ptr<PixelReadback> read = std::move(pendingRead_);
  pendingRead_.reset();
  // The wait that ReadPixels avoided is paid here, at the first use of the pixels.
  read->Wait();
  std::vector<Color32>& px = pixels_;
  const std::vector<Color32>& got = read->Pixels();
  if (got.size() != px.size()) return;  // the device lost it: keep what was there
  std::copy(got.begin(), got.end(), px.begin());
  if (format_ == TextureFormat::RGB24)
    for (Color32& c : px) c.a = 255;
}

void Texture2D::SetPixel32(int x, int y, Color32 c) {
  // Settles waiting content first, as a later read-back or maker would overwrite this pixel.
  Sync();
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Store(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x), c);
}

void Texture2D::Fill(Color32 c) {
  // What a read on its way (or a maker) would bring is overwritten whole: it
  // is dropped.
  pendingRead_.reset();
  make_ = nullptr;
  if (format_ == TextureFormat::RGB24) c.a = 255;
  // Also gives the buffer its full size, so no Sync is needed before it.
  pixels_.assign(PixelCount(), c);
  dirty_ = true;
}

bool Texture2D::SetPixels32(const std::vector<Color32>& pixels) {
  // Gives an untouched texture its full buffer; otherwise the size test below would refuse a list
  // of the right length.
  Sync();
  if (pixels.size() != pixels_.size()) {
    Log::Error("[Texture2D] SetPixels32: " + std::to_string(pixels.size()) + " pixels for a " + std::to_string(width_) +
               "x" + std::to_string(height_) + " texture; ignored");
    return false;
  }
  for (std::size_t i = 0; i < pixels.size(); ++i) Store(i, pixels[i]);
  return true;
}

void Texture2D::ReadPixels(Rect source, int destX, int destY, bool /*recalculateMipMaps*/) {
  // Mipmaps are not kept; the flag is accepted for callers that pass it.
  RenderTexture* src = RenderTexture::Active();
  if (!src) src = &Graphics::ScreenTarget();
  // Floor, not truncation, so that -0.5 goes to -1 rather than into the picture at 0.
  int sx = static_cast<int>(std::floor(source.x));
  int sy = static_cast<int>(std::floor(source.y));
  int w = static_cast<int>(std::lround(source.width));
  int h = static_cast<int>(std::lround(source.height));
  if (sx >= 0 && sy >= 0 && destX >= 0 && destY >= 0 && w > 0 && h > 0 && sx + w <= src->Width() &&
      sy + h <= src->Height() && destX + w <= width_ && destY + h <= height_) {
    RenderBackend* drawer = src->Gpu().Owner();
    if (drawer && src->GpuNewer() && destX == 0 && destY == 0 && w == width_ && h == height_) {
      // The whole texture from the device: started now, taken when used, so
      // that a capture does not hold its frame up for the device. A read
      // still pending is wholly replaced, so it is not waited for.
      pendingRead_ = drawer->StartReadBack(*src, sx, sy, w, h);
      // If it stayed, Sync would run it for nothing and then lower the dirty flag set below.
      make_ = nullptr;
      dirty_ = true;
      return;
    }
    // Only part of the texture may be replaced, so the pixels around the rectangle have to be
    // current.
    Sync();
    // Wholly inside both: row copies (a screen-sized read-back is a capture's
    // largest cost on the main thread).
    const std::vector<Color32>& sp = src->Pixels32();
    for (int y = 0; y < h; ++y) {
      auto from = sp.begin() + (static_cast<std::ptrdiff_t>(sy + y) * src->Width() + sx);
      auto to = pixels_.begin() + (static_cast<std::ptrdiff_t>(destY + y) * width_ + destX);
      std::copy(from, from + w, to);
      if (format_ == TextureFormat::RGB24)
        for (auto it = to; it != to + w; ++it) it->a = 255;
    }
    dirty_ = true;
    return;
  }
  // Clipped copy, pixel by pixel, with the offsets kept: for sx = -2, destX = 0 and w = 4, columns
  // -2 and -1 are skipped and source columns 0 and 1 land in 2 and 3.
  Sync();
  int copied = 0;
  for (int y = 0; y < h; ++y) {
    int ry = sy + y, dy = destY + y;
    if (ry < 0 || ry >= src->Height() || dy < 0 || dy >= height_) continue;
    for (int x = 0; x < w; ++x) {
      int rx = sx + x, dx = destX + x;
      if (rx < 0 || rx >= src->Width() || dx < 0 || dx >= width_) continue;
      Store(static_cast<std::size_t>(dy) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(dx),
            src->Pixels32()[static_cast<std::size_t>(ry) * static_cast<std::size_t>(src->Width()) +
                            static_cast<std::size_t>(rx)]);
      ++copied;
    }
  }
  // A rectangle of zero or negative size copies nothing and gives no warning.
  if (w > 0 && h > 0 && copied != w * h)
    Log::Warning("[Texture2D] ReadPixels: rectangle (" + std::to_string(sx) + ", " + std::to_string(sy) + ", " +
                 std::to_string(w) + ", " + std::to_string(h) + ") reaches outside the source " +
                 std::to_string(src->Width()) + "x" + std::to_string(src->Height()) + " or the destination " +
                 std::to_string(width_) + "x" + std::to_string(height_) + "; only the overlap was read");
}

void Texture2D::MakePixelsWith(std::function<void(Texture2D&)> make) {
  pendingRead_.reset();
  make_ = std::move(make);
  dirty_ = false;
  // Counted now although the pixels do not exist yet, so the new content is announced without
  // being made; Sync runs the maker at the first use.
  ++applied_;
}

void Texture2D::Apply(bool /*updateMipmaps*/) {
  dirty_ = false;
  ++applied_;
}

// ---- RenderTexture ------------------------------------------------------------

RenderTexture::RenderTexture(int width, int height, int depth)
    : Texture(width, height, "RenderTexture"), depth_(depth) {}

RenderTexture::~RenderTexture() {
  if (gActive == this) gActive = nullptr;
}

void RenderTexture::Clear(Color32 c, float depth) {
  // Whatever the device drew is overwritten by the clear, so it need not be read back.
  gpuNewer_ = false;
  clearColor_ = c;
  ClearDepth(depth);
}

void RenderTexture::ClearDepth(float depth) {
  if (depth_ > 0) clearDepth_ = depth;
}

void RenderTexture::SettleDepth() const {
  if (depth_ <= 0) return;
  // A depth buffer made without a recorded clear starts at 1. An existing one of the right size is
  // refilled only if a clear is waiting, and otherwise keeps its depths.
  const float fill = clearDepth_.value_or(1.0f);
  if (depthBuffer_.size() != PixelCount())
    depthBuffer_.assign(PixelCount(), fill);
  else if (clearDepth_)
    std::fill(depthBuffer_.begin(), depthBuffer_.end(), fill);
  clearDepth_.reset();
}

void RenderTexture::Resize(int width, int height) {
  if (width < 1 || height < 1) {
    Log::Error("[RenderTexture] invalid size " + std::to_string(width) + "x" + std::to_string(height) + "; ignored");
    return;
  }
  width_ = width;
  height_ = height;
  gpuNewer_ = false;
  // A clear meant for the old size is dropped too, so the next CPU buffer starts opaque black.
  clearColor_.reset();
  clearDepth_.reset();
  // The buffers are made again at their next CPU use.
  std::vector<Color32>().swap(pixels_);
  // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
  std::vector<float>().swap(depthBuffer_);
}

void RenderTexture::Sync() const {
  // The clear is settled before the read-back, because a device picture marked newer was drawn
  // after it and has to win.
  if (clearColor_) {
    if (pixels_.size() != PixelCount())
      pixels_.assign(PixelCount(), *clearColor_);
    else
      std::fill(pixels_.begin(), pixels_.end(), *clearColor_);
    clearColor_.reset();
  } else {
    Materialize();
  }
  if (!gpuNewer_) return;
  // Lowered before the read-back, so that a Sync reached from inside it returns above instead of
  // starting another.
  gpuNewer_ = false;
  // The texture itself is never a constant object; only this view of it is.
  if (RenderBackend* b = gpu_.Owner()) b->ReadBack(const_cast<RenderTexture&>(*this));
}

RenderTexture* RenderTexture::Active() {
  return gActive;
}
void RenderTexture::SetActive(RenderTexture* rt) {
  gActive = rt;
}

}  // namespace engine
