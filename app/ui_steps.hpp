#pragma once
// Scenario steps that act through the UI and input: click, toggle, type, key,
// pointer; and the UI expectations ("text", "toggle_on", "toggle_off",
// "tappable": the named controls would take a user's tap at their centre).
#include <nlohmann/json.hpp>
#include <string>

namespace norvane::app {

class Runner;
void RegisterUiSteps();
// Empty when the expectation holds, otherwise what was found.
std::string CheckUiExpectation(Runner& r, const std::string& key, const nlohmann::json& value);

}  // namespace norvane::app
