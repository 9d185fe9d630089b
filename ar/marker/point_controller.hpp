#pragma once
// One sale-point label beside a TV: every frame its leader line is stretched
// between its two points, the label is turned to the camera and its
// rectangle is sized to its text.
#include <string>

#include "platform/engine/object.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/graphic.hpp"

namespace norvane {

class PointController : public engine::Component {
 public:
  // ---- template data ----
  engine::Ref<engine::Transform> StartPt;
  engine::Ref<engine::Transform> EndPt;
  // A bar one unit long along its local z, centred on its origin.
  engine::Ref<engine::Transform> Line;
  engine::Ref<engine::Text> Label;
  engine::Ref<engine::Transform> LabelRect;
  engine::Ref<engine::Camera> mainCam;
  float LineThickness = 0.04f;
  std::string Text;

  // The per-frame step, also run by hand where the labels are prepared.
  void Refresh();

  void Start() override;
  void Update() override { Refresh(); }
  std::string TypeName() const override { return "PointController"; }
};

}  // namespace norvane
