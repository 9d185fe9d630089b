#pragma once
// A small markerless room for the placement tests: a floor plane and a wall
// plane on the surface layer, a main camera that doubles as the aim camera,
// the TV holder with tap colliders, and the touch area with its placer and
// swiper.
#include <gtest/gtest.h>

#include "ar/placement/mesh_visualizer.hpp"
#include "ar/placement/place_object.hpp"
#include "ar/placement/tv_swiper.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/layers.hpp"
#include "platform/engine/screen.hpp"
#include "platform/physics/collider.hpp"
#include "platform/render/camera.hpp"
#include "tests/core/core_test_support.hpp"

namespace norvane::testing {

class MarkerlessRoomTest : public CoreTest {
 protected:
  static constexpr float kEye = 1.5f;

  MarkerlessRoomTest() {
    engine::Input::Reset();
    engine::Screen::SetSize(1080, 1920);
    manager = &MakeManager();
    GameStateManager::ChooseARMode(ARMode::Markerless);

    engine::GameObject& cam = engine::GameObject::Create("ARCamera");
    cam.SetTag(engine::Camera::kMainCameraTag);
    camera = &cam.AddComponent<engine::Camera>();
    cam.transform().SetPosition({0, kEye, 0});

    floor = &Surface("Floor", {0, 0, 0}, engine::Identity());
    // A wall 3 m ahead, facing the camera.
    wall = &Surface("Wall", {0, 0, 3}, engine::Euler({-90, 0, 0}));
    wall->SetActive(false);

    engine::GameObject& h = engine::GameObject::Create("TVController");
    holder = &h.transform();
    for (auto [name, layer] : {std::pair{"TapRay", engine::Layers::NameToLayer("TVRaycast")}, std::pair{"Tap", 12}}) {
      engine::GameObject& c = engine::GameObject::Create(name, holder);
      c.SetLayer(layer);
      auto& box = c.AddComponent<engine::BoxCollider>();
      box.center = {0, 0.5f, 0};
      box.size = {1, 1, 0.1f};
    }

    engine::GameObject& vis = engine::GameObject::Create("Surface");
    visualizer = &vis.AddComponent<MeshVisualizer>();

    engine::GameObject& area = engine::GameObject::Create("TouchArea");
    placer = &area.AddComponent<PlaceObject>();
    swiper = &area.AddComponent<TVSwiper>();
    placer->TVController = holder;
    placer->RaycastCam = camera;
    placer->MeshVis = visualizer;
    placer->MeshVisColor = kPlacingColor;
    swiper->rotateObjects = {holder};
    engine.Step();
  }
  ~MarkerlessRoomTest() override { engine::Input::Reset(); }

  engine::GameObject& Surface(const char* name, engine::Vec3 at, engine::Quat rot) {
    engine::GameObject& g = engine::GameObject::Create(name);
    g.SetLayer(engine::Layers::NameToLayer("Surface"));
    g.transform().SetPositionAndRotation(at, rot);
    g.AddComponent<engine::PlaneCollider>();
    return g;
  }

  // Points the camera from the eye at a world point.
  void Aim(engine::Vec3 target) { camera->transform().LookAt(target); }
  void AimAway() { Aim({0, kEye + 5, 0.01f}); }

  // A press at a screen pixel (default: the lower-left corner, off the TV).
  void Press(engine::Vec2 at = {10, 10}) {
    engine::Input::PointerDown(at);
    placer->OnPointerDown(data);
  }
  void Release() {
    placer->OnPointerUp(data);
    swiper->OnPointerUp(data);
    engine::Input::PointerUp();
  }
  engine::Vec2 ScreenCentre() const { return {540, 960}; }

  static constexpr engine::Color kPlacingColor{1, 1, 1, 1};
  GameStateManager* manager = nullptr;
  engine::Camera* camera = nullptr;
  engine::GameObject* floor = nullptr;
  engine::GameObject* wall = nullptr;
  engine::Transform* holder = nullptr;
  MeshVisualizer* visualizer = nullptr;
  PlaceObject* placer = nullptr;
  TVSwiper* swiper = nullptr;
  engine::PointerEventData data;
};

}  // namespace norvane::testing
