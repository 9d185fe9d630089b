/*
 * Builds the portal out of scaled cubes, a quad and a sphere, in a frame where z points up.
 * BuildPortal creates an inactive root, makes the palette and one cube mesh that the boxes share,
 * then adds the door frame, the doorway mask, the showroom and a floor collider. The stencil
 * settings in the materials tie mask and showroom together.
 */
#include "ar/portal/portal_model.hpp"

#include <memory>

#include "ar/portal/portal_interior.hpp"
#include "platform/physics/collider.hpp"
#include "platform/render/material.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/renderer.hpp"

namespace norvane {
namespace {

using D = PortalDimensions;
using engine::Color;
using engine::GameObject;
using engine::Vec3;

// How a material deals with the doorway's stencil mark: leaves it alone, writes it, or draws only
// where it is set.
enum class Side { Outside, Mask, Inside };

struct Palette {
  std::shared_ptr<engine::Material> frame, threshold, mask, floor, wall, backWall, ceiling, lamp, cabinet, rug, pot,
      leaves;
};

// Inside materials get the very state PortalInterior::Confine compares with, so it finds the
// showroom's parts done and leaves their shared materials as they are.
std::shared_ptr<engine::Material> MakeMaterial(const char* name, Color c, Side side) {
  auto m = std::make_shared<engine::Material>("Standard");
  m->SetName(name);
  m->SetColor(c);
  if (side == Side::Mask) PortalInterior::MakeDoorway(*m);
  if (side == Side::Inside) m->stencil = PortalInterior::InsideStencil();
  return m;
}

Palette MakePalette() {
  Palette p;
  p.frame = MakeMaterial("PortalFrame", {0.93f, 0.92f, 0.89f, 1}, Side::Outside);
  p.threshold = MakeMaterial("PortalThreshold", {0.42f, 0.30f, 0.20f, 1}, Side::Outside);
  p.mask = MakeMaterial("PortalDoorway", {0, 0, 0, 0}, Side::Mask);
  p.floor = MakeMaterial("ShowroomFloor", {0.62f, 0.46f, 0.31f, 1}, Side::Inside);
  p.wall = MakeMaterial("ShowroomWall", {0.86f, 0.84f, 0.80f, 1}, Side::Inside);
  p.backWall = MakeMaterial("ShowroomBackWall", {0.30f, 0.36f, 0.44f, 1}, Side::Inside);
  p.ceiling = MakeMaterial("ShowroomCeiling", {0.95f, 0.95f, 0.94f, 1}, Side::Inside);
  p.lamp = MakeMaterial("ShowroomLamp", {1.0f, 0.97f, 0.86f, 1}, Side::Inside);
  p.lamp->SetColor(engine::Material::kEmissionColor, {0.9f, 0.85f, 0.7f, 1});
  p.cabinet = MakeMaterial("ShowroomCabinet", {0.22f, 0.17f, 0.13f, 1}, Side::Inside);
  p.rug = MakeMaterial("ShowroomRug", {0.70f, 0.66f, 0.58f, 1}, Side::Inside);
  p.pot = MakeMaterial("ShowroomPlantPot", {0.80f, 0.78f, 0.74f, 1}, Side::Inside);
  p.leaves = MakeMaterial("ShowroomPlant", {0.24f, 0.45f, 0.24f, 1}, Side::Inside);
  return p;
}

GameObject& Shape(GameObject& parent, const char* name, std::shared_ptr<engine::Mesh> mesh, Vec3 centre, Vec3 scale,
                  std::shared_ptr<engine::Material> material) {
  GameObject& go = GameObject::Create(name, &parent.transform());
  go.transform().SetLocalPosition(centre);
  go.transform().SetLocalScale(scale);
  go.AddComponent<engine::MeshFilter>().sharedMesh = std::move(mesh);
  go.AddComponent<engine::MeshRenderer>().SetSharedMaterial(std::move(material));
  return go;
}

// A box between two corners of the portal frame.
GameObject& Box(GameObject& parent, const char* name, const std::shared_ptr<engine::Mesh>& cube, Vec3 from, Vec3 to,
                std::shared_ptr<engine::Material> material) {
  // The unit cube is centred on its origin, so the midpoint places it and the difference sizes it:
  // the left jamb, from (-1.24, -0.11, 0) to (-1.1, 0.11, 2.44), gets its centre at (-1.17, 0,
  // 1.22) and the scale (0.14, 0.22, 2.44). The absolute value lets the corners come in either
  // order.
  return Shape(parent, name, cube, (from + to) * 0.5f, glm::abs(to - from), std::move(material));
}

void BuildFrame(GameObject& root, const std::shared_ptr<engine::Mesh>& cube, const Palette& p) {
  GameObject& frame = GameObject::Create("DoorFrame", &root.transform());
  const float hw = D::OpeningWidth / 2, fw = D::FrameWidth, fd = D::FrameDepth / 2;
  const float top = D::OpeningHeight;
  // The jambs run up past the opening to 2.44 and the lintel fits between them, so the parts meet
  // without overlapping.
  Box(frame, "LeftJamb", cube, {-hw - fw, -fd, 0}, {-hw, fd, top + fw}, p.frame);
  Box(frame, "RightJamb", cube, {hw, -fd, 0}, {hw + fw, fd, top + fw}, p.frame);
  Box(frame, "Lintel", cube, {-hw, -fd, top}, {hw, fd, top + fw}, p.frame);
  Box(frame, "Threshold", cube, {-hw, -fd, 0}, {hw, fd, 0.012f}, p.threshold);
}

void BuildShowroom(GameObject& room, const std::shared_ptr<engine::Mesh>& cube, const Palette& p, PortalObjects& out) {
  const float hw = D::RoomWidth / 2, d = D::RoomDepth, h = D::RoomHeight, t = D::WallThickness;
  // Wall thickness goes outwards, so the clear space keeps its full size: the inner faces are at x
  // -1.8 and 1.8, y -2.6, and z 0 and 2.7. The side at y 0 stays open towards the doorway.
  Box(room, "Floor", cube, {-hw - t, -d - t, -t}, {hw + t, 0, 0}, p.floor);
  Box(room, "BackWall", cube, {-hw - t, -d - t, 0}, {hw + t, -d, h}, p.backWall);
  Box(room, "LeftWall", cube, {-hw - t, -d, 0}, {-hw, 0, h}, p.wall);
  Box(room, "RightWall", cube, {hw, -d, 0}, {hw + t, 0, h}, p.wall);
  Box(room, "Ceiling", cube, {-hw - t, -d - t, h}, {hw + t, 0, h + t}, p.ceiling);
  // The light of the room: a glowing panel under the ceiling.
  Box(room, "CeilingLamp", cube, {-0.6f, -d * 0.75f, h - 0.02f}, {0.6f, -d * 0.35f, h}, p.lamp);

  const float sy = -D::StandDistance, cd = D::CabinetDepth / 2;
  Box(room, "Cabinet", cube, {-D::CabinetWidth / 2, sy - cd, 0}, {D::CabinetWidth / 2, sy + cd, D::CabinetHeight},
      p.cabinet);
  Box(room, "Rug", cube, {-1.1f, -1.45f, 0}, {1.1f, -0.45f, 0.006f}, p.rug);
  Box(room, "PlantPot", cube, {hw - 0.45f, -d + 0.15f, 0}, {hw - 0.15f, -d + 0.45f, 0.35f}, p.pot);
  Shape(room, "Plant", engine::Mesh::Sphere(1.0f), {hw - 0.3f, -d + 0.3f, 0.65f}, {0.5f, 0.5f, 0.7f}, p.leaves);

  // Each pivot sits on a surface built above: the standing one on the cabinet's top at z 0.45, the
  // hanging one on the back wall's inner face at y -2.6.
  GameObject& standing = GameObject::Create(PortalParts::StandingPivot, &room.transform());
  standing.transform().SetLocalPosition({0, sy, D::CabinetHeight});
  standing.transform().SetLocalEulerAngles(kPortalPivotEuler);
  GameObject& hanging = GameObject::Create(PortalParts::HangingPivot, &room.transform());
  hanging.transform().SetLocalPosition({0, -d, D::HangingHeight});
  hanging.transform().SetLocalEulerAngles(kPortalPivotEuler);
  out.standingPivot = &standing.transform();
  out.hangingPivot = &hanging.transform();
}

}  // namespace

PortalObjects BuildPortal(const std::string& name, engine::Transform* parent) {
  PortalObjects out;
  GameObject& root = GameObject::Create(name, parent);
  // Switched off before anything is added, so nothing below the root becomes active while the
  // portal is half built.
  root.SetActive(false);
  out.root = &root;
  const Palette p = MakePalette();
  const std::shared_ptr<engine::Mesh> cube = engine::Mesh::Cube(1.0f);

  BuildFrame(root, cube, p);
  // The doorway: a quad filling the opening, facing the viewer (its own -z
  // turned to the portal's +y).
  GameObject& mask = Shape(root, PortalParts::Mask, engine::Mesh::Quad(1.0f), {0, 0, D::OpeningHeight / 2},
                           {D::OpeningWidth, D::OpeningHeight, 1}, p.mask);
  // The turn about x takes the quad's y to the portal's z, which is why the opening's height is
  // its y scale.
  mask.transform().SetLocalEulerAngles(kPortalPivotEuler);

  GameObject& room = GameObject::Create(PortalParts::Showroom, &root.transform());
  // The mask must exist by now, as its renderer is handed over here. It hangs under the root, not
  // the room: below the room, ConfineAll would replace its stencil state with one that only tests,
  // and no mark would be written.
  room.AddComponent<PortalInterior>().doorway = mask.GetComponent<engine::MeshRenderer>();
  out.showroom = &room;
  BuildShowroom(room, cube, p, out);

  // Once the surface collider is off, later presses land on the floor the
  // portal stands on: an invisible plane around the threshold.
  GameObject& catcher = GameObject::Create(PortalParts::Catcher, &root.transform());
  catcher.transform().SetLocalEulerAngles(kPortalPivotEuler);
  catcher.AddComponent<engine::PlaneCollider>().size = {D::CatcherSize, D::CatcherSize};
  return out;
}

}  // namespace norvane
