#include "app/drawing.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <regex>
#include <stdexcept>

#include "app/runner.hpp"
#include "app/scenario.hpp"
#include "platform/engine/engine.hpp"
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

void MakeFolder(const std::string& dir, const char* option) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error(fmt::format("{}: cannot create the folder for {}: {}", dir, option, ec.message()));
}
}  // namespace

struct Drawing::Impl {
  engine::Connection recorder;
  engine::Connection ui;
  long long recorded = 0;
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
  if (!opts_.recordDir.empty()) {
    int every = std::max(1, opts_.every);
    impl_->recorder = engine.FrameEnded.Connect([this, every, &engine] {
      long long frame = engine.FrameCount();
      if (frame % every != 0) return;
      std::string path = (fs::path(opts_.recordDir) / fmt::format("frame-{:06d}.png", frame)).string();
      std::string err = engine::WritePng(path, engine::Graphics::ScreenTarget());
      if (!err.empty()) throw std::runtime_error("--record: " + err);
      ++impl_->recorded;
    });
  }
}

Drawing::~Drawing() {
  impl_->recorder.Disconnect();
  impl_->ui.Disconnect();
}

std::string Drawing::Snapshot(const std::string& name) {
  if (opts_.framesOut.empty()) return {};
  std::string path = (fs::path(opts_.framesOut) / (name + ".png")).string();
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
