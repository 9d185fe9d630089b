#pragma once
// The drawing backend behind cameras and canvases. Graphics walks the cameras
// and renderers and the UI walks its canvases; a backend only turns what it is
// handed into pixels of a render target. The null backend clears targets and
// counts what it is given; the GL backend (gl_backend.hpp) draws.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/engine/math.hpp"
#include "platform/render/material.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/texture.hpp"

namespace engine {

enum class CameraClearFlags { SolidColor, Depth, Nothing };

// What a backend needs of a camera for one render.
struct CameraView {
  Mat4 worldToCamera{1.0f};  // camera space: x right, y up, z forward
  Mat4 projection{1.0f};     // camera space to clip space (depth -1..1)
  Vec3 position{0};
  CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
  Color background{0, 0, 0, 1};
  // Only these pixels of the target (lower-left origin) are cleared and
  // drawn; none: all of it. Those drawn are the same as a whole draw's.
  std::optional<Rect> only;
};

// A line renderer's polyline in world space.
struct LineStrip {
  std::span<const Vec3> points;
  bool loop = false;
  float startWidth = 0, endWidth = 0;
  Color startColor, endColor;
};

// A corner of a screen-space quad: target pixels (y up from the bottom),
// texture coordinates and a straight-alpha colour.
struct UIVertex {
  Vec2 position;
  Vec2 uv;
  Color32 color;
};

// A corner of a quad of UI that lives in the world rather than on a screen
// canvas (a label beside an object): world position, texture coordinates and
// a straight-alpha colour.
struct WorldUIVertex {
  Vec3 position;
  Vec2 uv;
  Color32 color;
};

// What a backend has done since its counters were last reset.
struct RenderStats {
  std::size_t cameras = 0;
  std::size_t meshDraws = 0;   // DrawMesh calls received
  std::size_t lineDraws = 0;   // DrawLine calls received
  std::size_t quads = 0;       // UI quads received
  std::size_t worldQuads = 0;  // world-space UI quads received
  std::size_t drawCalls = 0;   // draw calls issued to the device (after batching)
  std::size_t stateCalls = 0;  // state changes issued to the device (a GL backend skips repeats)
};

// Pixels of a render target on their way to memory: the backend has started
// the copy without waiting for the device to finish drawing. Poll and Wait
// belong to the main thread (the backend's). Once Ready the pixels no longer
// change, so any thread may read them from then on.
class PixelReadback {
 public:
  virtual ~PixelReadback() = default;
  PixelReadback(const PixelReadback&) = delete;
  PixelReadback& operator=(const PixelReadback&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Takes the pixels if the device is done with them; never waits.
  bool Poll() {
    if (!ready_) ready_ = Collect(false);
    return ready_;
  }
  // Takes the pixels, waiting for the device if it is not done yet.
  void Wait() {
    if (!ready_) ready_ = Collect(true);
  }
  bool Ready() const { return ready_; }
  // Rows bottom-up, Width() x Height(); empty until Ready.
  const std::vector<Color32>& Pixels() const { return pixels_; }

 protected:
  PixelReadback(int width, int height) : width_(width), height_(height) {}
  // Fills pixels_ once the copy is done (with `wait`, after waiting for it);
  // true when they are filled.
  virtual bool Collect(bool wait) = 0;
  std::vector<Color32> pixels_;

 private:
  int width_, height_;
  bool ready_ = false;
};

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual const char* Name() const = 0;
  // Whether what is drawn becomes pixels (the null backend only counts, so
  // pure picture work such as the camera image is skipped for it).
  virtual bool DrawsPixels() const { return true; }

  // Starts drawing one camera into `target`, clearing it by the view's flags.
  virtual void BeginCamera(const CameraView& view, RenderTexture& target) = 0;
  // material: none draws with the backend's default look.
  virtual void DrawMesh(const Mesh& mesh, const Mat4& localToWorld, const Material* material) = 0;
  virtual void DrawLine(const LineStrip& line, const Material* material) = 0;
  // World-space UI in this camera, handed over after its renderers: quads of
  // four corners each (in the order of DrawQuads), blended in the
  // transparent queue after the renderers there, in the order given,
  // depth-tested against the scene without writing depth. texture: none is
  // plain colour. A backend that draws no pixels only counts them.
  virtual void DrawWorldQuads(std::span<const WorldUIVertex> corners, const Texture* /*texture*/) {
    stats_.worldQuads += corners.size() / 4;
  }
  virtual void EndCamera() = 0;

  // A camera's backdrop (the phone camera's picture in an AR view), handed
  // over just before the camera that draws into `target` begins: one quad of
  // four corners in target pixels, as DrawQuads takes them, covering the
  // whole target, blended as DrawQuads blends. The base draws it at once; a
  // backend may keep it for that camera and draw it after the opaque
  // renderers, only where none of them was drawn, which shows the same.
  virtual void DrawBackdrop(RenderTexture& target, std::span<const UIVertex> corners, const Texture& picture);

  // Fills `target` with `color` (colour, depth and stencil).
  virtual void Clear(RenderTexture& target, Color color) = 0;

  // Screen-space drawing over `target` (the UI), after the cameras. Quads
  // are four corners each (lower-left, upper-left, upper-right,
  // lower-right), blended over what is there in order. texture: none is
  // plain colour. clip: pixels outside it are left alone.
  virtual void BeginOverlay(RenderTexture& target) = 0;
  virtual void DrawQuads(std::span<const UIVertex> corners, const Texture* texture, const Rect* clip) = 0;
  virtual void EndOverlay() = 0;

  // Draws `source` over the whole of `target` as it is (no blending), with
  // `noise` (0..1) of seeded grain and a blur of `blurPixels` along `blurDir`
  // (a camera image as the phone's sensor delivers it).
  struct Grain {
    float noise = 0;
    unsigned seed = 0;
    Vec2 blur{0};  // pixels the image moved during the exposure
    // Only these pixels of the target (lower-left origin); none: all.
    std::optional<Rect> only;
  };
  virtual void DrawImage(const RenderTexture& source, RenderTexture& target, const Grain& grain) = 0;

  // Copies what was drawn into `target` to its CPU pixels (textures call
  // this on the first read after a draw).
  virtual void ReadBack(RenderTexture& target) = 0;
  // Starts copying the rectangle (x, y, width, height), which lies inside
  // `target`, of what was drawn there to memory, and returns at once: a
  // frame need not wait for the device. The base copies there and then.
  virtual std::shared_ptr<PixelReadback> StartReadBack(RenderTexture& target, int x, int y, int width, int height);
  // Shows `screen` (a window swaps); nothing when headless.
  virtual void Present(RenderTexture& screen) = 0;
  // A resource's GPU copy is no longer needed (its link is going).
  virtual void Forget(const GpuLink& link) = 0;

  const RenderStats& Stats() const { return stats_; }
  void ResetStats() { stats_ = {}; }

 protected:
  // What only a backend may do to the resources it keeps copies of.
  static void Tie(const GpuLink& link, RenderBackend* owner) { const_cast<GpuLink&>(link).Tie(owner); }
  static void MarkDrawn(RenderTexture& target) { target.MarkDrawn(); }
  static std::vector<Color32>& CpuPixels(RenderTexture& target) { return target.CpuPixels(); }
  RenderStats stats_;
};

class NullRenderBackend final : public RenderBackend {
 public:
  using Counters = RenderStats;
  const char* Name() const override { return "null"; }
  bool DrawsPixels() const override { return false; }
  void BeginCamera(const CameraView& view, RenderTexture& target) override;
  void DrawMesh(const Mesh&, const Mat4&, const Material*) override { ++stats_.meshDraws; }
  void DrawLine(const LineStrip&, const Material*) override { ++stats_.lineDraws; }
  void EndCamera() override {}
  void Clear(RenderTexture& target, Color color) override;
  void BeginOverlay(RenderTexture&) override {}
  void DrawQuads(std::span<const UIVertex> corners, const Texture*, const Rect*) override {
    stats_.quads += corners.size() / 4;
  }
  void EndOverlay() override {}
  void DrawImage(const RenderTexture&, RenderTexture&, const Grain&) override {}
  void ReadBack(RenderTexture&) override {}
  void Present(RenderTexture&) override {}
  void Forget(const GpuLink&) override {}
};

}  // namespace engine
