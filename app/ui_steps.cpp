#include "app/ui_steps.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/runner.hpp"
#include "app/scenario.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/screen.hpp"
#include "platform/ui/event_system.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/selectable.hpp"

namespace norvane::app {

using nlohmann::json;

namespace {

engine::GameObject* Target(Runner& r, const Step& s, const std::string& name) {
  engine::GameObject* g = r.FindActive(name);
  if (!g) {
    r.Fail(s, r.FindObjects(name).empty() ? fmt::format("no object \"{}\" in the loaded scenes", name)
                                          : fmt::format("\"{}\" is not active", name));
  }
  return g;
}

bool Click(Runner& r, const Step& s) {
  const std::string name = s.body["click"].get<std::string>();
  engine::GameObject* g = Target(r, s, name);
  if (!g) return false;
  engine::Ref<engine::GameObject> ref = g;
  bool clicked = false;
  // The tap is routed at the start of the next frame, like real input.
  r.InputThenFrame([&] {
    if (auto* go = ref.Get()) clicked = engine::EventSystem::ClickObject(*go);
  });
  if (!clicked) {
    r.Fail(s, fmt::format("\"{}\" did not take the click (not interactable, or nothing handles clicks)", name));
    return false;
  }
  return true;
}

bool SetToggle(Runner& r, const Step& s) {
  const std::string name = s.body["toggle"].get<std::string>();
  engine::GameObject* g = Target(r, s, name);
  if (!g) return false;
  auto* t = g->GetComponent<engine::Toggle>();
  if (!t) {
    r.Fail(s, fmt::format("\"{}\" has no toggle", name));
    return false;
  }
  engine::Ref<engine::Toggle> ref = t;
  const bool on = s.body["on"].get<bool>();
  r.InputThenFrame([&] {
    if (auto* tg = ref.Get()) tg->SetIsOn(on);
  });
  return true;
}

bool Type(Runner& r, const Step& s) {
  const std::string name = s.body["type"].get<std::string>();
  engine::GameObject* g = Target(r, s, name);
  if (!g) return false;
  auto* f = g->GetComponent<engine::InputField>();
  if (!f) {
    r.Fail(s, fmt::format("\"{}\" has no text field", name));
    return false;
  }
  engine::Ref<engine::InputField> ref = f;
  const std::string text = s.body["text"].get<std::string>();
  bool typed = false;
  r.InputThenFrame([&] {
    if (auto* fld = ref.Get()) typed = fld->Type(text);
  });
  if (!typed) {
    r.Fail(s, fmt::format("\"{}\" does not accept text", name));
    return false;
  }
  return true;
}

bool Key(Runner& r, const Step& s) {
  auto k = engine::KeyFromName(s.body["key"].get<std::string>());
  engine::Input::KeyDown(k.value_or(engine::Key::Escape));
  r.StepFrame();
  return true;
}

bool Pointer(Runner& r, const Step& s) {
  const std::string phase = s.body["pointer"].get<std::string>();
  engine::Vec2 p{s.body["x"].get<float>(), s.body["y"].get<float>()};
  if (phase == "down") engine::Input::PointerDown(p);
  if (phase == "move") engine::Input::PointerMove(p);
  if (phase == "up") engine::Input::PointerUp(p);
  r.StepFrame();
  return true;
}

// A scenario's click reaches its control whatever lies over it; a user's
// tap lands on what is drawn on top. This checks that a tap at the centre of
// each named control would reach it: on screen, interactable, and its click
// handler the one of the topmost target there.
std::string CheckTappable(Runner& r, const json& names) {
  std::string problems;
  auto add = [&](const std::string& p) { problems += (problems.empty() ? "" : "\n  ") + p; };
  for (const auto& n : names) {
    const std::string name = n.get<std::string>();
    engine::GameObject* g = r.FindActive(name);
    if (!g) {
      add(fmt::format("tappable: no active object \"{}\"", name));
      continue;
    }
    const engine::Rect rect = g->transform().ScreenRect();
    const engine::Vec2 c{rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f};
    engine::GameObject* handler = engine::EventSystem::FindHandler<engine::IPointerClickHandler>(g);
    if (c.x < 0 || c.y < 0 || c.x > float(engine::Screen::Width()) || c.y > float(engine::Screen::Height())) {
      add(fmt::format("tappable: \"{}\" has its centre off the screen, at ({:.0f}, {:.0f})", name, c.x, c.y));
      continue;
    }
    if (!handler || !engine::EventSystem::TakesClicks(*g)) {
      add(fmt::format("tappable: \"{}\" does not take taps", name));
      continue;
    }
    engine::GameObject* top = engine::EventSystem::Raycast(c);
    if (!top) {
      add(fmt::format("tappable: a tap at the centre of \"{}\" ({:.0f}, {:.0f}) hits nothing", name, c.x, c.y));
    } else if (engine::EventSystem::FindHandler<engine::IPointerClickHandler>(top) != handler) {
      add(fmt::format("tappable: \"{}\" is covered at its centre ({:.0f}, {:.0f}) by \"{}\"", name, c.x, c.y,
                      top->Name()));
    }
  }
  return problems;
}

// WCAG's relative luminance of an sRGB colour, and the contrast of two.
float Luminance(const engine::Color& c) {
  auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
  return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}
float Contrast(const engine::Color& a, const engine::Color& b) {
  const float la = Luminance(a);
  const float lb = Luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// Every active label under the named objects stands out from the panel it is
// drawn on (the nearest enclosing image that is mostly opaque): a contrast
// of at least 3, the least for large text. Labels straight over the camera's
// view have no panel to judge against and are left out.
std::string CheckReadable(Runner& r, const json& names) {
  constexpr float kMinContrast = 3.0f;
  std::string problems;
  auto add = [&](const std::string& p) { problems += (problems.empty() ? "" : "\n  ") + p; };
  for (const auto& n : names) {
    const std::string name = n.get<std::string>();
    engine::GameObject* root = r.FindActive(name);
    if (!root) {
      add(fmt::format("readable: no active object \"{}\"", name));
      continue;
    }
    for (engine::Text* t : root->GetComponentsInChildren<engine::Text>()) {
      if (!t->IsActiveAndEnabled() || t->text.empty()) continue;
      const engine::Image* back = nullptr;
      for (engine::Transform* p = &t->transform(); p && !back; p = p->Parent())
        for (engine::Image* img : p->gameObject().GetComponents<engine::Image>())
          if (img->IsActiveAndEnabled() && img->color.a >= 0.5f) back = img;
      if (!back) {
        // Straight on the camera's image, whose light walls and floors can
        // be as light as the letters.
        const engine::Transform* up = t->transform().Parent();
        add(fmt::format("readable: \"{}{}\" stands on no panel", up ? up->gameObject().Name() + "/" : "",
                        t->gameObject().Name()));
        continue;
      }
      const engine::Color bg = back->color;
      const float a = t->color.a;
      const engine::Color ink{a * t->color.r + (1 - a) * bg.r, a * t->color.g + (1 - a) * bg.g,
                              a * t->color.b + (1 - a) * bg.b, 1};
      const float c = Contrast(ink, bg);
      if (c < kMinContrast)
        add(fmt::format("readable: \"{}\" on \"{}\" has a contrast of {:.2f} (at least {})", t->gameObject().Name(),
                        back->gameObject().Name(), c, kMinContrast));
    }
  }
  return problems;
}

void ValidateNames(const json& v, const char* key) {
  const std::string what = fmt::format("\"{}\" must be a non-empty array of object names", key);
  if (!v.is_array() || v.empty()) throw std::invalid_argument(what);
  for (const auto& e : v)
    if (!e.is_string() || e.get_ref<const std::string&>().empty() || e.get_ref<const std::string&>().size() > 200)
      throw std::invalid_argument(what);
}

}  // namespace

void RegisterUiSteps() {
  StepKinds::Instance().AddExpectation("tappable", [](const json& v) { ValidateNames(v, "tappable"); });
  Runner::AddExpectationChecker("tappable", CheckTappable);
  StepKinds::Instance().AddExpectation("readable", [](const json& v) { ValidateNames(v, "readable"); });
  Runner::AddExpectationChecker("readable", CheckReadable);
  Runner::AddStepRunner("click", Click);
  Runner::AddStepRunner("toggle", SetToggle);
  Runner::AddStepRunner("type", Type);
  Runner::AddStepRunner("key", Key);
  Runner::AddStepRunner("pointer", Pointer);
}

std::string CheckUiExpectation(Runner& r, const std::string& key, const json& value) {
  std::string problems;
  auto add = [&](const std::string& p) { problems += (problems.empty() ? "" : "\n  ") + p; };
  if (key == "text") {
    for (auto it = value.begin(); it != value.end(); ++it) {
      engine::GameObject* g = r.FindActive(it.key());
      auto* t = g ? g->GetComponentInChildren<engine::Text>() : nullptr;
      auto* f = g ? g->GetComponent<engine::InputField>() : nullptr;
      if (!t && !f) {
        add(fmt::format("no active text label \"{}\"", it.key()));
        continue;
      }
      const std::string got = f ? f->Text() : t->text;
      const std::string want = it.value().is_string() ? it.value().get<std::string>() : it.value().dump();
      if (got != want) add(fmt::format("text of \"{}\": expected \"{}\", found \"{}\"", it.key(), want, got));
    }
  } else {
    const bool wantOn = key == "toggle_on";
    for (const auto& n : value) {
      const std::string name = n.get<std::string>();
      auto found = r.FindObjects(name);
      engine::Toggle* t = nullptr;
      for (auto* g : found)
        if ((t = g->GetComponent<engine::Toggle>())) break;
      if (!t) {
        add(fmt::format("no toggle \"{}\"", name));
      } else if (t->IsOn() != wantOn) {
        add(fmt::format("toggle \"{}\" is {}", name, t->IsOn() ? "on" : "off"));
      }
    }
  }
  return problems;
}

}  // namespace norvane::app
