#pragma once
// The drawing backend behind cameras. Graphics walks the cameras and
// renderers; a backend only turns one camera's primitives into pixels of a
// render target. The null backend clears targets and counts what it is given.
#include <cstddef>
#include <span>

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
};

// A line renderer's polyline in world space.
struct LineStrip {
  std::span<const Vec3> points;
  bool loop = false;
  float startWidth = 0, endWidth = 0;
  Color startColor, endColor;
};

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual const char* Name() const = 0;
  // Starts drawing one camera into `target`, clearing it by the view's flags.
  virtual void BeginCamera(const CameraView& view, RenderTexture& target) = 0;
  // material: none draws with the backend's default look.
  virtual void DrawMesh(const Mesh& mesh, const Mat4& localToWorld, const Material* material) = 0;
  virtual void DrawLine(const LineStrip& line, const Material* material) = 0;
  virtual void EndCamera() = 0;
};

class NullRenderBackend final : public RenderBackend {
 public:
  struct Counters {
    std::size_t cameras = 0;
    std::size_t meshDraws = 0;
    std::size_t lineDraws = 0;
  };
  const char* Name() const override { return "null"; }
  void BeginCamera(const CameraView& view, RenderTexture& target) override;
  void DrawMesh(const Mesh&, const Mat4&, const Material*) override { ++counters_.meshDraws; }
  void DrawLine(const LineStrip&, const Material*) override { ++counters_.lineDraws; }
  void EndCamera() override {}
  const Counters& Stats() const { return counters_; }
  void ResetStats() { counters_ = {}; }

 private:
  Counters counters_;
};

}  // namespace engine
