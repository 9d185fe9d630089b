#include "flow/platform_notification.hpp"

#include "platform/services/device.hpp"

namespace norvane {

void PlatformNotification::Start() {
  // A page has no store to send the user to: it is told its browser lacks
  // what the modes need.
  if (auto* t = _text.Get()) t->SetText(platform::Device::Current().IsWeb() ? _iosText : _androidText);
}

}  // namespace norvane
