#include "ar/markerless/tv_tap_colliders.hpp"

#include <fmt/format.h>

#include "core/tv_template.hpp"
#include "platform/engine/layers.hpp"

namespace norvane {

namespace {
engine::BoxCollider& MakeBox(engine::GameObject& parent, const char* name, int layer) {
  engine::GameObject& g = engine::GameObject::Create(name, &parent.transform());
  g.SetLayer(layer);
  return g.AddComponent<engine::BoxCollider>();
}
}  // namespace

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
  const engine::Mat4 toInstance = inst->transform().WorldToLocal();
  for (TVShape* s : inst->GetComponentsInChildren<TVShape>()) {
    if (s->ShapeKind != TVShape::Kind::Box) continue;
    engine::Bounds local{engine::Vec3(0), s->Size};
    engine::Bounds inInstance = local.Transformed(toInstance * s->transform().LocalToWorld());
    if (!any) {
      b = inInstance;
      any = true;
    } else {
      b.Encapsulate(inInstance);
    }
  }
  if (!any) return;
  for (engine::BoxCollider* box : {press_.Get(), tap_.Get()}) {
    box->center = b.center;
    box->size = b.size;
  }
}

float TVTapColliders::ScreenDiagonal() const {
  engine::GameObject* inst = Instance();
  if (!inst) return 0;
  for (TVShape* s : inst->GetComponentsInChildren<TVShape>(true)) {
    if (s->gameObject().Name() != "Screen") continue;
    const engine::Transform& t = s->transform();
    engine::Vec3 a = t.TransformPoint({-s->Size.x / 2, -s->Size.y / 2, 0});
    engine::Vec3 c = t.TransformPoint({s->Size.x / 2, s->Size.y / 2, 0});
    return glm::length(c - a);
  }
  return 0;
}

std::string TVTapColliders::Describe() const {
  return fmt::format("diagonal={:.4f}m", ScreenDiagonal());
}

}  // namespace norvane
