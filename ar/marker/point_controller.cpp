/*
 * Centres a bar between two points, turns the end point towards the camera found at start, then
 * fits a rectangle to the text. Each step is skipped when an object it needs is missing.
 */
#include "ar/marker/point_controller.hpp"

namespace norvane {

void PointController::Start() {
  mainCam = engine::Camera::Main();
}

void PointController::Refresh() {
  engine::Transform* start = StartPt.Get();
  engine::Transform* end = EndPt.Get();
  if (engine::Transform* line = Line.Get(); line && start && end) {
    const engine::Vec3 a = start->Position(), b = end->Position();
    // The bar is centred on its origin, so it goes to the midpoint: points 2 units apart put it 1
    // from each, with a z scale of 2.
    line->SetPosition((a + b) * 0.5f);
    // A zero-length line keeps its heading (the look rotation of nothing).
    if (glm::length(b - a) > 0) line->LookAt(b);
    line->SetLocalScale({LineThickness, LineThickness, glm::length(b - a)});
  }
  if (engine::Camera* cam = mainCam.Get(); cam && end) end->LookAt(cam->transform().Position());
  if (engine::Text* label = Label.Get()) {
    // Set before measuring, so the preferred size belongs to the new text.
    label->SetText(Text);
    if (engine::Transform* rect = LabelRect.Get())
      rect->SetSizeDelta({label->PreferredWidth(), label->PreferredHeight()});
  }
}

}  // namespace norvane
