#pragma once
// What lies behind the portal's doorway is drawn only where the doorway is
// seen: the doorway writes a stencil mark, and every renderer below the
// object carrying this component - the showroom and whatever is put in it
// later, such as the TV - is kept to that mark. Renderers that arrive later
// are caught before the next frame is drawn.
#include <memory>
#include <string>

#include "platform/engine/object.hpp"
#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"

namespace norvane {

class PortalInterior : public engine::Component {
 public:
  static constexpr int kStencilMark = 1;
  // The doorway: marks the stencil, draws no colour and no depth, before
  // any opaque geometry.
  static void MakeDoorway(engine::Material& m);
  // Inside: drawn only where the doorway marked.
  static engine::StencilState InsideStencil();
  // Keeps `r` to the mark: its own first material is changed in place (so
  // whoever already holds it keeps it), further ones are replaced by copies.
  static void Confine(engine::Renderer& r);

  // ---- scene data ----
  // The doorway's renderer: it marks the stencil only while the camera is
  // on its front side (where its -z faces); seen from behind, the portal is
  // the back of a door frame and nothing of the inside is drawn.
  engine::Ref<engine::Renderer> doorway;

  void Start() override;
  void LateUpdate() override;
  std::string TypeName() const override { return "PortalInterior"; }

 private:
  void ConfineAll();
  void FaceTheCamera();
};

}  // namespace norvane
