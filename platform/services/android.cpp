#include "platform/services/android.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

#include "platform/engine/log.hpp"
#include "platform/io/trace.hpp"

extern char** environ;

namespace platform {
namespace {
std::mutex gMu;
std::set<std::string>& GrantedSet() {
  static std::set<std::string> s;
  return s;
}
std::set<std::string>& DeniedSet() {
  static std::set<std::string> s;
  return s;
}
std::atomic<int> gMovedToBack{0};
std::atomic<bool> gDesktop{false};
}  // namespace

bool Permissions::HasUserAuthorizedPermission(const std::string& permission) {
  std::lock_guard lock(gMu);
  return GrantedSet().count(permission) > 0;
}

void Permissions::RequestUserPermission(const std::string& permission) {
  Trace::Action("permission-request", permission);
  std::lock_guard lock(gMu);
  if (!DeniedSet().count(permission)) GrantedSet().insert(permission);
}

void Permissions::SetGranted(std::set<std::string> granted) {
  std::lock_guard lock(gMu);
  GrantedSet() = std::move(granted);
}

void Permissions::SetDenied(std::set<std::string> denied) {
  std::lock_guard lock(gMu);
  DeniedSet() = std::move(denied);
}

std::set<std::string> Permissions::Granted() {
  std::lock_guard lock(gMu);
  return GrantedSet();
}

bool ActivityBridge::MoveTaskToBack(bool /*nonRoot*/) {
  Trace::Action("move-task-to-back");
  ++gMovedToBack;
  return true;
}

int ActivityBridge::MovedToBackCount() {
  return gMovedToBack;
}

bool UrlOpener::IsOpenable(const std::string& address) {
  // Only web pages: a scheme of http or https (any case), a host, and no
  // control characters or spaces that an opener could misread.
  auto colon = address.find("://");
  if (colon == std::string::npos) return false;
  std::string scheme = address.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https") return false;
  if (address.size() <= colon + 3 || address[colon + 3] == '/') return false;
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

bool UrlOpener::OpenURL(const std::string& address) {
  if (!IsOpenable(address)) {
    engine::Log::Warning("Refused to open an address that is not an http or https page: \"" + address + "\"");
    return false;
  }
  Trace::Action("open-url", address);
  if (gDesktop) {
    // One argument, no shell: the address cannot become a command.
    pid_t pid = 0;
    std::string prog = "xdg-open";
    char* argv[] = {prog.data(), const_cast<char*>(address.c_str()), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
    } else {
      engine::Log::Warning("Could not start xdg-open to open " + address);
    }
  }
  return true;
}

void UrlOpener::SetDesktopOpening(bool on) {
  gDesktop = on;
}

}  // namespace platform
