#pragma once
// Scenario steps that act through the UI and input: click, toggle, type, key,
// pointer; and the UI expectations ("text", "toggle_on", "toggle_off",
// "tappable": the named controls would take a user's tap at their centre;
// "readable": the labels under the named objects can be read; "on_screen":
// the cards of the labels standing in the room under the named objects lie
// whole in the camera's view, clear of the screen's panels).
#include <nlohmann/json.hpp>
#include <string>

namespace engine {
class GameObject;
}

namespace norvane::app {

class Runner;
void RegisterUiSteps();
// Empty when the expectation holds, otherwise what was found.
std::string CheckUiExpectation(Runner& r, const std::string& key, const nlohmann::json& value);
// What keeps the active labels under `root` from being read as the screen's
// canvases are drawn now: a label on no panel, letters past the panel's
// edge, too little contrast, or something drawn over the letters. Empty when
// all can be read.
std::string ReadabilityProblems(engine::GameObject& root);

}  // namespace norvane::app
