#include "flow/permissions.hpp"

#include "platform/services/android.hpp"
#include "platform/services/device.hpp"

namespace norvane {

void Permissions::Start() {
  // Runtime permissions are Android's; other platforms ask through their own
  // system prompts when the camera is first opened.
  if (!platform::Device::Current().IsAndroid()) return;
  for (const char* p : {kCamera, kRecordAudio})
    if (!platform::Permissions::HasUserAuthorizedPermission(p)) platform::Permissions::RequestUserPermission(p);
}

}  // namespace norvane
