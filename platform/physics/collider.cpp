#include "platform/physics/collider.hpp"

#include <cmath>

#include "platform/physics/physics.hpp"
#include "platform/render/renderer.hpp"

namespace engine {

namespace {

// A world ray expressed in an object's local frame. Because the map is
// affine, a local distance along the mapped direction equals the world
// distance along the unit world direction.
struct LocalRay {
  Vec3 origin;
  Vec3 direction;
  glm::mat3 normalToWorld;  // inverse transpose of the linear part
};

bool ToLocal(const Transform& t, const Ray& r, LocalRay& out) {
  Mat4 m = t.LocalToWorld();
  glm::mat3 lin(m);
  float det = glm::determinant(lin);
  if (!(std::fabs(det) > 1e-18f) || !std::isfinite(det)) return false;  // flattened by a zero scale
  Mat4 inv = glm::inverse(m);
  glm::mat3 invLin(inv);
  out.origin = Vec3(inv * Vec4(r.origin, 1.0f));
  out.direction = invLin * r.direction;
  out.normalToWorld = glm::transpose(invLin);
  return true;
}

Vec3 WorldNormal(const LocalRay& lr, Vec3 localNormal, Vec3 worldDir) {
  Vec3 n = glm::normalize(lr.normalToWorld * localNormal);
  return glm::dot(n, worldDir) > 0 ? -n : n;  // face the incoming ray
}

void Fill(RaycastHit& out, const Ray& r, float t, Vec3 normal) {
  out.distance = t;
  out.point = r.GetPoint(t);
  out.normal = normal;
}

}  // namespace

// ---- Collider ---------------------------------------------------------------

Collider::~Collider() {
  Physics::Unregister(*this);
}
void Collider::OnEnable() {
  Physics::Register(*this);
}
void Collider::OnDisable() {
  Physics::Unregister(*this);
}

// ---- BoxCollider ------------------------------------------------------------

Bounds BoxCollider::GetBounds() const {
  return Bounds{center, glm::abs(size)}.Transformed(transform().LocalToWorld());
}

bool BoxCollider::Intersect(const Ray& r, float maxDistance, RaycastHit& out) const {
  LocalRay lr;
  if (!ToLocal(transform(), r, lr)) return false;
  Vec3 h = glm::abs(size) * 0.5f;
  Vec3 mn = center - h, mx = center + h;
  float tNear = -std::numeric_limits<float>::infinity();
  float tFar = std::numeric_limits<float>::infinity();
  int axis = -1;
  if (!RaySlab(lr.origin, lr.direction, mn, mx, tNear, tFar, &axis)) return false;
  // A ray that starts inside (or whose entry lies behind its origin) misses.
  if (axis < 0 || tNear < 0 || tNear > maxDistance) return false;
  Vec3 n(0);
  n[axis] = lr.direction[axis] > 0 ? -1.0f : 1.0f;
  Fill(out, r, tNear, WorldNormal(lr, n, r.direction));
  return true;
}

// ---- PlaneCollider ----------------------------------------------------------

Bounds PlaneCollider::GetBounds() const {
  const Transform& t = transform();
  if (size.x > 0 && size.y > 0) return Bounds{Vec3(0), Vec3(size.x, 0, size.y)}.Transformed(t.LocalToWorld());
  // Unbounded: infinite along every world axis the plane's span touches.
  constexpr float inf = std::numeric_limits<float>::infinity();
  Mat4 m = t.LocalToWorld();
  Vec3 sx(m[0]), sz(m[2]);
  Vec3 s(0);
  for (int a = 0; a < 3; ++a) {
    bool alongX = std::fabs(sx[a]) > 1e-6f, alongZ = std::fabs(sz[a]) > 1e-6f;
    if ((alongX && size.x <= 0) || (alongZ && size.y <= 0)) {
      s[a] = inf;
    } else {
      s[a] = 2.0f * ((alongX ? std::fabs(sx[a]) * size.x * 0.5f : 0) + (alongZ ? std::fabs(sz[a]) * size.y * 0.5f : 0));
    }
  }
  return Bounds{t.Position(), s};
}

bool PlaneCollider::Intersect(const Ray& r, float maxDistance, RaycastHit& out) const {
  LocalRay lr;
  if (!ToLocal(transform(), r, lr)) return false;
  float d = lr.direction.y;
  if (std::fabs(d) < 1e-12f) return false;
  if (!backFaces && d >= 0) return false;  // coming from behind
  float t = -lr.origin.y / d;
  if (t < 0 || t > maxDistance) return false;
  Vec3 p = lr.origin + lr.direction * t;
  if (size.x > 0 && std::fabs(p.x) > size.x * 0.5f) return false;
  if (size.y > 0 && std::fabs(p.z) > size.y * 0.5f) return false;
  Fill(out, r, t, WorldNormal(lr, kUp, r.direction));
  return true;
}

// ---- MeshCollider -----------------------------------------------------------

void MeshCollider::Awake() {
  if (!sharedMesh)
    if (auto* f = GetComponent<MeshFilter>()) sharedMesh = f->sharedMesh;
}

Bounds MeshCollider::GetBounds() const {
  if (!sharedMesh || sharedMesh->VertexCount() == 0) return Bounds{transform().Position(), Vec3(0)};
  return sharedMesh->GetBounds().Transformed(transform().LocalToWorld());
}

bool MeshCollider::Intersect(const Ray& r, float maxDistance, RaycastHit& out) const {
  const Mesh* mesh = sharedMesh.get();
  if (!mesh || mesh->TriangleCount() == 0) return false;
  LocalRay lr;
  if (!ToLocal(transform(), r, lr)) return false;
  // Cheap reject against the mesh's own box first.
  Bounds b = mesh->GetBounds();
  b.size += Vec3(1e-5f);
  float entry = b.IntersectRay(Ray{lr.origin, lr.direction});
  if (entry < 0 || entry > maxDistance) return false;

  const auto& v = mesh->Vertices();
  const auto& tri = mesh->Triangles();
  float best = maxDistance;
  Vec3 bestNormal(0);
  bool hit = false;
  for (std::size_t i = 0; i + 2 < tri.size(); i += 3) {
    // Moeller-Trumbore, in the local frame.
    const Vec3& a = v[static_cast<std::size_t>(tri[i])];
    Vec3 e1 = v[static_cast<std::size_t>(tri[i + 1])] - a;
    Vec3 e2 = v[static_cast<std::size_t>(tri[i + 2])] - a;
    Vec3 faceN = glm::cross(e1, e2);
    // Front side by the local winding: a mirrored object keeps its outside
    // outside (as it keeps looking the same), so no determinant sign here.
    if (!backFaces && glm::dot(faceN, lr.direction) >= 0) continue;
    Vec3 p = glm::cross(lr.direction, e2);
    float det = glm::dot(e1, p);
    if (std::fabs(det) < 1e-20f) continue;
    float inv = 1.0f / det;
    Vec3 s = lr.origin - a;
    float u = glm::dot(s, p) * inv;
    if (u < 0 || u > 1) continue;
    Vec3 q = glm::cross(s, e1);
    float w = glm::dot(lr.direction, q) * inv;
    if (w < 0 || u + w > 1) continue;
    float t = glm::dot(e2, q) * inv;
    if (t < 0 || t > best) continue;
    best = t;
    bestNormal = faceN;
    hit = true;
  }
  if (!hit) return false;
  Fill(out, r, best, WorldNormal(lr, bestNormal, r.direction));
  return true;
}

}  // namespace engine
