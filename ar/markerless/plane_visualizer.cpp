/*
 * Logs newly seen surfaces: each SurfaceAttached event walks the controller's whole surface list,
 * and the id set filters out those already reported.
 */
#include "ar/markerless/plane_visualizer.hpp"

#include <fmt/format.h>

#include "platform/engine/log.hpp"

namespace norvane {

void PlaneVisualizer::Start() {
  Surfaces.clear();
  if (platform::ArKitSurface* s = SurfController.Get()) Subscribe(s->SurfaceAttached, [this] { SurfacesUpdated(); });
}

void PlaneVisualizer::SurfacesUpdated() {
  platform::ArKitController* c = Controller.Get();
  if (!c) return;
  for (const platform::ArSurface& s : c->GetSurfaces()) {
    // insert yields false for an id already held, so the test and the recording are one step and a
    // surface is logged once.
    if (!Surfaces.insert(s.id).second) continue;
    const engine::Vec3 e = engine::EulerAngles(s.rotation);
    // The engine's 3-vector format: one decimal per component.
    engine::Log::Info(fmt::format("Surface [{}]: Type: {}, Rot:({:.1f}, {:.1f}, {:.1f}), vtxCount: {}", s.id,
                                  platform::SurfaceTypeName(s.type), e.x, e.y, e.z,
                                  s.mesh ? s.mesh->VertexCount() : 0));
  }
}

}  // namespace norvane
