/*
 * Sends the user to the AR services' store page on a click, and has the scene manager continue
 * loading when focus returns.
 */
#include "flow/incompat_link.hpp"

#include "flow/application_scene_manager.hpp"
#include "platform/services/android.hpp"

namespace norvane {

std::string IncompatLink::StoreAddress() {
  return StoreHost + "/store/apps/details?id=" + ArServicesPackage;
}

void IncompatLink::OnPointerClick(engine::PointerEventData& /*e*/) {
  platform::UrlOpener::OpenURL(StoreAddress());
}

void IncompatLink::OnApplicationFocus(bool focused) {
  // Losing focus, as when the store page opens, must not resume loading.
  if (!focused) return;
  if (auto* asm_ = ApplicationSceneManager::Inst()) asm_->ContinueLoading();
}

}  // namespace norvane
