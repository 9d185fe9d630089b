#include "app/page_live.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "app/runner.hpp"
#include "core/game_state_manager.hpp"
#include "platform/camera/camera_feed.hpp"
#include "platform/camera/xr_camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/renderer.hpp"
#include "platform/services/device.hpp"
#include "platform/world/world.hpp"
#ifdef __EMSCRIPTEN__
#include "platform/web/browser.hpp"
#include "platform/web/page_link.hpp"
#endif

namespace norvane::app {

using nlohmann::json;

namespace {
// The start menu's controls that open a mode in the phone's AR session.
constexpr const char* kArButtons[] = {"MarkerlessButton", "PortalButton"};

// The page's fractions of the canvas (x from the left, y from the top) as
// the screen's pixels (y up from the bottom).
engine::Vec2 ScreenPoint(const json& e) {
  const double x = std::clamp(e.value("x", 0.5), -1.0, 2.0), y = std::clamp(e.value("y", 0.5), -1.0, 2.0);
  return {static_cast<float>(x * engine::Screen::Width()), static_cast<float>((1.0 - y) * engine::Screen::Height())};
}

// A screen rectangle as the page's fractions: [left, top, right, bottom].
json PageRect(const engine::Rect& r) {
  const double w = engine::Screen::Width(), h = engine::Screen::Height();
  return {r.x / w, 1.0 - (r.y + r.height) / h, (r.x + r.width) / w, 1.0 - r.y / h};
}

json Vec(engine::Vec3 v) {
  return {v.x, v.y, v.z};
}

// In a mode that the phone's AR session shows: its scene up, the start
// menu gone (the home button brings the menu back without a new mode).
bool InArMode(engine::Engine& e) {
  const ARMode m = GameStateManager::Mode();
  const bool scene = (m == ARMode::Markerless && e.Scenes().IsLoaded("MarkerlessScene")) ||
                     (m == ARMode::Portal && e.Scenes().IsLoaded("PortalMarkerlessScene"));
  return scene && !e.Scenes().IsLoaded("StartMenuScene");
}
}  // namespace

PageDrive::PageDrive(Runner& runner) : runner_(runner) {}
PageDrive::~PageDrive() = default;

void PageDrive::Apply(const json& input) {
  if (auto w = input.find("watch"); w != input.end() && w->is_array()) {
    watch_.clear();
    for (const json& n : *w)
      if (n.is_string()) watch_.push_back(n.get<std::string>());
  }
  // The keys held walk the simulated phone, as in the desktop's window.
  if (auto h = input.find("held"); h != input.end() && h->is_array()) {
    walk_ = {};
    for (const json& k : *h) {
      const std::string key = k.is_string() ? k.get<std::string>() : "";
      walk_.forward |= key == "w";
      walk_.back |= key == "s";
      walk_.left |= key == "a";
      walk_.right |= key == "d";
      walk_.up |= key == "r";
      walk_.down |= key == "f";
      walk_.turnLeft |= key == "ArrowLeft";
      walk_.turnRight |= key == "ArrowRight";
      walk_.lookUp |= key == "ArrowUp";
      walk_.lookDown |= key == "ArrowDown";
    }
  }
  std::vector<json> events = std::move(pending_);
  pending_.clear();
  if (auto it = input.find("events"); it != input.end() && it->is_array())
    for (const json& e : *it) events.push_back(e);
  bool pressed = engine::Input::PointerHeld();
  bool wentDown = false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const json& e = events[i];
    const std::string t = e.is_object() ? e.value("t", "") : "";
    if (t == "up" && wentDown) {
      // A press and its release within one page frame: the release waits.
      pending_.assign(events.begin() + static_cast<long>(i), events.end());
      break;
    }
    if (t == "down") wentDown = !pressed;
    if (t == "down") pressed = true;
    if (t == "up") pressed = false;
    Event(e);
  }
  if (xr_) {
    if (auto f = input.find("xr"); f != input.end() && f->is_object()) {
      try {
        const platform::camera::XrFrameInput in = platform::camera::XrFrameFromJson(*f);
        xr_->Push(in.viewer);
        xr_->PushSurfaces(in.surfaces);
        xr_->PushAnchors(in.anchors);
        // The camera held aside for the session (the page's getUserMedia
        // camera, where it has one) films through the session's lens.
        const auto& v = in.viewer;
        if (outside_ && v.hasPose && v.projection[0] > 0 && v.viewportWidth > 0 && v.viewportHeight > 0)
          outside_->UseSessionLens(platform::camera::LensFromXr(v.projection, v.viewportWidth, v.viewportHeight));
      } catch (const std::invalid_argument& e) {
        if (!badFrameSaid_) engine::Log::Warning(fmt::format("[Web] The AR session's frame is malformed: {}", e.what()));
        badFrameSaid_ = true;
      }
    }
  }
}

void PageDrive::Event(const json& e) {
  const std::string t = e.value("t", "");
  if (t == "down") {
    engine::Input::PointerDown(ScreenPoint(e));
  } else if (t == "move") {
    if (engine::Input::PointerHeld()) engine::Input::PointerMove(ScreenPoint(e));
  } else if (t == "up") {
    if (engine::Input::PointerHeld()) engine::Input::PointerUp(ScreenPoint(e));
  } else if (t == "key") {
    if (auto k = engine::KeyFromName(e.value("key", ""))) engine::Input::KeyDown(*k);
  } else if (t == "xr-begin") {
    BeginXr(e);
  } else if (t == "xr-end") {
    EndXr();
  }
}

void PageDrive::BeginXr(const json& e) {
  if (xr_) EndXr();
  // What the session granted decides the AR kit's levels from now on.
  platform::DeviceProfile p = platform::Device::Current();
  if (auto l = e.find("levels"); l != e.end() && l->is_object()) {
    p.position_tracking = std::clamp(l->value("position_tracking", p.position_tracking), 0, 3);
    p.surface_estimation = std::clamp(l->value("surface_estimation", p.surface_estimation), 0, 3);
    p.image_detection = std::clamp(l->value("image_detection", p.image_detection), 0, 3);
    platform::Device::SetCurrent(p);
  }
  auto cam = std::make_unique<platform::camera::XrCamera>(platform::world::World::Instance().GetLens());
  cam->BeginSession(e.value("anchors", false) == true);
  xr_ = cam.get();
  // The camera before the session comes back after it.
  outside_ = platform::camera::CameraFeed::Instance().SetSource(std::move(cam));
  engine::Log::Info("[Web] AR session began");
}

void PageDrive::EndXr() {
  if (!xr_) return;
  xr_->EndSession();
  xr_ = nullptr;
  // Outside the session the camera before it is the camera again (the
  // simulated room, or the page's camera with its own lens once more).
  if (!outside_) outside_ = std::make_unique<platform::camera::SimulatedCamera>();
  outside_->UseSessionLens(std::nullopt);
  platform::camera::CameraFeed::Instance().SetSource(std::move(outside_));
  engine::Log::Info("[Web] AR session ended");
}

void PageDrive::Run(double pageSeconds) {
  engine::Engine& e = runner_.Engine();
  const double step = e.FixedStep();
  behind_ = std::clamp(behind_ + std::clamp(pageSeconds, 0.0, 1.0), 0.0, 4 * step);
  // A page frame never runs none: a slow page plays slow rather than still.
  int frames = std::clamp(static_cast<int>(behind_ / step + 1e-6), 1, 4);
  behind_ = std::max(0.0, behind_ - frames * step);
  while (frames-- > 0 && !e.QuitRequested()) {
    // In the browser's AR session the phone walks itself.
    if (!xr_) WalkPhone(walk_, static_cast<float>(step));
    runner_.StepFrame();
  }
  // One picture a page frame, however many steps it took.
  if (Drawing* d = runner_.Pictures(); d && !e.QuitRequested()) d->DrawNow();
}

json PageDrive::Report() {
  engine::Engine& e = runner_.Engine();
  json r = {{"frame", e.FrameCount()}, {"time", e.GameTime()}, {"wantsXr", InArMode(e)},
            {"screen", {engine::Screen::Width(), engine::Screen::Height()}},
            {"quit", e.QuitRequested()}, {"xr", xr_ != nullptr}};
  // Whether the camera's frame brings a picture for the AR background: none
  // in an AR session, where the browser shows the camera itself.
  const platform::camera::CameraFrame* f = platform::camera::CameraFeed::Instance().Current();
  r["cameraPicture"] = f && f->image != nullptr;
  json buttons = json::array();
  for (const char* name : kArButtons)
    if (engine::GameObject* g = runner_.FindActive(name)) buttons.push_back(PageRect(g->transform().ScreenRect()));
  r["arButtons"] = buttons;
  // The anchors the page is to make (in its next XR frame) and delete.
  if (xr_) {
    const platform::camera::XrCamera::AnchorRequests q = xr_->TakeAnchorRequests();
    if (!q.Empty()) {
      json add = json::array();
      for (const auto& a : q.add)
        add.push_back({{"id", a.id}, {"position", a.position}, {"orientation", a.orientation}});
      r["anchors"] = {{"add", add}, {"remove", q.remove}};
    }
  }
  json watched = json::object();
  for (const std::string& name : watch_) {
    engine::GameObject* g = runner_.FindActive(name);
    if (!g) continue;
    const engine::Transform& t = g->transform();
    json o = {{"position", Vec(t.Position())},
              {"right", Vec(t.Rotation() * engine::Vec3(1, 0, 0))},
              {"up", Vec(t.Rotation() * engine::Vec3(0, 1, 0))},
              {"forward", Vec(t.Rotation() * engine::Vec3(0, 0, 1))},
              {"describe", Runner::ComponentStatesOf(*g)}};
    const engine::Rect rect = t.ScreenRect();
    if (rect.width > 0 && rect.height > 0) o["rect"] = PageRect(rect);
    if (const auto* f = g->GetComponent<engine::MeshFilter>(); f && f->sharedMesh && f->sharedMesh->VertexCount()) {
      const engine::Bounds b = f->sharedMesh->GetBounds();
      o["corners"] = {Vec(t.TransformPoint(b.Min())), Vec(t.TransformPoint(b.Max()))};
    }
    watched[name] = o;
  }
  r["watch"] = watched;
  return r;
}

#ifdef __EMSCRIPTEN__
namespace {
Runner* gRunner = nullptr;
PageDrive* gDrive = nullptr;
bool gEnded = false;

void LiveFrame() {
  if (gEnded) return;
  json input;
  try {
    input = json::parse(platform::web::TakePageInput());
  } catch (const json::exception&) {
    input = json::object();
  }
  gDrive->Apply(input);
  gDrive->Run(input.value("dt", 1.0 / 60));
  platform::web::SendToPage(gDrive->Report().dump());
  if (gRunner->Engine().QuitRequested()) {
    gEnded = true;
    const int code = gRunner->Finish();
    platform::web::ReportExit(code);
  }
}
}  // namespace

bool RunLive(Runner& runner) {
  gRunner = &runner;
  gDrive = new PageDrive(runner);  // lives as long as the page
  platform::web::RunPageFrames(&LiveFrame);
  platform::web::KeepThreadAlive();
}
#else
bool RunLive(Runner& /*runner*/) {
  return false;
}
#endif

}  // namespace norvane::app
