#include "app/drawing.hpp"

#include <fmt/format.h>

#ifndef __EMSCRIPTEN__
#include <SDL.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>

#include "app/phone_walk.hpp"
#include "app/runner.hpp"
#include "app/scenario.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/backend.hpp"
#include "platform/render/gl_backend.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/png_file.hpp"
#include "platform/ui/ui_drawer.hpp"

namespace norvane::app {

namespace fs = std::filesystem;

namespace {
// Snapshot names become file names: letters, digits, '-', '_' and '.' only,
// so a scenario cannot write outside the folder it was given.
const std::regex kSnapshotName("[A-Za-z0-9_][A-Za-z0-9_.-]{0,99}");

// The folder is made, and tried with a file made and removed at once, so a
// folder that cannot take the pictures is said before the run, with the
// system's reason, rather than at the first picture.
void MakeFolder(const std::string& dir, const char* option) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error(fmt::format("{}: cannot create the folder for {}: {}", dir, option, ec.message()));
  const std::string probe = (fs::path(dir) / fmt::format(".write-test-{}", ::getpid())).string();
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    throw std::runtime_error(fmt::format("{}: cannot write in the folder for {}: {}", dir, option, std::strerror(errno)));
  ::close(fd);
  ::unlink(probe.c_str());
}
}  // namespace

struct Drawing::Impl {
  engine::Connection recorder;
  engine::Connection ui;
  engine::Connection pacer;
  std::chrono::steady_clock::time_point next{};

  // A window plays in real time: each frame waits for its moment and keeps
  // the window answering (a close ends the run).
  void Pace(engine::Engine& e) {
    using clock = std::chrono::steady_clock;
    auto step = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(e.FixedStep()));
    if (next == clock::time_point{}) next = clock::now();
    next += step;
    auto now = clock::now();
    if (next > now) std::this_thread::sleep_for(next - now);
    else if (now - next > step * 4) next = now;  // far behind: do not rush to catch up
  }
  long long recorded = 0;
  bool onDemand = false;
  std::string failure;  // the first picture that could not be written
};

Drawing::Drawing(engine::Engine& engine, DrawingOptions opts) : opts_(std::move(opts)), impl_(std::make_unique<Impl>()) {
  if (!opts_.Wanted()) return;
  if (!opts_.framesOut.empty()) MakeFolder(opts_.framesOut, "--frames-out");
  if (!opts_.recordDir.empty()) MakeFolder(opts_.recordDir, "--record");
  try {
    if (opts_.window) {
      // The window shows the phone's screen at a size that fits a desktop.
      int w = engine::Screen::Width(), h = engine::Screen::Height();
      float scale = std::min(1.0f, 900.0f / static_cast<float>(std::max(w, h)));
      engine::Graphics::SetBackend(engine::CreateWindowGlBackend(
          "Norvane AR", std::max(1, static_cast<int>(static_cast<float>(w) * scale)),
          std::max(1, static_cast<int>(static_cast<float>(h) * scale))));
    } else {
      engine::Graphics::SetBackend(engine::CreateHeadlessGlBackend());
    }
  } catch (const engine::GlUnavailable& e) {
    throw std::runtime_error(std::string("drawing: ") + e.what());
  }
  impl_->ui = engine::UIDrawer::Attach();
  // Nobody sees a frame-stepped run's frames as they come (the page's
  // canvas shows only what the run left when it gives its thread back):
  // presenting each would copy the whole screen a frame for nothing.
  engine::Graphics::PresentEveryFrame(opts_.window || opts_.watched);
  // Snapshots alone need no frame drawn but theirs: each one draws the state
  // the last frame left, so a long scenario stays quick.
  impl_->onDemand = !opts_.window && opts_.recordDir.empty() && !opts_.draw;
  if (impl_->onDemand) engine::Graphics::Detach();
  if (opts_.window) {
    impl_->pacer = engine.FrameEnded.Connect([this, &engine] {
      impl_->Pace(engine);
      // Between scenario steps only closing the window counts.
#ifndef __EMSCRIPTEN__
      if (!driving_) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev))
          if (ev.type == SDL_QUIT) engine.RequestQuit();
      }
#endif
    });
  }
  if (!opts_.recordDir.empty()) {
    int every = std::max(1, opts_.every);
    impl_->recorder = engine.FrameEnded.Connect([this, every, &engine] {
      long long frame = engine.FrameCount();
      if (frame % every != 0) return;
      std::string path = (fs::path(opts_.recordDir) / fmt::format("frame-{:06d}.png", frame)).string();
      std::string err = engine::WritePng(path, engine::Graphics::ScreenTarget());
      if (!err.empty()) {
        // A recording with holes is no recording: the run stops here and
        // fails (the runner reports it), leaving no partial picture.
        if (impl_->failure.empty()) impl_->failure = "--record: " + err;
        engine.RequestQuit();
        return;
      }
      ++impl_->recorded;
    });
  }
}

const std::string& Drawing::Failure() const {
  return impl_->failure;
}

Drawing::~Drawing() {
  engine::Graphics::PresentEveryFrame(true);
  impl_->recorder.Disconnect();
  impl_->ui.Disconnect();
  impl_->pacer.Disconnect();
}

void Drawing::Drive(engine::Engine& engine) {
  if (!opts_.window) return;
#ifdef __EMSCRIPTEN__
  // The page drives its canvas from the browser's own events and frames.
  (void)engine;
#else
  driving_ = true;
  bool pressed = false;
  auto toScreen = [](int x, int y) {
    // Window pixels (y down) to the phone's screen pixels (y up).
    SDL_Window* win = SDL_GL_GetCurrentWindow();
    int ww = 1, wh = 1;
    if (win) SDL_GetWindowSize(win, &ww, &wh);
    return engine::Vec2(static_cast<float>(x) * static_cast<float>(engine::Screen::Width()) / static_cast<float>(ww),
                        static_cast<float>(wh - y) * static_cast<float>(engine::Screen::Height()) /
                            static_cast<float>(wh));
  };
  while (!engine.QuitRequested()) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      switch (ev.type) {
        case SDL_QUIT:
          engine.RequestQuit();
          break;
        case SDL_MOUSEBUTTONDOWN:
          if (ev.button.button == SDL_BUTTON_LEFT) {
            engine::Input::PointerDown(toScreen(ev.button.x, ev.button.y));
            pressed = true;
          }
          break;
        case SDL_MOUSEMOTION:
          if (pressed) engine::Input::PointerMove(toScreen(ev.motion.x, ev.motion.y));
          break;
        case SDL_MOUSEBUTTONUP:
          if (ev.button.button == SDL_BUTTON_LEFT && pressed) {
            engine::Input::PointerUp(toScreen(ev.button.x, ev.button.y));
            pressed = false;
          }
          break;
        case SDL_KEYDOWN:
          if (ev.key.keysym.sym == SDLK_ESCAPE && !ev.key.repeat) engine::Input::KeyDown(engine::Key::Escape);
          break;
        default:
          break;
      }
    }
    if (engine.QuitRequested()) break;
    // Keys held move and turn the phone: 1 m/s, 60 degrees/s.
    const Uint8* k = SDL_GetKeyboardState(nullptr);
    WalkKeys keys;
    keys.forward = k[SDL_SCANCODE_W];
    keys.back = k[SDL_SCANCODE_S];
    keys.right = k[SDL_SCANCODE_D];
    keys.left = k[SDL_SCANCODE_A];
    keys.up = k[SDL_SCANCODE_R];
    keys.down = k[SDL_SCANCODE_F];
    keys.turnLeft = k[SDL_SCANCODE_LEFT];
    keys.turnRight = k[SDL_SCANCODE_RIGHT];
    keys.lookUp = k[SDL_SCANCODE_UP];
    keys.lookDown = k[SDL_SCANCODE_DOWN];
    WalkPhone(keys, static_cast<float>(engine.FixedStep()));
    engine.Step();
  }
  driving_ = false;
#endif
}

void Drawing::DrawNow() {
  if (Draws()) engine::Graphics::RenderFrame();
}

void Drawing::PresentLast() {
  if (Draws() && !opts_.window && !opts_.watched) engine::Graphics::PresentScreen();
}

void Drawing::DrawEveryFrame(engine::Engine& engine) {
  if (!impl_->onDemand) return;
  impl_->onDemand = false;
  engine::Graphics::Attach(engine);
}

std::string Drawing::Snapshot(const std::string& name) {
  if (opts_.framesOut.empty()) return {};
  std::string path = (fs::path(opts_.framesOut) / (name + ".png")).string();
  if (impl_->onDemand) engine::Graphics::RenderFrame();
  std::string err = engine::WritePng(path, engine::Graphics::ScreenTarget());
  return err.empty() ? path : "error: " + err;
}

void Drawing::RegisterSteps() {
  StepKinds::Instance().Add("snapshot", [](const nlohmann::json& s) {
    if (s.size() != 1) throw std::invalid_argument("a snapshot step has only the key \"snapshot\"");
    if (!s["snapshot"].is_string() || !std::regex_match(s["snapshot"].get<std::string>(), kSnapshotName))
      throw std::invalid_argument(
          "\"snapshot\" must be a file name of letters, digits, '_', '-' and '.' (at most 100), without a folder");
  });
  Runner::AddStepRunner("snapshot", [](Runner& r, const Step& s) {
    // The picture of the frame drawn last; without --frames-out nothing is written.
    Drawing* d = r.Pictures();
    if (!d) return true;
    std::string got = d->Snapshot(s.body["snapshot"].get<std::string>());
    if (got.rfind("error: ", 0) == 0) {
      r.Fail(s, got.substr(7));
      return false;
    }
    return true;
  });
}

}  // namespace norvane::app
