#pragma once
// Scenario steps that act on the world around the phone: "camera" (move the
// phone) and "marker" (move, add or remove a printed marker); the world
// expectations ("pose", "marker_status", "surfaces"); and the world's part
// of --dump.
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

namespace norvane::app {

class Runner;
// Adds the step kinds (validators) and their runners.
void RegisterWorldSteps();
bool IsWorldExpectation(const std::string& key);
// Throws std::invalid_argument with the reason.
void ValidateWorldExpectation(const std::string& key, const nlohmann::json& value);
// Empty when the expectation holds, otherwise what was found.
std::string CheckWorldExpectation(Runner& r, const std::string& key, const nlohmann::json& value);
void DumpWorld(std::ostream& out);

}  // namespace norvane::app
