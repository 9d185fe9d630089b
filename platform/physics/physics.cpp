/*
 * Answers ray casts by testing a flat list of colliders one after another. Colliders enter and
 * leave the list through Register and Unregister, and each remembers its own slot there. Both
 * casts first bring the ray to unit length, so that hit distances are world distances, then skip
 * what Candidate refuses and leave the geometry to Intersect.
 */
#include "platform/physics/physics.hpp"

#include <algorithm>
#include <cmath>

#include "platform/physics/collider.hpp"

namespace engine {

namespace {
// Colliders that are active and enabled, kept up to date by their enable and
// disable callbacks so that a cast never walks the scenes.
std::vector<Collider*>& Registry() {
  static std::vector<Collider*> r;
  return r;
}

bool Prepare(const Ray& ray, Ray& unit) {
  float len = glm::length(ray.direction);
  // The negated comparison also refuses a NaN length, which a plain less-than test would let
  // through.
  if (!(len > 1e-12f) || !std::isfinite(len)) return false;
  unit.origin = ray.origin;
  unit.direction = ray.direction / len;
  return true;
}

bool Candidate(const Collider* c, int layerMask) {
  return !c->IsDestroyed() && c->Enabled() && (layerMask & (1 << c->Layer())) != 0;
}
}  // namespace

void Physics::Register(Collider& c) {
  auto& r = Registry();
  if (c.registryIndex_ >= 0) return;
  c.registryIndex_ = static_cast<std::ptrdiff_t>(r.size());
  r.push_back(&c);
}

void Physics::Unregister(Collider& c) {
  auto& r = Registry();
  if (c.registryIndex_ < 0) return;
  auto i = static_cast<std::size_t>(c.registryIndex_);
  if (i < r.size() && r[i] == &c) {
    // The last collider fills the gap, so removal needs no shifting but changes the order.
    // Removing slot 1 of 4 moves the collider from slot 3 to slot 1.
    r[i] = r.back();
    r[i]->registryIndex_ = static_cast<std::ptrdiff_t>(i);
    r.pop_back();
  }
  c.registryIndex_ = -1;
}

std::size_t Physics::ColliderCount() {
  return Registry().size();
}

bool Physics::Raycast(const Ray& ray, RaycastHit& out, float maxDistance, int layerMask) {
  Ray unit;
  if (!Prepare(ray, unit) || !(maxDistance >= 0)) return false;
  bool any = false;
  RaycastHit best;
  float limit = maxDistance;
  for (Collider* c : Registry()) {
    if (!Candidate(c, layerMask)) continue;
    RaycastHit h;
    if (c->Intersect(unit, limit, h) && (!any || h.distance < best.distance)) {
      h.collider = c;
      best = h;
      limit = h.distance;  // later shapes only need to beat this one
      any = true;
    }
  }
  if (any) out = best;
  return any;
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask) {
  std::vector<RaycastHit> hits;
  Ray unit;
  if (!Prepare(ray, unit) || !(maxDistance >= 0)) return hits;
  for (Collider* c : Registry()) {
    if (!Candidate(c, layerMask)) continue;
    RaycastHit h;
    if (c->Intersect(unit, maxDistance, h)) {
      h.collider = c;
      hits.push_back(h);
    }
  }
  // Hits at equal distances stay in registry order.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

}  // namespace engine
