/*
 * Connects renderers to the drawing system: enabling one lists it with Graphics, disabling or
 * destroying it takes it off. Draw passes mesh or line geometry to the backend in world space or
 * with its matrix, and WorldBounds gives the box around the same geometry. The first material slot
 * is either shared or the renderer's own, and ownsFirst_ records which, so that GetMaterial copies
 * once.
 */
#include "platform/render/renderer.hpp"

#include "platform/render/backend.hpp"
#include "platform/render/graphics.hpp"

namespace engine {

Renderer::~Renderer() {
  // Also reached after OnDisable has already run, so Unregister has to accept a renderer that is
  // no longer listed.
  Graphics::Unregister(*this);
}
void Renderer::OnEnable() {
  Graphics::Register(*this);
}
void Renderer::OnDisable() {
  Graphics::Unregister(*this);
}

std::shared_ptr<Material> Renderer::SharedMaterial() const {
  return materials_.empty() ? nullptr : materials_[0];
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
  if (materials_.empty()) {
    materials_.push_back(std::move(m));
  } else {
    materials_[0] = std::move(m);
  }
  // The slot holds a shared material again, so the next GetMaterial makes a fresh copy.
  ownsFirst_ = false;
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> m) {
  materials_ = std::move(m);
  ownsFirst_ = false;
}

std::shared_ptr<Material> Renderer::GetMaterial() {
  if (materials_.empty()) materials_.push_back(nullptr);
  if (!ownsFirst_) {
    materials_[0] = materials_[0] ? std::make_shared<Material>(*materials_[0]) : std::make_shared<Material>();
    ownsFirst_ = true;
  }
  return materials_[0];
}

void Renderer::SetMaterial(std::shared_ptr<Material> m) {
  SetSharedMaterial(std::move(m));
  // Set after the call above, which clears it. GetMaterial then returns this very object instead
  // of a copy.
  ownsFirst_ = true;
}

Bounds MeshRenderer::WorldBounds() const {
  auto* f = GetComponent<MeshFilter>();
  if (!f || !f->sharedMesh) return Bounds{transform().Position(), Vec3(0)};
  return f->sharedMesh->GetBounds().Transformed(transform().LocalToWorld());
}

void MeshRenderer::Draw(RenderBackend& backend) const {
  auto* f = GetComponent<MeshFilter>();
  if (!f || !f->sharedMesh || f->sharedMesh->TriangleCount() == 0) return;
  Mat4 m = transform().LocalToWorld();
  // A mesh without materials is still drawn once, with a null material.
  if (SharedMaterials().empty()) {
    backend.DrawMesh(*f->sharedMesh, m, nullptr);
    return;
  }
  for (const auto& mat : SharedMaterials()) backend.DrawMesh(*f->sharedMesh, m, mat.get());
}

void LineRenderer::Draw(RenderBackend& backend) const {
  if (positions_.size() < 2) return;
  std::vector<Vec3> w = WorldPositions();
  auto mat = SharedMaterial();
  backend.DrawLine(LineStrip{w, loop, startWidth, endWidth, startColor, endColor}, mat.get());
}

void LineRenderer::SetPosition(std::size_t i, Vec3 p) {
  if (i < positions_.size()) positions_[i] = p;
}

Vec3 LineRenderer::GetPosition(std::size_t i) const {
  return i < positions_.size() ? positions_[i] : Vec3(0);
}

std::vector<Vec3> LineRenderer::WorldPositions() const {
  if (useWorldSpace) return positions_;
  std::vector<Vec3> out;
  out.reserve(positions_.size());
  Mat4 m = transform().LocalToWorld();
  // The fourth component 1 makes the object's translation count.
  for (const Vec3& p : positions_) out.push_back(Vec3(m * Vec4(p, 1.0f)));
  return out;
}

Bounds LineRenderer::WorldBounds() const {
  auto w = WorldPositions();
  if (w.empty()) return Bounds{transform().Position(), Vec3(0)};
  Bounds b{w[0], Vec3(0)};
  for (const Vec3& p : w) b.Encapsulate(p);
  // The points alone have no thickness: widths 0.1 and 0.3 add 0.3 to each component of the size.
  float pad = std::max(startWidth, endWidth);
  b.size += Vec3(pad);
  return b;
}

}  // namespace engine
