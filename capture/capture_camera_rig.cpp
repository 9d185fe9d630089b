#include "capture/capture_camera_rig.hpp"

namespace norvane {

void CaptureCameraRig::Awake() {
  if (!Capture) Capture = GetComponent<engine::Camera>();
  if (engine::Camera* c = Capture.Get()) c->SetEnabled(false);
}

void CaptureCameraRig::LateUpdate() {
  engine::Camera* cap = Capture.Get();
  engine::Camera* main = engine::Camera::Main();
  if (!cap || !main || main == cap) return;
  engine::Transform& t = cap->transform();
  t.SetPositionAndRotation(main->transform().Position(), main->transform().Rotation());
  cap->fieldOfView = main->fieldOfView;
  cap->nearClipPlane = main->nearClipPlane;
  cap->farClipPlane = main->farClipPlane;
  cap->cullingMask = main->cullingMask;
  cap->clearFlags = main->clearFlags;
  cap->backgroundColor = main->backgroundColor;
  // The camera image of the AR view (the room) is in the picture too.
  cap->background = main->background;
}

}  // namespace norvane
