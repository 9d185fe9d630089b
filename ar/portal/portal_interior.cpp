/*
 * Keeps the renderers below its object to the stencil mark written by the doorway, and lets the
 * doorway write it only while the camera is in front. Start prepares this once; LateUpdate repeats
 * both steps, which change nothing when all is already in place.
 */
#include "ar/portal/portal_interior.hpp"

#include <algorithm>
#include <vector>

#include "platform/render/camera.hpp"

namespace norvane {

void PortalInterior::MakeDoorway(engine::Material& m) {
  m.stencil = {true, kStencilMark, engine::CompareFunction::Always, engine::StencilOp::Replace};
  m.colorWrite = false;
  m.depthWrite = false;
  m.renderQueue = engine::Material::kQueueGeometry - 10;
}

engine::StencilState PortalInterior::InsideStencil() {
  return {true, kStencilMark, engine::CompareFunction::Equal, engine::StencilOp::Keep};
}

void PortalInterior::Confine(engine::Renderer& r) {
  const engine::StencilState inside = InsideStencil();
  const auto& mats = r.SharedMaterials();
  // Every renderer passes here each frame; one whose slots are all filled and confined leaves at
  // once, so no material is created again.
  if (!mats.empty() && std::all_of(mats.begin(), mats.end(), [&](const auto& m) { return m && m->stencil == inside; }))
    return;
  std::shared_ptr<engine::Material> first = r.GetMaterial();
  first->stencil = inside;
  if (mats.size() <= 1) return;
  std::vector<std::shared_ptr<engine::Material>> all{first};
  for (std::size_t i = 1; i < mats.size(); ++i) {
    // An empty slot gets a fresh material, so the later slots keep their index.
    auto copy = mats[i] ? std::make_shared<engine::Material>(*mats[i]) : std::make_shared<engine::Material>();
    copy->stencil = inside;
    all.push_back(std::move(copy));
  }
  r.SetSharedMaterials(std::move(all));
}

void PortalInterior::ConfineAll() {
  for (engine::Renderer* r : gameObject().GetComponentsInChildren<engine::Renderer>(true)) Confine(*r);
}

void PortalInterior::FaceTheCamera() {
  engine::Renderer* d = doorway.Get();
  const engine::Camera* cam = engine::Camera::Main();
  if (!d || !cam) return;
  const engine::Transform& t = d->transform();
  // With the doorway at z 0 and its front towards +z, a camera at z 2 gives 2 and one at z -2
  // gives -2; exactly in its plane counts as front.
  const bool front = glm::dot(cam->transform().Position() - t.Position(), -t.Forward()) >= 0.0f;
  if (d->Enabled() != front) d->SetEnabled(front);
}

void PortalInterior::Start() {
  ConfineAll();
  FaceTheCamera();
}

void PortalInterior::LateUpdate() {
  ConfineAll();
  FaceTheCamera();
}

}  // namespace norvane
