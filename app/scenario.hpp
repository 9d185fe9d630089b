#pragma once
// Scenario files: a JSON object with an optional "device", an optional "fps"
// and "steps", an array run in order. Each step is an object whose first key
// names its kind ("wait", "click", "expect", ...). Step kinds are registered
// with their validators, so later subsystems can add their own.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace norvane::app {

class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Step {
  std::size_t index = 0;  // position in "steps"
  std::string kind;       // the key that names the step
  nlohmann::json body;    // the whole step object
};

struct Scenario {
  std::string path;
  std::optional<std::string> device;
  std::optional<int> fps;
  std::vector<Step> steps;
};

// Checks one step's body; throws std::invalid_argument with the reason.
using StepValidator = std::function<void(const nlohmann::json& step)>;

class StepKinds {
 public:
  static StepKinds& Instance();
  void Add(const std::string& kind, StepValidator v) { kinds_[kind] = std::move(v); }
  const StepValidator* Find(const std::string& kind) const;
  std::vector<std::string> Names() const;

 private:
  StepKinds();
  std::map<std::string, StepValidator> kinds_;
};

// Parses and validates a scenario before anything runs. Errors name the
// file, the step index and the reason.
Scenario ParseScenario(const std::string& text, const std::string& path);
Scenario LoadScenario(const std::string& path);

}  // namespace norvane::app
