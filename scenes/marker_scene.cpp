// "MarkerScene": the TV on a printed marker.
#include "flow/marker_engine_glue.hpp"
#include "scenes/ar_common.hpp"
#include "scenes/capture_ui.hpp"
#include "scenes/scenes.hpp"

namespace norvane::scenes {

void BuildMarkerScene(engine::Scene& s, const SceneData& /*d*/) {
  engine::GameObject& canvas = BuildARCanvas(s, ARMode::Marker, "Наведите камеру на маркер");
  AddScreenshotUi(canvas);
  AddMarkerDownloadUi(canvas);
  AddCommon(s, ARRuntime::Marker);
  engine::GameObject& me = engine::GameObject::CreateIn(s, "MarkerEngine");
  me.AddComponent<VuforiaInitializerForStartScene>();
  me.AddComponent<Vuforiacontroller>();
}

}  // namespace norvane::scenes
