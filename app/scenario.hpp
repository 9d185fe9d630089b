#pragma once
// Scenario files: a JSON object with an optional "device", an optional "fps"
// and "steps", an array run in order. Each step is an object whose first key
// names its kind ("wait", "click", "expect", ...). Step kinds are registered
// with their validators, so later subsystems can add their own.
#include <cstdint>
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

// The steps of a scenario, kept compact (a scenario may hold many thousands
// of steps): each body is stored in a binary encoding back to back, and a
// Step is rebuilt when it is looked at.
class StepList {
 public:
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  Step operator[](std::size_t i) const;
  const std::string& KindAt(std::size_t i) const { return kinds_[entries_[i].kind]; }
  void push_back(const std::string& kind, const nlohmann::json& body);
  void shrink_to_fit() {
    bytes_.shrink_to_fit();
    entries_.shrink_to_fit();
  }
  // Bytes held, for checks that memory stays near the size of the file.
  std::size_t MemoryBytes() const;

  class iterator {
   public:
    using value_type = Step;
    using difference_type = std::ptrdiff_t;
    iterator(const StepList* list, std::size_t i) : list_(list), i_(i) {}
    Step operator*() const { return (*list_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const StepList* list_;
    std::size_t i_;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  struct Entry {
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t kind;
  };
  std::string bytes_;
  std::vector<Entry> entries_;
  std::vector<std::string> kinds_;
};

struct Scenario {
  std::string path;
  std::optional<std::string> device;
  std::optional<int> fps;
  std::optional<std::string> room;
  StepList steps;
};

// Bounds of step values: a run is at most an hour of game time per step, a
// frame count never wraps, pointer positions are on some screen.
inline constexpr double kMaxWaitSeconds = 3600;
inline constexpr long long kMaxStepFrames = 1000000;
inline constexpr double kMaxPointerCoordinate = 100000;
inline constexpr std::size_t kMaxStepText = 4096;  // names, typed texts, expected substrings

// Checks one step's body; throws std::invalid_argument with the reason.
using StepValidator = std::function<void(const nlohmann::json& step)>;

class StepKinds {
 public:
  static StepKinds& Instance();
  void Add(const std::string& kind, StepValidator v) { kinds_[kind] = std::move(v); }
  const StepValidator* Find(const std::string& kind) const;
  std::vector<std::string> Names() const;
  // An expectation kind of a later subsystem: its validator gets the value
  // under the key and throws std::invalid_argument naming what is wrong.
  void AddExpectation(const std::string& key, StepValidator v) { expectations_[key] = std::move(v); }
  const StepValidator* FindExpectation(const std::string& key) const;

 private:
  StepKinds();
  std::map<std::string, StepValidator> kinds_;
  std::map<std::string, StepValidator> expectations_;
};

// Parses and validates a scenario before anything runs. Errors name the
// file, the step index and the reason. The file is read only if it is a
// regular file of at most 16 MiB.
Scenario ParseScenario(const std::string& text, const std::string& path);
Scenario LoadScenario(const std::string& path);

}  // namespace norvane::app
