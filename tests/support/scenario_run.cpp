/*
 * Gives a test its own directory, a scenario file in it and a run of the application with the
 * output kept in strings. The constructor makes the directory and points the options there, Write
 * stores the document and records its path in the options, and Run builds a fresh runner from
 * those options. The destructor removes the directory unless the test has failed.
 */
#include "tests/support/scenario_run.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>

namespace norvane::test {

namespace fs = std::filesystem;

fs::path TestFolder() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "outside-a-test";
  for (char& c : name)
    if (c == '/') c = '_';  // a parameterised test's name
  const fs::path runs = fs::path(NV_BINARY_DIR) / "test-runs";
  // Folders this test left in earlier processes that are gone (a failed
  // run's, or one written to at exit) go; a running process's stay.
  std::error_code ec;
  // On a first run the parent directory is missing: the iterator sets ec and the loop is skipped.
  for (fs::directory_iterator it(runs, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string other = it->path().filename().string();
    if (other.size() <= name.size() + 1 || other.compare(0, name.size() + 1, name + "-") != 0) continue;
    const std::string pid = other.substr(name.size() + 1);
    // Nine digits always fit a long, so stol cannot throw; a different test whose name merely
    // starts the same way fails the digit check.
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code removing;
    // Signal 0 sends nothing and only tests that the process exists. EPERM means it does, so only
    // ESRCH deletes.
    if (::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) fs::remove_all(it->path(), removing);
  }
  const fs::path dir = runs / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void AddTestStep(const std::string& kind, app::StepRunner run) {
  app::StepKinds::Instance().Add(kind, [](const nlohmann::json&) {});
  app::Runner::AddStepRunner(kind, std::move(run));
}

ScenarioRun::ScenarioRun() : folder_(TestFolder()) {
  options.assetsDir = NV_SOURCE_DIR "/assets";
  options.dataDir = (folder_ / "data").string();
  options.galleryDir = (folder_ / "gallery").string();
}

ScenarioRun::~ScenarioRun() {
  if (!::testing::Test::HasFailure()) {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
}

fs::path ScenarioRun::Write(const std::string& document, const std::string& name) {
  const fs::path path = folder_ / name;
  std::ofstream file(path);
  file << document;
  // A buffered write may fail only when it reaches the file, so the check follows a flush.
  if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
  options.scenarioPath = path.string();
  return path;
}

fs::path ScenarioRun::WriteSteps(const std::string& steps, const std::string& name) {
  return Write(R"({"steps": [)" + steps + "]}", name);
}

int ScenarioRun::Run(const std::function<int(app::Runner&)>& run) {
  out_.str({});
  err_.str({});
  app::Runner runner(options, out_, err_);
  return run ? run(runner) : runner.Run();
}

}  // namespace norvane::test
