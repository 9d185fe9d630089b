/*
 * Takes the id of the label's first link as the address itself and opens it if IsOpenable accepts
 * it; a missing label or link ends the tap without a log entry.
 */
#include "ui/selection/link_handler.hpp"

#include "platform/engine/log.hpp"
#include "platform/services/android.hpp"

namespace norvane {

void LinkHandler::OnPointerClick(engine::PointerEventData& /*e*/) {
  engine::Text* label = Label.Get();
  if (!label) return;
  std::optional<std::string> id = label->FirstLinkId();
  if (!id) return;  // a label without a link opens nothing
  if (!platform::UrlOpener::IsOpenable(*id)) {
    engine::Log::Warning("[LinkHandler] Not opening the link \"" + *id + "\" of " + gameObject().Name() +
                         ": only http and https pages are opened");
    return;
  }
  platform::UrlOpener::OpenURL(*id);
}

}  // namespace norvane
