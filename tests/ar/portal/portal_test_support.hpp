#pragma once
// A small portal scene for the portal tests: a camera at eye height, the
// detected floor (surface display with its mesh collider), the real portal
// model, the two touch areas with the spawner and the TV controller, and the
// surface-display switch.
#include <gtest/gtest.h>

#include <memory>

#include "ar/tv/leg_toggle.hpp"
#include "ar/placement/mesh_visualizer.hpp"
#include "ar/portal/portal_mesh_vizualizer_controller.hpp"
#include "ar/portal/portal_model.hpp"
#include "ar/portal/portal_spawner.hpp"
#include "ar/portal/portal_tv_controller.hpp"
#include "platform/engine/object_template.hpp"
#include "platform/engine/screen.hpp"
#include "platform/physics/collider.hpp"
#include "platform/render/camera.hpp"
#include "tests/core/core_test_support.hpp"

namespace norvane::testing {

// A minimal TV template: a root (tagged "TV" when asked) with "Leg" and
// "WallShadow" children and, when asked, the stand switch on the root.
inline engine::ObjectTemplate StandTV(const char* name, bool tagged = true, bool legToggle = true) {
  return engine::ObjectTemplate(name, [tagged, legToggle](engine::GameObject& root) {
    if (tagged) root.SetTag("TV");
    engine::GameObject& leg = engine::GameObject::Create("Leg", &root.transform());
    engine::GameObject& shadow = engine::GameObject::Create("WallShadow", &root.transform());
    if (!legToggle) return;
    LegToggle& legs = root.AddComponent<LegToggle>();
    legs.Leg = leg;
    legs.WallShadow = shadow;
  });
}

inline TVModel ModelOf(engine::ObjectTemplate t, int diag = 55) {
  TVModel m;
  m.Diagonal = diag;
  m.Prefab = std::move(t);
  return m;
}

// Eye height of the camera.
inline constexpr float kEye = 1.5f;

class PortalSceneTest : public CoreTest {
 protected:
  static constexpr float kFloorHalf = 5.0f;

  PortalSceneTest() {
    engine::Screen::SetSize(1080, 1920);
    manager = &MakeManager();
    GameStateManager::ChooseARMode(ARMode::Portal);

    engine::GameObject& cam = engine::GameObject::Create("ARCamera");
    cam.SetTag(engine::Camera::kMainCameraTag);
    camera = &cam.AddComponent<engine::Camera>();
    cam.transform().SetPosition({0, kEye, 0});

    // The found floor: a 10 m square facing up, as the AR kit writes it.
    engine::GameObject& surface = engine::GameObject::Create("Surface");
    auto mesh = std::make_shared<engine::Mesh>("Floor");
    const float h = kFloorHalf;
    mesh->SetVertices({{-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}});
    mesh->SetTriangles({0, 1, 2, 0, 2, 3});
    surface.AddComponent<engine::MeshFilter>().sharedMesh = mesh;
    surfaceCollider = &surface.AddComponent<engine::MeshCollider>();
    visualizer = &surface.AddComponent<MeshVisualizer>();

    portal = BuildPortal("Portal");

    engine::GameObject& area = engine::GameObject::Create("TouchArea");
    spawner = &area.AddComponent<PortalSpawner>();
    engine::GameObject& tvArea = engine::GameObject::CreateUI("PortalTouchArea");
    tvImage = &tvArea.AddComponent<engine::Image>();
    tvImage->SetEnabled(false);
    tv = &tvArea.AddComponent<PortalTVController>();
    tv->standingPivot = portal.standingPivot;
    tv->hangingPivot = portal.hangingPivot;

    engine::GameObject& look = engine::GameObject::Create("SurfaceLook");
    plane = &look.AddComponent<PortalMeshVIzualizerController>();
    plane->meshVisualizer = visualizer;

    spawner->portal = portal.root;
    spawner->portalTV = tv;
    spawner->portalController = plane;
    spawner->raycastCamera = camera;
    engine.Step();
  }

  void Aim(engine::Vec3 target, engine::Vec3 up = engine::kUp) { camera->transform().LookAt(target, up); }
  void Press() {
    engine::PointerEventData e;
    spawner->OnPointerDown(e);
  }
  void Tap() {
    engine::PointerEventData e;
    tv->OnPointerClick(e);
  }

  GameStateManager* manager = nullptr;
  engine::Camera* camera = nullptr;
  engine::MeshCollider* surfaceCollider = nullptr;
  MeshVisualizer* visualizer = nullptr;
  PortalObjects portal;
  PortalSpawner* spawner = nullptr;
  engine::Image* tvImage = nullptr;
  PortalTVController* tv = nullptr;
  PortalMeshVIzualizerController* plane = nullptr;
};

inline void ExpectNear(engine::Vec3 a, engine::Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace norvane::testing
