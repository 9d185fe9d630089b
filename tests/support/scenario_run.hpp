#pragma once
// One run of the whole application from a test: a folder of the test's own
// (named after the test and the process, so parallel test runs, of one build
// or of two, never share one), a scenario written there, the runner's
// options pointing into it, and what the run printed.
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "app/runner.hpp"

namespace norvane::test {

// A new, empty folder for the running test: <build>/test-runs/<suite>.<test>-<pid>.
std::filesystem::path TestFolder();

// A step kind of the test's own, run by `run`; its body is not checked.
void AddTestStep(const std::string& kind, app::StepRunner run);

class ScenarioRun {
 public:
  // Options: the source tree's assets; data and gallery in the folder.
  ScenarioRun();
  // The folder goes with the run, unless the test failed (it is kept to look at).
  ~ScenarioRun();
  ScenarioRun(const ScenarioRun&) = delete;
  ScenarioRun& operator=(const ScenarioRun&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }
  // Writes a scenario document into the folder and makes it the one run.
  std::filesystem::path Write(const std::string& document, const std::string& name = "s.json");
  // The same for a bare list of steps (the text between the brackets).
  std::filesystem::path WriteSteps(const std::string& steps, const std::string& name = "s.json");

  // Runs the application with `options` and returns its exit code; `run`
  // (when given) runs the made runner, for a test that changes the
  // process around the run.
  int Run(const std::function<int(app::Runner&)>& run = {});
  std::string Out() const { return out_.str(); }
  std::string Err() const { return err_.str(); }

  app::RunOptions options;

 private:
  std::filesystem::path folder_;
  std::ostringstream out_, err_;
};

}  // namespace norvane::test
