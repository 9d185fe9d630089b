// Ray casts against box, plane and mesh colliders: which collider is hit,
// where, with which normal, and which colliders take part at all.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/renderer.hpp"

using namespace engine;

namespace {

constexpr float kInf = Physics::kInfinity;
// About 0.7071: half the diagonal of a unit square, and the size of the x and z parts of a unit
// vector at 45 degrees between them.
const float kHalfSqrt2 = std::sqrt(0.5f);

// Adds a BoxCollider with its default centre and size, a unit box around pos. The position is set
// after the parent, so it is the final one in the world.
GameObject& MakeBox(const std::string& name, Vec3 pos, Transform* parent = nullptr) {
  GameObject& g = GameObject::Create(name, parent);
  g.transform().SetPosition(pos);
  g.AddComponent<BoxCollider>();
  return g;
}

// Two unit boxes on the z axis, at 5 and 10; the default ray runs along +z
// from the origin, so "near" is hit at 4.5 and "far" at 9.5.
struct World {
  World() {
    parent = &GameObject::Create("parent");
    nearBox = &MakeBox("near", {0, 0, 5}, &parent->transform());
    farBox = &MakeBox("far", {0, 0, 10});
  }
  // Declared first, so it is built before the constructor body creates the objects. The pointers
  // below do not own them: after a setup that destroys the near box, nearBox must not be used.
  Engine engine;
  GameObject* parent;
  GameObject* nearBox;
  GameObject* farBox;
};

// One row of the table: setup changes a fresh World, then the ray is cast with this distance limit
// and mask. For a miss, distance and normal are not looked at.
struct Case {
  const char* name;
  std::function<void(World&)> setup;
  Ray ray;
  float maxDistance;
  int mask;
  const char* hit;  // object name; none: a miss
  float distance;
  Vec3 normal;
};

const Ray kAlongZ{{0, 0, 0}, {0, 0, 1}};
void Nothing(World&) {}

class RaycastTable : public ::testing::TestWithParam<Case> {};

TEST_P(RaycastTable, HitsTheExpectedColliderAtTheExpectedPoint) {
  const Case& c = GetParam();
  World w;
  c.setup(w);
  RaycastHit hit;
  hit.distance = -123;  // a miss must leave it alone
  // The cast comes after setup with no engine step between, so changes to layers, activity and
  // transforms must take effect at once.
  bool got = Physics::Raycast(c.ray, hit, c.maxDistance, c.mask);
  if (!c.hit) {
    EXPECT_FALSE(got) << "hit " << (hit.collider ? hit.collider->Name() : "?") << " at " << hit.distance;
    EXPECT_EQ(hit.distance, -123);
    return;
  }
  ASSERT_TRUE(got);
  ASSERT_NE(hit.collider, nullptr);
  EXPECT_EQ(hit.collider->Name(), c.hit);
  EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
  // Expected distances are in world units while a ray's direction may have another length, as in
  // LongDirection, so it is normalized first. ZeroDirection expects a miss and has returned by
  // now, which keeps a zero vector from being normalized.
  Vec3 dir = glm::normalize(c.ray.direction);
  EXPECT_TRUE(Approximately(hit.point, c.ray.origin + dir * c.distance, 1e-3f));
  EXPECT_TRUE(Approximately(hit.normal, c.normal, 1e-3f))
      << hit.normal.x << ", " << hit.normal.y << ", " << hit.normal.z;
}

// Faces lie half a unit before a box's centre, hence 4.5 and 9.5. The distance limit is inclusive:
// 4.49 misses the near box and 4.5 hits it. In most rows that take the near box out, the far one
// must answer, which shows that the cast goes on and does not just fail.
const Case kCases[] = {
    {"Nearest", Nothing, kAlongZ, kInf, Layers::kDefaultRaycastMask, "near", 4.5f, {0, 0, -1}},
    {"MaxDistanceShortOfEntry", Nothing, kAlongZ, 4.49f, Layers::kDefaultRaycastMask, nullptr, 0, {}},
    {"MaxDistanceAtEntry", Nothing, kAlongZ, 4.5f, Layers::kDefaultRaycastMask, "near", 4.5f, {0, 0, -1}},
    {"MaxDistanceBetweenBoxes", Nothing, kAlongZ, 9.0f, Layers::kDefaultRaycastMask, "near", 4.5f, {0, 0, -1}},
    {"LayerOutsideMask",
     [](World& w) { w.nearBox->SetLayer(Layers::NameToLayer("Water")); },
     kAlongZ,
     kInf,
     1 << Layers::kDefault,
     "far",
     9.5f,
     {0, 0, -1}},
    {"OnlyMaskedLayer",
     [](World& w) { w.farBox->SetLayer(Layers::NameToLayer("Water")); },
     kAlongZ,
     kInf,
     Layers::GetMask({"Water"}),
     "far",
     9.5f,
     {0, 0, -1}},
    {"EmptyMask", Nothing, kAlongZ, kInf, 0, nullptr, 0, {}},
    {"IgnoreRaycastSkippedByDefault",
     [](World& w) { w.nearBox->SetLayer(Layers::kIgnoreRaycast); },
     kAlongZ,
     kInf,
     Layers::kDefaultRaycastMask,
     "far",
     9.5f,
     {0, 0, -1}},
    {"IgnoreRaycastHitWhenMasked",
     [](World& w) { w.nearBox->SetLayer(Layers::kIgnoreRaycast); },
     kAlongZ,
     kInf,
     ~0,
     "near",
     4.5f,
     {0, 0, -1}},
    {"InactiveObject",
     [](World& w) { w.nearBox->SetActive(false); },
     kAlongZ,
     kInf,
     Layers::kDefaultRaycastMask,
     "far",
     9.5f,
     {0, 0, -1}},
    {"InactiveParent",
     [](World& w) { w.parent->SetActive(false); },
     kAlongZ,
     kInf,
     Layers::kDefaultRaycastMask,
     "far",
     9.5f,
     {0, 0, -1}},
    {"DisabledCollider",
     [](World& w) { w.nearBox->GetComponent<Collider>()->SetEnabled(false); },
     kAlongZ,
     kInf,
     Layers::kDefaultRaycastMask,
     "far",
     9.5f,
     {0, 0, -1}},
    {"ReEnabledCollider",
     [](World& w) {
       // The object goes inactive and active again while its collider is disabled, so enabling the
       // collider last must by itself bring it back into the casts.
       w.nearBox->GetComponent<Collider>()->SetEnabled(false);
       w.nearBox->SetActive(false);
       w.nearBox->SetActive(true);
       w.nearBox->GetComponent<Collider>()->SetEnabled(true);
     },
     kAlongZ,
     kInf,
     Layers::kDefaultRaycastMask,
     "near",
     4.5f,
     {0, 0, -1}},
    {"DestroyedObject",
     [](World& w) { GameObject::DestroyImmediate(w.nearBox); },
     kAlongZ,
     kInf,
     Layers::kDefaultRaycastMask,
     "far",
     9.5f,
     {0, 0, -1}},
    {"DestroyedCollider",
     [](World& w) { GameObject::DestroyImmediate(w.nearBox->GetComponent<Collider>()); },
     kAlongZ,
     kInf,
     Layers::kDefaultRaycastMask,
     "far",
     9.5f,
     {0, 0, -1}},
    // A ray that starts inside a box does not hit that box.
    {"StartsInsideBox", Nothing, Ray{{0, 0, 5}, {0, 0, 1}}, kInf, Layers::kDefaultRaycastMask, "far", 4.5f, {0, 0, -1}},
    {"PointsAway", Nothing, Ray{{0, 0, 0}, {0, 0, -1}}, kInf, Layers::kDefaultRaycastMask, nullptr, 0, {}},
    {"ZeroDirection", Nothing, Ray{{0, 0, 0}, {0, 0, 0}}, kInf, Layers::kDefaultRaycastMask, nullptr, 0, {}},
    // Distances are in world units, whatever the direction's length.
    {"LongDirection", Nothing, Ray{{0, 0, 0}, {0, 0, 10}}, 5.0f, Layers::kDefaultRaycastMask, "near", 4.5f, {0, 0, -1}},
    {"SideFace", Nothing, Ray{{3, 0, 5.2f}, {-1, 0, 0}}, kInf, Layers::kDefaultRaycastMask, "near", 2.5f, {1, 0, 0}},
    // Local x is stretched 3 times and then turned onto world -z: the box
    // reaches from 3.5 to 6.5 along the ray.
    {"RotatedAndScaled",
     [](World& w) {
       // Half of the stretched length is 1.5, so the near face lies at 5 - 1.5 = 3.5. If the turn
       // or the scale were ignored, the answer would be 4.5.
       w.nearBox->transform().SetRotation(AngleAxis(90, kUp));
       w.nearBox->transform().SetLocalScale({3, 1, 1});
     },
     kAlongZ,
     kInf,
     Layers::kDefaultRaycastMask,
     "near",
     3.5f,
     {0, 0, -1}},
    // Scale inherited from the parent counts too.
    {"ScaledParent",
     [](World& w) {
       // The child's centre moves to 5 * 0.5 = 2.5 and its half depth shrinks to 0.25, which puts
       // the front face at 2.25. The far box has no parent and stays where it is.
       w.parent->transform().SetLocalScale({1, 1, 0.5f});
     },
     kAlongZ,
     kInf,
     Layers::kDefaultRaycastMask,
     "near",
     2.25f,
     {0, 0, -1}},
    // Turned 45 degrees about y, the front-left face of the box faces the ray
    // diagonally; its front edge lies at z = 5 - sqrt(0.5).
    {"RotatedFaceNormal",
     [](World& w) { w.nearBox->transform().SetRotation(AngleAxis(45, kUp)); },
     Ray{{-0.2f, 0, 0}, {0, 0, 1}},
     kInf,
     Layers::kDefaultRaycastMask,
     "near",
     5.0f - kHalfSqrt2 + 0.2f,
     {-kHalfSqrt2, 0, -kHalfSqrt2}},
    {"BoxCentreAndSize",
     [](World& w) {
       // Locally the box now spans z from 1 - 1.5 = -0.5 to 2.5, so its front is again at 4.5. The
       // values catch a collider that honours one field alone: the centre without the size would
       // give 5.5, the size without the centre 3.5.
       auto* b = w.nearBox->GetComponent<BoxCollider>();
       b->center = {0, 0, 1};
       b->size = {1, 1, 3};
     },
     kAlongZ,
     kInf,
     Layers::kDefaultRaycastMask,
     "near",
     4.5f,
     {0, 0, -1}},
    {"CentreMovesBoxOffRay",
     [](World& w) {
       // The box now covers x from 1.5 to 2.5 while its object stays on the ray, so the collider's
       // own centre has to count and not just the object's position.
       w.nearBox->GetComponent<BoxCollider>()->center = {2, 0, 0};
     },
     kAlongZ,
     kInf,
     Layers::kDefaultRaycastMask,
     "far",
     9.5f,
     {0, 0, -1}},
};

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Physics, RaycastTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// ---- planes and meshes --------------------------------------------------------

class ShapeTest : public ::testing::Test {
 protected:
  Engine engine;
};

TEST_F(ShapeTest, PlaneIsInfiniteUnlessSizedAndHitFromItsUpSideOnly) {
  GameObject& g = GameObject::Create("floor");
  g.transform().SetPosition({0, -1, 0});
  auto& plane = g.AddComponent<PlaneCollider>();
  RaycastHit hit;
  // Far from the object in x and z, yet hit: a plane with no size set has no edge. The ray falls
  // from y = 2 to y = -1, a distance of 3.
  ASSERT_TRUE(Physics::Raycast(Ray{{500, 2, -300}, {0, -1, 0}}, hit));
  EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
  EXPECT_TRUE(Approximately(hit.normal, kUp));
  EXPECT_FALSE(Physics::Raycast(Ray{{0, -3, 0}, {0, 1, 0}}, hit)) << "from below";
  plane.backFaces = true;
  ASSERT_TRUE(Physics::Raycast(Ray{{0, -3, 0}, {0, 1, 0}}, hit));
  EXPECT_TRUE(Approximately(hit.normal, -kUp)) << "normal faces the ray";

  plane.backFaces = false;
  // With x scaled by 2, the half extents are 2 * 2 / 2 = 2 in x and 4 / 2 = 2 in z, so 1.9 is
  // inside and 2.1 outside on both axes. Swapping the two sizes would give 4 and 1 and fail these
  // checks.
  plane.size = {2, 4};  // x by z, scaled with the object
  g.transform().SetLocalScale({2, 1, 1});
  EXPECT_TRUE(Physics::Raycast(Ray{{1.9f, 2, 1.9f}, {0, -1, 0}}, hit));
  EXPECT_FALSE(Physics::Raycast(Ray{{2.1f, 2, 0}, {0, -1, 0}}, hit));
  EXPECT_FALSE(Physics::Raycast(Ray{{0, 2, 2.1f}, {0, -1, 0}}, hit));

  // A wall: the object's up turned towards -z.
  g.transform().SetLocalScale({1, 1, 1});
  // A size of zero makes the plane endless again, so the ray below can hit well away from the
  // object's centre.
  plane.size = {0, 0};
  g.transform().SetPosition({0, 0, 4});
  // Turning by -90 degrees about x takes up (0, 1, 0) to (0, 0, -1), towards a ray that runs along
  // +z.
  g.transform().SetRotation(AngleAxis(-90, kRight));
  ASSERT_TRUE(Physics::Raycast(Ray{{7, 3, 0}, {0, 0, 1}}, hit));
  EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
  EXPECT_TRUE(Approximately(hit.normal, Vec3(0, 0, -1)));
}

TEST_F(ShapeTest, MeshTriangleHitWithWorldFaceNormal) {
  // A triangle in the local plane y = x, facing (-1, 1, 0); the object's
  // y scale of 2 makes the world plane y = 2x, whose normal is (-2, 1, 0).
  auto mesh = std::make_shared<Mesh>();
  // The order of the corners decides the facing: (b - a) x (c - a) is (0, 0, 2) x (2, 2, 0) = (-4,
  // 4, 0), which points along (-1, 1, 0).
  mesh->SetVertices({{-1, -1, -1}, {-1, -1, 1}, {1, 1, -1}});
  mesh->SetTriangles({0, 1, 2});
  GameObject& g = GameObject::Create("ramp");
  g.transform().SetLocalScale({1, 2, 1});
  g.AddComponent<MeshCollider>().sharedMesh = mesh;

  RaycastHit hit;
  // At y = 0 the ramp is at x = 0, five units from the start. Seen from the first corner, the hit
  // lies 0.25 along one edge and 0.5 along the other, a sum below 1 and so inside; at z = 0.9 the
  // first share is 0.95 and the sum passes 1.
  ASSERT_TRUE(Physics::Raycast(Ray{{-5, 0, -0.5f}, {1, 0, 0}}, hit));
  EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
  EXPECT_TRUE(Approximately(hit.point, Vec3(0, 0, -0.5f)));
  // A normal is divided by the scale, not multiplied: (-1, 1, 0) becomes (-1, 0.5, 0), the
  // direction of (-2, 1, 0). Scaling it like a point would give (-1, 2, 0).
  EXPECT_TRUE(Approximately(hit.normal, glm::normalize(Vec3(-2, 1, 0))));
  EXPECT_FALSE(Physics::Raycast(Ray{{5, 0, -0.5f}, {-1, 0, 0}}, hit)) << "back face";
  EXPECT_FALSE(Physics::Raycast(Ray{{-5, 0, 0.9f}, {1, 0, 0}}, hit)) << "outside the triangle";
  // Mirrored in x, the face's outside is mirrored with it: it now faces
  // (2, 1, 0) and is hit from +x.
  g.transform().SetLocalScale({-1, 2, 1});
  ASSERT_TRUE(Physics::Raycast(Ray{{5, 0, -0.5f}, {-1, 0, 0}}, hit));
  EXPECT_TRUE(Approximately(hit.normal, glm::normalize(Vec3(2, 1, 0))));
}

TEST_F(ShapeTest, MeshColliderSharesTheFilterMeshAndSeesItsChanges) {
  GameObject& g = GameObject::Create("surface");
  auto& filter = g.AddComponent<MeshFilter>();
  filter.sharedMesh = std::make_shared<Mesh>();
  auto& collider = g.AddComponent<MeshCollider>();
  // The collider was given no mesh here; it took the filter's on being added, which is why the
  // filter's mesh is set first.
  ASSERT_EQ(collider.sharedMesh, filter.sharedMesh);

  RaycastHit hit;
  // With x equal to z, this ray meets the quad below exactly on the diagonal its two triangles
  // share, so a gap between them would show as a miss.
  Ray down{{0.2f, 5, 0.2f}, {0, -1, 0}};
  EXPECT_FALSE(Physics::Raycast(down, hit)) << "empty mesh";
  // The surface grows: a floor quad, clockwise seen from above.
  filter.sharedMesh->SetVertices({{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}});
  filter.sharedMesh->SetTriangles({0, 1, 2, 0, 2, 3});
  // The collider is not told of the change: it holds the same mesh object and has to see the new
  // vertices and triangles by itself.
  ASSERT_TRUE(Physics::Raycast(down, hit));
  EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
  EXPECT_TRUE(Approximately(hit.normal, kUp));
  EXPECT_EQ(hit.collider, &collider);
  // Nearest triangle wins in a mesh with two layers.
  filter.sharedMesh->SetVertices(
      {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {-1, 2, -1}, {-1, 2, 1}, {1, 2, 1}, {1, 2, -1}});
  // The upper layer at y = 2 is listed last but lies nearer, at 5 - 2 = 3. Stopping at the first
  // triangle found would give 5.
  filter.sharedMesh->SetTriangles({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7});
  ASSERT_TRUE(Physics::Raycast(down, hit));
  EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
  EXPECT_EQ(Physics::RaycastAll(down).size(), 1u) << "one hit per collider";
}

TEST_F(ShapeTest, NearestAcrossShapesAndRaycastAllSorted) {
  GameObject& floor = GameObject::Create("floor");
  floor.AddComponent<PlaneCollider>();
  // Made after the floor, so creation order is the reverse of the order by distance that
  // RaycastAll must return.
  MakeBox("box", {0, 2, 0});
  Ray down{{0, 10, 0}, {0, -1, 0}};
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(down, hit));
  EXPECT_EQ(hit.collider->Name(), "box");
  // The box's top is at 2 + 0.5 = 2.5, and 10 - 2.5 = 7.5.
  EXPECT_NEAR(hit.distance, 7.5f, 1e-4f);
  auto all = Physics::RaycastAll(down);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].collider->Name(), "box");
  EXPECT_EQ(all[1].collider->Name(), "floor");
  EXPECT_NEAR(all[1].distance, 10.0f, 1e-4f);
}

TEST_F(ShapeTest, ColliderBoundsFollowTheTransform) {
  GameObject& g = MakeBox("b", {1, 2, 3});
  g.transform().SetRotation(AngleAxis(90, kUp));
  g.transform().SetLocalScale({4, 1, 2});
  Bounds b = g.GetComponent<Collider>()->GetBounds();
  EXPECT_TRUE(Approximately(b.center, Vec3(1, 2, 3)));
  // The quarter turn swaps the x and z extents: 4 by 1 by 2 in the object's own axes becomes 2 by
  // 1 by 4 along the world's.
  EXPECT_TRUE(Approximately(b.size, Vec3(2, 1, 4)));
}

}  // namespace
