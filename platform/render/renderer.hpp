#pragma once
// Renderers: the components a camera draws. A renderer takes part in drawing
// while it is active and enabled (Component::SetEnabled shows or hides it).
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/engine/bounds.hpp"
#include "platform/engine/object.hpp"
#include "platform/render/material.hpp"
#include "platform/render/mesh.hpp"

namespace engine {

class RenderBackend;
namespace detail {
struct GraphicsState;
}

class Renderer : public Component {
 public:
  ~Renderer() override;

  // Shared materials: changing one changes every renderer that holds it.
  std::shared_ptr<Material> SharedMaterial() const;
  void SetSharedMaterial(std::shared_ptr<Material> m);
  const std::vector<std::shared_ptr<Material>>& SharedMaterials() const { return materials_; }
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> m);

  // This renderer's own material: on first use the shared one is copied (a
  // default material made when there is none), so changes stay local.
  std::shared_ptr<Material> GetMaterial();
  void SetMaterial(std::shared_ptr<Material> m);

  int Layer() const { return gameObject().Layer(); }
  virtual Bounds WorldBounds() const = 0;
  // Hands this renderer's geometry to the backend (camera already begun).
  virtual void Draw(RenderBackend& backend) const = 0;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Graphics;
  friend struct detail::GraphicsState;
  std::vector<std::shared_ptr<Material>> materials_;
  bool ownsFirst_ = false;  // materials_[0] is this renderer's own copy
  std::ptrdiff_t registryIndex_ = -1;
  detail::GraphicsState* registry_ = nullptr;  // the engine's drawing state it is listed in
};

class MeshFilter : public Component {
 public:
  std::shared_ptr<Mesh> sharedMesh;
};

// Draws its object's mesh filter's mesh once per material.
class MeshRenderer : public Renderer {
 public:
  Bounds WorldBounds() const override;
  void Draw(RenderBackend& backend) const override;
};

// A polyline of segments between successive positions (and back to the first
// with `loop`), `startWidth` wide at the first point and `endWidth` at the last.
class LineRenderer : public Renderer {
 public:
  bool loop = false;
  // World positions, or positions in the object's frame when false.
  bool useWorldSpace = true;
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  Color startColor{1, 1, 1, 1};
  Color endColor{1, 1, 1, 1};

  std::size_t PositionCount() const { return positions_.size(); }
  void SetPositionCount(std::size_t n) { positions_.resize(n, Vec3(0)); }
  // Out-of-range indexes are ignored (reads give the origin).
  void SetPosition(std::size_t i, Vec3 p);
  Vec3 GetPosition(std::size_t i) const;
  void SetPositions(std::vector<Vec3> p) { positions_ = std::move(p); }
  const std::vector<Vec3>& Positions() const { return positions_; }
  std::vector<Vec3> WorldPositions() const;

  void SetWidth(float w) { startWidth = endWidth = w; }
  void SetColor(Color c) { startColor = endColor = c; }
  Bounds WorldBounds() const override;
  void Draw(RenderBackend& backend) const override;

 private:
  std::vector<Vec3> positions_;
};

}  // namespace engine
