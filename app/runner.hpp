#pragma once
// The headless runner: runs the application at a fixed step, drives it with
// a scenario and prints the trace (log lines and platform actions).
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/drawing.hpp"
#include "app/needle_matcher.hpp"
#include "app/scenario.hpp"
#include "platform/engine/engine.hpp"

namespace engine {
class EventSystem;
}
namespace Brintel::Logger {
class LogstashUdpLoggerWriter;
}

namespace norvane::app {

struct RunOptions {
  std::string scenarioPath;  // empty: no scenario, run `frames` frames
  std::string device;        // profile name or file; empty: the scenario's or the default
  std::string room;          // room name or file; empty: the scenario's or the default
  std::string assetsDir = "assets";
  std::string dataDir = "data";
  std::string galleryDir;  // empty: the desktop's pictures folder (see platform/services/gallery.hpp)
  int frames = -1;         // without a scenario: frames to run (default 300); with one: extra frames at the end
  int fps = 0;             // 0: the scenario's or 60
  // Times the extra frames after the scenario, until the device has drawn
  // the last of them, and reports it on the error stream (benchmarks).
  bool timeFrames = false;
  bool dump = false;
  bool remoteLog = false;
  DrawingOptions drawing;  // pictures: --frames-out, --record, --window
  // "vision" (from the camera's pixels; draws) or "geometric"; empty: vision
  // whenever the run draws.
  std::string markerEngine;
  // The web build: the page's camera (getUserMedia) is the camera, with
  // the device profile's field of view; the room is then what it shows.
  bool browserCamera = false;
  // --camera-record: write the camera's frames to this folder (the run
  // draws the camera's pictures); --camera-replay: play such a folder back
  // as the camera (markers are then seen from its pixels).
  std::string cameraRecord;
  std::string cameraReplay;
  // The web page without a scenario: real time, paced and driven by the
  // page (app/page_live.hpp).
  bool live = false;
};

class Runner;
// Registers every step kind, expectation and state reader of the
// application's subsystems with the scenario reader and the runner (the
// runner does this itself; a reader of scenarios alone calls it first).
void RegisterAllSteps();
// Runs one step; returns false when the step failed (after reporting why).
using StepRunner = std::function<bool(Runner&, const Step&)>;

class Runner {
 public:
  Runner(RunOptions opts, std::ostream& out, std::ostream& err);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Runs the whole job; returns the process exit code (0 ok, 1 a failed
  // expectation or step, 2 bad input, 128 + the signal number when SIGTERM
  // or SIGINT ended the run, which then ends as a quit does).
  int Run();
  // Ends the run as Run does after its last frame (the application quits,
  // saves and reports are finished, the dump printed); returns the exit code.
  int Finish();

  // For step runners.
  engine::Engine& Engine() { return *engine_; }
  void StepFrame();
  // Delivers an input action at the start of the next frame, before the
  // per-frame updates, then runs that frame.
  void InputThenFrame(std::function<void()> action);
  // Objects by name or by a '/'-separated path suffix, in loaded scenes,
  // active or not, in scene and tree order.
  std::vector<engine::GameObject*> FindObjects(const std::string& spec) const;
  engine::GameObject* FindActive(const std::string& spec) const;
  void Fail(const Step& step, const std::string& message);
  // The last lines seen since the previous expect (at most kWindowLines).
  const std::deque<std::string>& LogWindow() const { return log_.tail; }
  const std::deque<std::string>& PlatformWindow() const { return platform_.tail; }
  void ResetWindows();
  static constexpr std::size_t kWindowLines = 200;
  void Dump(std::ostream& out) const;
  // An object's components and their states, as the dump and the "describe"
  // expectation show them: "Type(state), Type [disabled]".
  static std::string ComponentStatesOf(const engine::GameObject& g);
  // What the run draws; none before the application has booted.
  Drawing* Pictures() { return drawing_.get(); }

  static void AddStepRunner(const std::string& kind, StepRunner r);
  // Readers of named game-state values, as text, for "state" expectations.
  using StateReader = std::function<std::optional<nlohmann::json>()>;
  static void AddStateReader(const std::string& key, StateReader r);
  // Checks an expectation kind registered with StepKinds::AddExpectation:
  // empty when met, else what is wrong.
  using ExpectationChecker = std::function<std::string(Runner&, const nlohmann::json&)>;
  static void AddExpectationChecker(const std::string& key, ExpectationChecker c);

 private:
  void Boot();
  // Steps `frames` frames; with --time-frames, timed until the device has
  // drawn the last one, and reported.
  void StepExtraFrames(int frames);
  bool RunStep(const Step& s);
  bool RunExpect(const Step& s);
  void PrintLine(const std::string& line, bool isPlatform);
  // Watches the lines for the substrings the next expect looks for, so that
  // a long stretch without an expect needs no more than the bounded tail.
  void WatchFor(const Step* expect);

  // Lines since the previous expect: a bounded tail, and for each substring
  // the next expect asks about, the first line that holds it.
  struct Window {
    std::deque<std::string> tail;
    std::size_t dropped = 0;
    NeedleMatcher needles;
    std::vector<std::optional<std::string>> matches;  // by the needle's index
    void Add(const std::string& line);
    void Reset();
  };

  RunOptions opts_;
  std::ostream& out_;
  std::ostream& err_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<engine::EventSystem> events_;
  std::unique_ptr<Drawing> drawing_;
  std::unique_ptr<Brintel::Logger::LogstashUdpLoggerWriter> remoteLog_;
  std::vector<std::function<void()>> pendingInput_;
  engine::Connection preUpdate_;
  engine::Connection frameEnded_;
  int logSink_ = 0;
  int traceSink_ = 0;
  Window log_;
  Window platform_;
  bool failed_ = false;
};

}  // namespace norvane::app
