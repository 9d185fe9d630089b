#pragma once
// Textures: CPU pixel buffers, RGBA8, rows bottom-up (y = 0 is the bottom
// row, as on screen). The render backend draws into render textures and
// samples both kinds. The CPU copy is made at the first CPU access: a
// screen-sized target that only the device draws and nobody reads (a
// headless run, a capture target between captures) costs no memory.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/math.hpp"
#include "platform/render/gpu_link.hpp"

namespace engine {

class PixelReadback;

struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Color32&, const Color32&) = default;
};
Color32 ToColor32(Color c);  // clamped to 0..1, rounded
Color ToColor(Color32 c);

enum class TextureFormat { RGBA32, RGB24 };
enum class TextureWrapMode { Clamp, Repeat };

class Texture {
 public:
  virtual ~Texture() = default;
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  // The pixels; a render texture a backend drew into is read back first.
  const std::vector<Color32>& Pixels32() const {
    Sync();
    return pixels_;
  }
  // Pixel (x, y); coordinates outside the texture are clamped to its edge.
  // An empty texture reads as transparent black.
  Color32 GetPixel32(int x, int y) const;
  Color GetPixel(int x, int y) const { return ToColor(GetPixel32(x, y)); }

  // The backend's copy of this texture.
  GpuLink& Gpu() const { return gpu_; }
  // How texture coordinates outside 0..1 sample.
  TextureWrapMode wrapMode = TextureWrapMode::Clamp;

 protected:
  Texture(int width, int height, const char* kind);
  virtual void Sync() const { Materialize(); }
  // Makes the CPU copy (opaque black) if there is none yet.
  void Materialize() const;
  // Whether the CPU copy has been made.
  bool HasCpuCopy() const { return pixels_.size() == PixelCount(); }
  std::size_t PixelCount() const {
    return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  }
  int width_ = 0, height_ = 0;
  std::string name_;
  // Made at the first CPU access (Materialize); a texture is never a
  // constant object, only a view of it is.
  mutable std::vector<Color32> pixels_;
  mutable GpuLink gpu_;
};

class Texture2D : public Texture {
 public:
  // A size below 1 is an error: the texture is made empty (0 x 0).
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = false);
  TextureFormat Format() const { return format_; }
  // With a mip chain, a texture drawn much smaller than it is (a print seen
  // from across a room) is sampled from its mipmaps: a drawn pixel shows
  // the average of the texels it covers, as a camera's pixel does, rather
  // than the few nearest its centre (which moves a print's edges by up to
  // half a pixel, in a way that changes with the distance). A repeating
  // texture always has one.
  bool MipChain() const { return mipChain_; }
  void SetMipChain(bool on) { mipChain_ = on; }

  // Writes outside the texture are ignored. Formats without alpha store 255.
  void SetPixel(int x, int y, Color c);
  void SetPixel32(int x, int y, Color32 c);
  // Whole-texture write; a list of another length is refused (false).
  bool SetPixels32(const std::vector<Color32>& pixels);
  // Every pixel set to `c`, without a list of them made first.
  void Fill(Color32 c);

  // Copies the rectangle `source` (pixels, lower-left origin) of the active
  // render texture, or of the screen when none is active, to (destX, destY)
  // here. Parts outside either image are skipped with a warning in the log.
  // A read that fills this whole texture from what a backend drew returns
  // without waiting for the device: the pixels arrive on their first use
  // (PendingRead hands them to whoever can wait for them instead).
  void ReadPixels(Rect source, int destX, int destY, bool recalculateMipMaps = true);
  // The read-back still on its way into this texture, if any.
  const std::shared_ptr<PixelReadback>& PendingRead() const { return pendingRead_; }

  // The pixels are made by `make` (writing them with SetPixel and the like)
  // at their first CPU access, which a backend's upload is: a picture that
  // nothing draws or reads (a headless run) is never made. Counts as applied;
  // a later write or fill replaces it as usual.
  void MakePixelsWith(std::function<void(Texture2D&)> make);

  // Marks the pixels as final for the backend to pick up. Changes since the
  // last Apply are pending until then.
  void Apply(bool updateMipmaps = true);
  bool HasPendingChanges() const { return dirty_; }
  std::uint64_t AppliedVersion() const { return applied_; }

 protected:
  void Sync() const override;

 private:
  void Store(std::size_t i, Color32 c);
  mutable std::shared_ptr<PixelReadback> pendingRead_;
  mutable std::function<void(Texture2D&)> make_;
  TextureFormat format_;
  bool mipChain_;
  bool dirty_ = false;
  std::uint64_t applied_ = 0;
};

// A render target: colour buffer plus, when depth > 0, a depth buffer.
class RenderTexture : public Texture {
 public:
  // depth: bits of the depth buffer (0, 16, 24 or 32). A size below 1 is an
  // error: the texture is made empty.
  RenderTexture(int width, int height, int depth = 24);
  ~RenderTexture() override;
  int Depth() const { return depth_; }

  // The CPU copy. Drawing happens in the backend; what it drew is read back
  // on the first access after the draw. CPU writes do not reach the backend:
  // its next draw into this texture starts from its own copy.
  std::vector<Color32>& ColorBuffer() {
    Sync();
    return pixels_;
  }
  std::vector<float>& DepthBuffer() {
    SettleDepth();
    return depthBuffer_;
  }
  const std::vector<float>& DepthBuffer() const {
    SettleDepth();
    return depthBuffer_;
  }
  // Clears are kept until the buffers are next used: a target cleared every
  // frame and never read (the screen without a drawing backend) costs
  // nothing.
  void Clear(Color32 c, float depth = 1.0f);
  void ClearDepth(float depth = 1.0f);
  // Changes the size, discarding the contents.
  void Resize(int width, int height);

  // The render texture pixel reads come from; none means the screen.
  static RenderTexture* Active();
  static void SetActive(RenderTexture* rt);

  bool GpuNewer() const { return gpuNewer_; }
  // Whether the CPU colour and depth buffers exist (they are made when
  // first read or written on the CPU).
  bool HasCpuColor() const { return HasCpuCopy(); }
  bool HasCpuDepth() const { return depth_ > 0 && depthBuffer_.size() == PixelCount(); }

 protected:
  void Sync() const override;

 private:
  // Backends only (RenderBackend hands these to its subclasses): the GPU
  // copy is newer than the CPU one; the CPU buffer a read-back fills.
  friend class RenderBackend;
  void MarkDrawn() {
    gpuNewer_ = true;
    clearColor_.reset();
    clearDepth_.reset();
  }
  std::vector<Color32>& CpuPixels() {
    Materialize();
    return pixels_;
  }
  void SettleDepth() const;
  int depth_;
  mutable bool gpuNewer_ = false;
  mutable std::optional<Color32> clearColor_;
  mutable std::optional<float> clearDepth_;
  // Made only when something on the CPU reads or draws depth.
  mutable std::vector<float> depthBuffer_;
};

}  // namespace engine
