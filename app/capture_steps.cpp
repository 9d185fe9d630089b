#include "app/capture_steps.hpp"

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>

#include "app/runner.hpp"
#include "app/scenario.hpp"
#include "platform/services/android.hpp"
#include "platform/services/gallery.hpp"

namespace norvane::app {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxPermissionName = 200;

void ValidatePermission(const json& s) {
  if (s.size() != 1) throw std::invalid_argument("a permission step has only the \"permission\" key");
  const json& b = s["permission"];
  if (!b.is_object()) throw std::invalid_argument("permission: expected an object with \"name\" and \"answer\"");
  for (const auto& [k, v] : b.items())
    if (k != "name" && k != "answer") throw std::invalid_argument("permission: unknown key \"" + k + "\"");
  if (!b.contains("name") || !b["name"].is_string() || b["name"].get<std::string>().empty() ||
      b["name"].get<std::string>().size() > kMaxPermissionName)
    throw std::invalid_argument("permission.name: expected a permission name");
  if (!b.contains("answer") || !b["answer"].is_string() || (b["answer"] != "deny" && b["answer"] != "grant"))
    throw std::invalid_argument("permission.answer: expected \"deny\" or \"grant\"");
}

void ValidateGallery(const json& s) {
  if (s.size() != 1) throw std::invalid_argument("a gallery step has only the \"gallery\" key");
  const json& b = s["gallery"];
  if (!b.is_object() || b.empty()) throw std::invalid_argument("gallery: expected \"full\" and/or \"read_only\"");
  for (const auto& [k, v] : b.items()) {
    if (k != "full" && k != "read_only") throw std::invalid_argument("gallery: unknown key \"" + k + "\"");
    if (!v.is_boolean()) throw std::invalid_argument("gallery." + k + ": expected true or false");
  }
}

std::set<std::string>& Denied() {
  static std::set<std::string> d;
  return d;
}

bool RunPermission(Runner& r, const Step& s) {
  const std::string name = s.body["permission"]["name"];
  const bool deny = s.body["permission"]["answer"] == "deny";
  r.InputThenFrame([name, deny] {
    std::set<std::string> granted = platform::Permissions::Granted();
    if (deny) {
      granted.erase(name);
      Denied().insert(name);
    } else {
      Denied().erase(name);
    }
    platform::Permissions::SetGranted(granted);
    platform::Permissions::SetDenied(Denied());
  });
  return true;
}

bool RunGallery(Runner& r, const Step& s) {
  const json b = s.body["gallery"];
  r.InputThenFrame([b] {
    if (b.contains("full")) platform::Gallery::SetFreeSpace(b["full"].get<bool>() ? 1 : 0);
    if (b.contains("read_only")) platform::Gallery::SetReadOnly(b["read_only"].get<bool>());
  });
  return true;
}

}  // namespace

void RegisterCaptureSteps() {
  StepKinds::Instance().Add("permission", ValidatePermission);
  StepKinds::Instance().Add("gallery", ValidateGallery);
  Runner::AddStepRunner("permission", RunPermission);
  Runner::AddStepRunner("gallery", RunGallery);
}

}  // namespace norvane::app
