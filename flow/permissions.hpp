#pragma once
#include <string>

#include "platform/engine/object.hpp"

namespace norvane {

// Asks for the camera and microphone permissions when they are missing; the
// second question does not wait for the answer to the first.
class Permissions : public engine::Component {
 public:
  static constexpr const char* kCamera = "android.permission.CAMERA";
  static constexpr const char* kRecordAudio = "android.permission.RECORD_AUDIO";
  void Start() override;
  std::string TypeName() const override { return "Permissions"; }
};

}  // namespace norvane
