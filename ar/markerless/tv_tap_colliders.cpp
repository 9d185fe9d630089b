/*
 * Keeps two equal box colliders around the TV under this holder. Update runs Fit each frame, which
 * takes the live child from Instance, makes the boxes when that child is new or a box is gone, and
 * sizes both to the union of the solid parts. ScreenDiagonal measures the screen mesh by itself
 * and does not depend on the boxes.
 */
#include "ar/markerless/tv_tap_colliders.hpp"

#include <fmt/format.h>

#include "core/tv_template.hpp"
#include "platform/engine/layers.hpp"
#include "platform/render/renderer.hpp"

namespace norvane {

namespace {
engine::BoxCollider& MakeBox(engine::GameObject& parent, const char* name, int layer) {
  engine::GameObject& g = engine::GameObject::Create(name, &parent.transform());
  g.SetLayer(layer);
  return g.AddComponent<engine::BoxCollider>();
}
}  // namespace

// Skips children destroyed or queued for it, so during a swap the new TV is found while the old
// one is still listed.
engine::GameObject* TVTapColliders::Instance() const {
  for (engine::Transform* c : transform().Children())
    if (!c->gameObject().IsDestroyed() && !c->gameObject().IsDestroyQueued()) return &c->gameObject();
  return nullptr;
}

void TVTapColliders::Update() {
  Fit();
}

void TVTapColliders::Fit() {
  engine::GameObject* inst = Instance();
  if (!inst) return;
  if (instance_.Get() != inst || !press_ || !tap_) {
    instance_ = inst;
    press_ = &MakeBox(*inst, kPressName, engine::Layers::NameToLayer("TVRaycast"));
    tap_ = &MakeBox(*inst, kTapName, kTapLayer);
  }
  // The solid parts (panel, stand) in the instance's frame; the screen and
  // the wall shadow lie on the panel's faces.
  bool any = false;
  engine::Bounds b;
  // Part bounds go from part to world to instance space, the frame the boxes live in as children
  // of the instance.
  const engine::Mat4 toInstance = inst->transform().WorldToLocal();
  for (engine::MeshFilter* f : inst->GetComponentsInChildren<engine::MeshFilter>()) {
    const std::string& name = f->gameObject().Name();
    if (!f->sharedMesh || name == TVParts::kScreen || name == TVParts::kWallShadow) continue;
    engine::Bounds inInstance = f->sharedMesh->GetBounds().Transformed(toInstance * f->transform().LocalToWorld());
    // The first part seeds b, so its default value never enters the union.
    if (!any) {
      b = inInstance;
      any = true;
    } else {
      b.Encapsulate(inInstance);
    }
  }
  // With no solid part the boxes keep their last size.
  if (!any) return;
  for (engine::BoxCollider* box : {press_.Get(), tap_.Get()}) {
    box->center = b.center;
    box->size = b.size;
  }
}

float TVTapColliders::ScreenDiagonal() const {
  engine::GameObject* inst = Instance();
  if (!inst) return 0;
  for (engine::MeshFilter* f : inst->GetComponentsInChildren<engine::MeshFilter>(true)) {
    if (f->gameObject().Name() != TVParts::kScreen || !f->sharedMesh) continue;
    const engine::Transform& t = f->transform();
    const engine::Bounds& local = f->sharedMesh->GetBounds();
    // The corners go to world space before the subtraction, so scale counts: a flat 1.2 by 0.9
    // screen at unit scale gives 1.5.
    engine::Vec3 a = t.TransformPoint(local.Min());
    engine::Vec3 c = t.TransformPoint(local.Max());
    return glm::length(c - a);
  }
  return 0;
}

std::string TVTapColliders::Describe() const {
  return fmt::format("diagonal={:.4f}m", ScreenDiagonal());
}

}  // namespace norvane
