#include "app/runner.hpp"

#include <fmt/format.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>

#include "app/capture_steps.hpp"
#include "app/page_live.hpp"
#include "app/state_readers.hpp"
#include "app/ui_steps.hpp"
#include "app/vision_glue.hpp"
#include "app/world_steps.hpp"
#include "core/logger/logstash_udp_logger_writer.hpp"
#include "platform/camera/camera_feed.hpp"
#include "platform/camera/camera_recording.hpp"
#include "platform/engine/log.hpp"
#include "platform/io/input_file.hpp"
#include "platform/io/trace.hpp"
#include "platform/render/backend.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/analytics_client.hpp"
#include "platform/services/app_paths.hpp"
#include "platform/services/device.hpp"
#include "platform/services/gallery.hpp"
#include "platform/services/marker_engine.hpp"
#include "platform/ui/event_system.hpp"
#include "scenes/boot.hpp"
#ifdef __EMSCRIPTEN__
#include "platform/web/browser_camera.hpp"
#endif

namespace norvane::app {

using nlohmann::json;

namespace {

// Names and texts from the scenario or the scenes, quoted for a message:
// escaped (no line breaks or direction controls reach the terminal) and cut.
std::string Q(std::string_view s) {
  return platform::ExcerptText(s, 120);
}
std::map<std::string, StepRunner>& StepRunners() {
  static std::map<std::string, StepRunner> m;
  return m;
}
std::map<std::string, Runner::StateReader>& StateReaders() {
  static std::map<std::string, Runner::StateReader> m;
  return m;
}
std::map<std::string, Runner::ExpectationChecker>& ExpectationCheckers() {
  static std::map<std::string, Runner::ExpectationChecker> m;
  return m;
}
std::mutex gOutMu;

// SIGTERM and SIGINT end the run as a quit does: the handler only notes the
// signal; the frame loop sees it after the frame and quits the application,
// so the queued reports are written and the remote log reports its counts.
// A second signal while that shutdown runs ends the process at once.
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void OnStopSignal(int sig) {
  if (gStopSignal) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  gStopSignal = sig;
}

class StopSignals {
 public:
  StopSignals() {
    gStopSignal = 0;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, &oldTerm_);
    sigaction(SIGINT, &sa, &oldInt_);
  }
  ~StopSignals() {
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGINT, &oldInt_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction oldTerm_ {};
  struct sigaction oldInt_ {};
};

std::vector<std::string> AsList(const json& v) {
  if (v.is_string()) return {v.get<std::string>()};
  return v.get<std::vector<std::string>>();
}

std::string PathOf(const engine::GameObject& g) {
  std::string p = g.Name();
  for (const engine::Transform* t = g.transform().Parent(); t; t = t->Parent()) p = t->gameObject().Name() + "/" + p;
  return p;
}

// An object's components and their states, as the dump and the "describe"
// expectation show them: "Type(state), Type [disabled]".
std::string ComponentStates(const engine::GameObject& g) {  // see Runner::ComponentStatesOf
  std::string out;
  for (const auto& c : g.Components()) {
    if (c->IsDestroyed()) continue;
    const std::string d = c->Describe();
    out += (out.empty() ? "" : ", ") + c->TypeName() + (d.empty() ? "" : "(" + d + ")");
    if (!c->Enabled()) out += " [disabled]";
  }
  return out;
}

// "a/b/c" as its names, split once for a whole search.
std::vector<std::string> PathParts(const std::string& spec) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    auto slash = spec.find('/', start);
    parts.push_back(spec.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

bool PathMatches(const engine::GameObject& g, const std::vector<std::string>& parts) {
  // Compare name by name from the end.
  const engine::Transform* t = &g.transform();
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (!t || t->gameObject().Name() != *it) return false;
    t = t->Parent();
  }
  return true;
}
}  // namespace

std::string Runner::ComponentStatesOf(const engine::GameObject& g) {
  return ComponentStates(g);
}

void Runner::AddStepRunner(const std::string& kind, StepRunner r) {
  StepRunners()[kind] = std::move(r);
}
void Runner::AddExpectationChecker(const std::string& key, ExpectationChecker c) {
  ExpectationCheckers()[key] = std::move(c);
}

void Runner::AddStateReader(const std::string& key, StateReader r) {
  StateReaders()[key] = std::move(r);
}

void RegisterAllSteps() {
  RegisterUiSteps();
  RegisterWorldSteps();
  RegisterCaptureSteps();
  RegisterStateReaders();
  Drawing::RegisterSteps();
}

Runner::Runner(RunOptions opts, std::ostream& out, std::ostream& err) : opts_(std::move(opts)), out_(out), err_(err) {
  RegisterAllSteps();
}

Runner::~Runner() {
  if (remoteLog_) remoteLog_->Destroy();
  remoteLog_.reset();
  // The trace ends with the run: tearing the scenes down is not part of it.
  if (logSink_) engine::Log::RemoveSink(logSink_);
  if (traceSink_) platform::Trace::RemoveSink(traceSink_);
  preUpdate_.Disconnect();
  frameEnded_.Disconnect();
  events_.reset();
  drawing_.reset();
  engine_.reset();
  out_.flush();
}

void Runner::Window::Add(const std::string& line) {
  needles.Scan(line, [&](std::size_t i) {
    if (!matches[i]) matches[i] = line;
  });
  tail.push_back(line);
  if (tail.size() > kWindowLines) {
    tail.pop_front();
    ++dropped;
  }
}

void Runner::Window::Reset() {
  tail.clear();
  dropped = 0;
  for (auto& m : matches) m.reset();
  needles.Forget();
}

void Runner::PrintLine(const std::string& line, bool isPlatform) {
  std::lock_guard lock(gOutMu);
  out_ << line << '\n';
  (isPlatform ? platform_ : log_).Add(line);
}

void Runner::ResetWindows() {
  std::lock_guard lock(gOutMu);
  log_.Reset();
  platform_.Reset();
}

void Runner::WatchFor(const Step* expect) {
  std::lock_guard lock(gOutMu);
  std::vector<std::string> logNeedles, platformNeedles;
  if (expect) {
    const json& e = expect->body["expect"];
    for (auto it = e.begin(); it != e.end(); ++it) {
      std::vector<std::string>* list = it.key() == "log" || it.key() == "no_log"             ? &logNeedles
                                       : it.key() == "platform" || it.key() == "no_platform" ? &platformNeedles
                                                                                             : nullptr;
      if (!list) continue;
      for (std::string& needle : AsList(it.value())) list->push_back(std::move(needle));
    }
  }
  for (auto [window, list] : {std::pair{&log_, &logNeedles}, std::pair{&platform_, &platformNeedles}}) {
    // A plain pointer: the web build's compiler cannot capture a structured binding.
    Window* w = window;
    w->needles.Build(*list);
    w->matches.assign(w->needles.Size(), std::nullopt);
    // Lines already seen since the previous expect count too.
    for (const auto& line : w->tail)
      w->needles.Scan(line, [&](std::size_t i) {
        if (!w->matches[i]) w->matches[i] = line;
      });
  }
}

void Runner::StepFrame() {
  engine_->Step();
}

void Runner::InputThenFrame(std::function<void()> action) {
  pendingInput_.push_back(std::move(action));
  engine_->Step();
}

std::vector<engine::GameObject*> Runner::FindObjects(const std::string& spec) const {
  std::vector<engine::GameObject*> out;
  const std::vector<std::string> parts = PathParts(spec);
  std::function<void(engine::GameObject&)> walk = [&](engine::GameObject& g) {
    if (PathMatches(g, parts)) out.push_back(&g);
    for (engine::Transform* c : g.transform().Children()) walk(c->gameObject());
  };
  for (engine::Scene* s : engine_->Scenes().LoadedScenes())
    for (engine::GameObject* r : s->Roots()) walk(*r);
  return out;
}

engine::GameObject* Runner::FindActive(const std::string& spec) const {
  for (engine::GameObject* g : FindObjects(spec))
    if (g->ActiveInHierarchy()) return g;
  return nullptr;
}

void Runner::Fail(const Step& step, const std::string& message) {
  failed_ = true;
  std::lock_guard lock(gOutMu);
  err_ << fmt::format("{}: step {} ({}) failed at {:.3f} s: {}\n", opts_.scenarioPath, step.index, step.kind,
                      engine_->GameTime(), message);
}

void Runner::Boot() {
  const double step = 1.0 / (opts_.fps > 0 ? opts_.fps : 60);
  engine_ = std::make_unique<engine::Engine>(engine::EngineConfig{step});
  logSink_ = engine::Log::AddSink([this](engine::LogType t, const std::string& m) {
    PrintLine(fmt::format("{:.3f} {} {}", engine_ ? engine_->GameTime() : 0.0, engine::LogLevelName(t), m), false);
  });
  traceSink_ = platform::Trace::AddSink([this](const std::string& action, const std::string& details) {
    PrintLine(details.empty()
                  ? fmt::format("{:.3f} platform {}", engine_ ? engine_->GameTime() : 0.0, action)
                  : fmt::format("{:.3f} platform {} {}", engine_ ? engine_->GameTime() : 0.0, action, details),
              true);
  });
  frameEnded_ = engine_->FrameEnded.Connect([this] {
    if (gStopSignal) engine_->RequestQuit();
  });
  // Input actions are delivered first thing in the frame, before routing.
  preUpdate_ = engine_->PreUpdate.Connect([this] {
    auto actions = std::move(pendingInput_);
    pendingInput_.clear();
    for (auto& a : actions) a();
  });
  events_ = std::make_unique<engine::EventSystem>(*engine_);
  platform::AppPaths::SetAssetsDir(opts_.assetsDir);
  platform::AppPaths::SetDataDir(opts_.dataDir);
  if (!opts_.galleryDir.empty()) platform::Gallery::SetFolder(opts_.galleryDir);
  scenes::Boot(*engine_, scenes::BootOptions{opts_.assetsDir, opts_.dataDir, opts_.device, opts_.room});
  // Seeing markers in the camera's pixels needs the pixels, not the screen:
  // nobody sees a headless run's frames, so only snapshots draw them.
  // A camera whose frames bring their own pictures (a recording, the
  // browser's) needs no drawing for them.
  const bool ownPictures = !opts_.cameraReplay.empty() || opts_.browserCamera;
  if ((opts_.markerEngine == kVisionTracker && !ownPictures) || !opts_.cameraRecord.empty()) opts_.drawing.pixels = true;
  platform::camera::CameraFeed& feed = platform::camera::CameraFeed::Instance();
  if (!opts_.cameraReplay.empty()) feed.SetSource(std::make_unique<platform::camera::ReplayCamera>(opts_.cameraReplay));
#ifdef __EMSCRIPTEN__
  if (opts_.browserCamera) {
    const platform::DeviceProfile& device = platform::Device::Current();
    feed.SetSource(platform::web::MakeBrowserCamera(
        device.cameraHfov, {device.cameraHfov, device.cameraWidth, device.cameraHeight}));
  }
#endif
  if (!opts_.cameraRecord.empty()) feed.RecordTo(opts_.cameraRecord);
  if (opts_.live) {
    // A person looks at the live page: it is drawn into its canvas once for
    // each frame the page shows (app/page_live.cpp), where the build can
    // draw; elsewhere it runs on without pictures.
    DrawingOptions drawn = opts_.drawing;
    drawn.pixels = true;
    drawn.watched = true;
    try {
      drawing_ = std::make_unique<Drawing>(*engine_, drawn);
    } catch (const std::runtime_error& e) {
      engine::Log::Warning(fmt::format("[Web] The page shows no pictures: {}", e.what()));
    }
  }
  if (!drawing_) drawing_ = std::make_unique<Drawing>(*engine_, opts_.drawing);
  const std::string tracker =
      opts_.markerEngine.empty()
          ? (drawing_->Draws() || ownPictures ? kVisionTracker : kGeometricTracker)
          : opts_.markerEngine;
  if (tracker == kVisionTracker) platform::MarkerEngine::Instance().SetTracker(MakeVisionTracker());
  if (opts_.remoteLog) remoteLog_ = std::make_unique<Brintel::Logger::LogstashUdpLoggerWriter>(opts_.assetsDir);
}

int Runner::Run() {
  const StopSignals signals;
  // Names of files to read given on the command line: checked before any is
  // looked up (the scenario's own are checked as it is read).
  for (const auto& [option, value] : {std::pair{"--device", &opts_.device}, std::pair{"--room", &opts_.room}}) {
    if (value->empty()) continue;
    if (const std::string why = platform::InputPathProblem(*value); !why.empty()) {
      err_ << fmt::format("norvane-ar: {}: {}: {}\n", option, why, platform::ExcerptText(*value));
      return 2;
    }
  }
  Scenario sc;
  if (!opts_.scenarioPath.empty()) {
    try {
      sc = LoadScenario(opts_.scenarioPath);
    } catch (const ScenarioError& e) {
      err_ << e.what() << '\n';
      return 2;
    }
    for (std::size_t i = 0; i < sc.steps.size(); ++i) {
      const std::string& kind = sc.steps.KindAt(i);
      if (!StepRunners().count(kind) && kind != "wait" && kind != "frames" && kind != "app" && kind != "expect") {
        err_ << fmt::format("{}: step {}: no runner for step {}\n", sc.path, i, Q(kind));
        return 2;
      }
    }
    if (opts_.device.empty() && sc.device) opts_.device = *sc.device;
    if (opts_.fps == 0 && sc.fps) opts_.fps = *sc.fps;
    if (opts_.room.empty() && sc.room) opts_.room = *sc.room;
  }
  try {
    Boot();
  } catch (const std::exception& e) {
    err_ << e.what() << '\n';
    return 2;
  }

  if (gStopSignal) engine_->RequestQuit();  // a signal during start-up
  int frames = opts_.frames;
  // The page's live run returns only where there is no page.
  if (opts_.scenarioPath.empty() && opts_.live) RunLive(*this);
  if (opts_.scenarioPath.empty() && opts_.drawing.window && frames < 0) {
    drawing_->Drive(*engine_);  // a person drives until the window closes
  } else if (opts_.scenarioPath.empty()) {
    StepExtraFrames(frames >= 0 ? frames : 300);
  } else {
    // Each expect is watched for from the step after the previous one.
    const auto watchNext = [&](std::size_t from) {
      for (std::size_t j = from; j < sc.steps.size(); ++j)
        if (sc.steps.KindAt(j) == "expect") {
          const Step next = sc.steps[j];
          WatchFor(&next);
          return;
        }
      WatchFor(nullptr);
    };
    watchNext(0);
    for (std::size_t i = 0; i < sc.steps.size(); ++i) {
      if (engine_->QuitRequested()) break;
      const Step s = sc.steps[i];
      if (!RunStep(s)) break;
      if (s.kind == "expect") watchNext(i + 1);
    }
    if (!failed_ && frames > 0) StepExtraFrames(frames);
  }
  return Finish();
}

void Runner::StepExtraFrames(int frames) {
  if (!opts_.timeFrames) {
    engine_->StepFrames(frames);
    return;
  }
  using Clock = std::chrono::steady_clock;
  engine::RenderBackend& backend = engine::Graphics::Backend();
  // The timed frames are drawn even where the scenario drew only its
  // snapshots; one frame drawn and read back first keeps what happens only
  // once (shaders made, textures sent) out of the time.
  if (drawing_ && backend.DrawsPixels() && frames > 1) {
    drawing_->DrawEveryFrame(*engine_);
    engine_->StepFrames(1);
    (void)engine::Graphics::ScreenTarget().Pixels32();
    --frames;
  }
  const long long drawnBefore = engine::Graphics::FramesDrawn();
  const engine::RenderStats before = backend.Stats();
  const Clock::time_point t0 = Clock::now();
  engine_->StepFrames(frames);
  // The device may still be drawing what the frames asked for; reading the
  // screen back waits until it has drawn all of it.
  if (backend.DrawsPixels()) (void)engine::Graphics::ScreenTarget().Pixels32();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const long long drawn = engine::Graphics::FramesDrawn() - drawnBefore;
  const engine::RenderStats& after = backend.Stats();
  err_ << fmt::format(
      "norvane-ar: timed frames: {} in {:.1f} ms, {:.2f} ms a frame; drawn {} ({} backend, {}x{}), "
      "{} draw calls, {} state calls, {} meshes, {} UI quads\n",
      frames, ms, ms / std::max(1, frames), drawn, backend.Name(), engine::Graphics::ScreenTarget().Width(),
      engine::Graphics::ScreenTarget().Height(), after.drawCalls - before.drawCalls,
      after.stateCalls - before.stateCalls, after.meshDraws - before.meshDraws, after.quads - before.quads);
  if (drawing_ && backend.DrawsPixels()) {
    const std::string got = drawing_->Snapshot("timed-last");
    if (got.rfind("error: ", 0) == 0) {
      err_ << "norvane-ar: --time-frames: " << got.substr(7) << '\n';
      failed_ = true;
    }
  }
}

int Runner::Finish() {
  // The application closes at the end of the run. Saves still on their way
  // (a screenshot tapped in the last frames, its pixels not yet read back
  // from the device) are finished and reported before anything is torn down.
  engine_->RequestQuit();
  platform::Gallery::Flush();
  if (drawing_) drawing_->PresentLast();
  if (drawing_ && !drawing_->Failure().empty()) {
    err_ << "norvane-ar: " << drawing_->Failure() << '\n';
    failed_ = true;
  }
  if (opts_.dump) Dump(out_);
  if (remoteLog_) {
    remoteLog_->Destroy();  // reports its lost-message count on standard error
    remoteLog_.reset();
  }
  if (auto* db = dynamic_cast<platform::SqliteAnalyticsClient*>(platform::DefaultAnalyticsClient().get())) {
    db->Flush();
    // Said once, at the end: reports that are not in the database are lost
    // to the analyst, and the run must not look as if nothing happened.
    if (const std::uint64_t lost = db->Unstored())
      err_ << fmt::format("norvane-ar: {} analytics report{} could not be stored in {}: {}\n", lost,
                          lost == 1 ? "" : "s", db->DatabasePath(), db->LastError());
  }
  out_.flush();
  if (const int sig = gStopSignal) {
    err_ << fmt::format("norvane-ar: stopped by {} at {:.3f} s; the run ended as a quit does\n",
                        sig == SIGTERM ? "SIGTERM" : "SIGINT", engine_->GameTime());
    return 128 + sig;
  }
  return failed_ ? 1 : 0;
}

bool Runner::RunStep(const Step& s) {
  const json& b = s.body;
  if (s.kind == "wait") {
    double secs = b["wait"].get<double>();
    if (secs > 0) engine_->StepSeconds(secs);
    return true;
  }
  if (s.kind == "frames") {
    engine_->StepFrames(b["frames"].get<int>());
    return true;
  }
  if (s.kind == "app") {
    const std::string a = b["app"].get<std::string>();
    // A phone reports leaving as focus loss then pause, and coming back as
    // resume then focus.
    if (a == "pause") {
      engine_->SetFocused(false);
      engine_->SetPaused(true);
    } else if (a == "resume") {
      engine_->SetPaused(false);
      engine_->SetFocused(true);
    } else if (a == "focus") {
      engine_->SetFocused(true);
    } else if (a == "blur") {
      engine_->SetFocused(false);
    } else if (a == "quit") {
      engine_->RequestQuit();
    }
    return true;
  }
  if (s.kind == "expect") return RunExpect(s);
  auto it = StepRunners().find(s.kind);
  if (it == StepRunners().end()) {
    Fail(s, "no runner for this step");
    return false;
  }
  return it->second(*this, s);
}

bool Runner::RunExpect(const Step& s) {
  const json& e = s.body["expect"];
  std::vector<std::string> problems;
  auto window = [&](const Window& w, const json& v, bool want, const char* what) {
    std::lock_guard lock(gOutMu);
    for (const std::string& needle : AsList(v)) {
      std::optional<std::string> found;
      const std::size_t i = w.needles.Find(needle);
      const bool watched = i != NeedleMatcher::npos;
      if (watched) found = w.matches[i];
      if (!watched)  // an expect run outside the step loop: only the tail is there to look at
        for (const auto& line : w.tail)
          if (!found && line.find(needle) != std::string::npos) found = line;
      if (!want && found)
        problems.push_back(fmt::format("unexpected {} line {}", what, platform::ExcerptText(*found, 400)));
      if (want && !found) {
        std::string seen;
        if (w.dropped) seen += fmt::format("\n    ({} earlier lines)", w.dropped);
        for (const auto& line : w.tail) seen += "\n    " + line;
        problems.push_back(fmt::format("no {} line containing {} since the previous expect; seen:{}", what,
                                       platform::ExcerptText(needle, 200), seen.empty() ? " (none)" : seen));
      }
    }
  };
  for (auto it = e.begin(); it != e.end(); ++it) {
    const std::string& k = it.key();
    const json& v = it.value();
    if (k == "log") window(log_, v, true, "log");
    if (k == "no_log") window(log_, v, false, "log");
    if (k == "platform") window(platform_, v, true, "platform");
    if (k == "no_platform") window(platform_, v, false, "platform");
    if (k == "active" || k == "inactive") {
      bool want = k == "active";
      for (const std::string& name : AsList(v)) {
        auto found = FindObjects(name);
        bool anyActive = false;
        for (auto* g : found) anyActive |= g->ActiveInHierarchy();
        if (want && !anyActive)
          problems.push_back(found.empty() ? fmt::format("no object {} in the loaded scenes", Q(name))
                                           : fmt::format("{} is inactive", Q(PathOf(*found.front()))));
        if (!want && anyActive) problems.push_back(fmt::format("{} is active", Q(name)));
      }
    }
    if (k == "exists" || k == "not_exists") {
      for (const std::string& name : AsList(v)) {
        bool found = !FindObjects(name).empty();
        if (k == "exists" && !found) problems.push_back(fmt::format("no object {} in the loaded scenes", Q(name)));
        if (k == "not_exists" && found) problems.push_back(fmt::format("object {} exists", Q(name)));
      }
    }
    if (k == "loaded" || k == "not_loaded") {
      std::string loaded;
      for (auto* sc : engine_->Scenes().LoadedScenes()) loaded += " " + sc->Name();
      for (const std::string& name : AsList(v)) {
        bool isLoaded = engine_->Scenes().IsLoaded(name);
        if (k == "loaded" && !isLoaded)
          problems.push_back(fmt::format("scene {} is not loaded (loaded:{})", Q(name), loaded));
        if (k == "not_loaded" && isLoaded) problems.push_back(fmt::format("scene {} is loaded", Q(name)));
      }
    }
    if (k == "state") {
      for (auto st = v.begin(); st != v.end(); ++st) {
        auto r = StateReaders().find(st.key());
        std::optional<json> got = r == StateReaders().end() ? std::nullopt : r->second();
        if (!got) {
          problems.push_back(fmt::format("state {} is not available (no game state manager)", Q(st.key())));
        } else if (*got != st.value()) {
          problems.push_back(fmt::format("state {}: expected {}, found {}", Q(st.key()),
                                         platform::Excerpt(st.value(), 200), platform::Excerpt(*got, 200)));
        }
      }
    }
    if (k == "children") {
      // The active direct children, in order.
      for (auto d = v.begin(); d != v.end(); ++d) {
        engine::GameObject* g = FindActive(d.key());
        if (!g) {
          problems.push_back(fmt::format("no active object {}", Q(d.key())));
          continue;
        }
        std::vector<std::string> names;
        for (engine::Transform* c : g->transform().Children())
          if (c->gameObject().ActiveSelf()) names.push_back(c->gameObject().Name());
        json got = names;
        if (got != d.value())
          problems.push_back(fmt::format("children of {}: expected {}, found {}", platform::ExcerptText(d.key(), 200),
                                         platform::Excerpt(d.value(), 200), platform::Excerpt(got, 200)));
      }
    }
    if (k == "describe") {
      // A substring of the object's component states, as the dump shows them.
      for (auto d = v.begin(); d != v.end(); ++d) {
        engine::GameObject* g = FindActive(d.key());
        if (!g) {
          problems.push_back(fmt::format("no active object {}", Q(d.key())));
          continue;
        }
        const std::string all = ComponentStates(*g);
        if (all.find(d.value().get<std::string>()) == std::string::npos)
          problems.push_back(fmt::format("{} does not show {}: {}", Q(d.key()), Q(d.value().get<std::string>()), all));
      }
    }
    if (k == "text" || k == "toggle_on" || k == "toggle_off") {
      std::string why = CheckUiExpectation(*this, k, v);
      if (!why.empty()) problems.push_back(why);
    }
    if (IsWorldExpectation(k)) {
      std::string why = CheckWorldExpectation(*this, k, v);
      if (!why.empty()) problems.push_back(why);
    }
    if (auto c = ExpectationCheckers().find(k); c != ExpectationCheckers().end()) {
      std::string why = c->second(*this, v);
      if (!why.empty()) problems.push_back(why);
    }
  }
  ResetWindows();
  if (problems.empty()) return true;
  std::string msg;
  for (auto& p : problems) msg += "\n  " + p;
  Fail(s, "expectation not met:" + msg);
  return false;
}

void Runner::Dump(std::ostream& out) const {
  out << "== dump at " << fmt::format("{:.3f}", engine_->GameTime()) << " s, frame " << engine_->FrameCount() << '\n';
  engine::Scene* active = engine_->Scenes().GetActiveScene();
  for (engine::Scene* s : engine_->Scenes().LoadedScenes()) {
    out << "scene " << s->Name() << (s == active ? " (active)" : "") << '\n';
    std::function<void(engine::GameObject&, int)> walk = [&](engine::GameObject& g, int depth) {
      if (!g.ActiveInHierarchy()) return;
      out << std::string(static_cast<std::size_t>(depth * 2 + 2), ' ') << g.Name();
      const std::string comps = ComponentStates(g);
      if (!comps.empty()) out << " [" << comps << "]";
      out << '\n';
      for (engine::Transform* c : g.transform().Children()) walk(c->gameObject(), depth + 1);
    };
    for (engine::GameObject* r : s->Roots()) walk(*r, 0);
  }
  for (const auto& [key, reader] : StateReaders())
    if (auto v = reader()) out << "state " << key << " = " << v->dump() << '\n';
  DumpWorld(out);
}

}  // namespace norvane::app
