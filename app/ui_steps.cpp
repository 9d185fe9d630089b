#include "app/ui_steps.hpp"

#include "app/runner.hpp"

namespace norvane::app {

void RegisterUiSteps() {}

std::string CheckUiExpectation(Runner&, const std::string& key, const nlohmann::json&) {
  return "UI expectation \"" + key + "\" is not available yet";
}

}  // namespace norvane::app
