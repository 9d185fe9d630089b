// "MarkerlessScene": the TV on the floors and walls the AR kit finds.
#include "scenes/ar_common.hpp"
#include "scenes/scenes.hpp"

namespace norvane::scenes {

void BuildMarkerlessScene(engine::Scene& s, const SceneData& /*d*/) {
  BuildARCanvas(s, ARMode::Markerless, "Медленно поводите телефоном, чтобы найти пол или стену");
  AddCommon(s, ARRuntime::ARKit);
}

}  // namespace norvane::scenes
