#pragma once
#include <string>

#include "platform/engine/object.hpp"
#include "platform/ui/pointer.hpp"

namespace norvane {

// The incompatibility notice's link to the store page of the platform's AR
// services; coming back to the application retries the start-up.
class IncompatLink : public engine::Component, public engine::IPointerClickHandler {
 public:
  // The store's web page with the path and query key the store uses; host
  // and package are settings with these defaults.
  static inline std::string StoreHost = "https://play.google.com";
  static inline std::string ArServicesPackage = "com.google.ar.core";
  static std::string StoreAddress();

  void OnPointerClick(engine::PointerEventData& e) override;
  void OnApplicationFocus(bool focused) override;
  std::string TypeName() const override { return "IncompatLink"; }
};

}  // namespace norvane
