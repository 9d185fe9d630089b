#include "flow/platform_notification.hpp"

namespace norvane {

void PlatformNotification::Start() {
  if (auto* t = _text.Get()) t->SetText(_androidText);
}

}  // namespace norvane
