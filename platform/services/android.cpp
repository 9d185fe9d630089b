/*
 * Keeps process-wide permission sets, a count of moves to the back, and the launcher that hands a
 * web address to a desktop program. Permission state is guarded by gMu and opener state by
 * gOpenerMu, so neither waits on the other. OpenURL filters through IsOpenable, traces the
 * address, and starts a child only while gDesktop is on. Child pids stay in gOpeners until
 * ReapOpeners collects them, at the next opening or count.
 */
#include "platform/services/android.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/log.hpp"
#include "platform/io/input_file.hpp"
#include "platform/io/trace.hpp"
#include "platform/web/browser.hpp"

extern char** environ;

namespace platform {
namespace {
std::mutex gMu;
// Built on first use; callers hold gMu for as long as they use the reference.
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
std::mutex gOpenerMu;
std::string gOpener = "xdg-open";
std::vector<pid_t> gOpeners;  // started, not yet reaped

// Reaps the openers that have finished; the others are left running.
void ReapOpeners() {
  // The caller holds gOpenerMu, since this rewrites gOpeners.
  gOpeners.erase(std::remove_if(gOpeners.begin(), gOpeners.end(),
                                [](pid_t pid) {
                                  int status = 0;
                                  const pid_t r = ::waitpid(pid, &status, WNOHANG);
                                  // With WNOHANG a running child gives 0 and stays listed. ECHILD
                                  // means there is no such child to wait for, so keeping the pid
                                  // would leave it listed for good.
                                  return r == pid || (r < 0 && errno == ECHILD);
                                }),
                 gOpeners.end());
}
}  // namespace

bool Permissions::HasUserAuthorizedPermission(const std::string& permission) {
  std::lock_guard lock(gMu);
  return GrantedSet().count(permission) > 0;
}

void Permissions::RequestUserPermission(const std::string& permission) {
  Trace::Action("permission-request", permission);
  std::lock_guard lock(gMu);
  // The denied set is consulted only here: a permission already granted stays granted after
  // SetDenied.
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
  // Unsigned, so UTF-8 bytes above 0x7f pass instead of comparing as negative.
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

bool UrlOpener::OpenURL(const std::string& address) {
  if (!IsOpenable(address)) {
    engine::Log::Warning("Refused to open an address that is not an http or https page: " + ExcerptText(address, 200));
    return false;
  }
  Trace::Action("open-url", address);
  if (gDesktop) {
#ifdef __EMSCRIPTEN__
    web::OpenWindow(address);
#else
    // One argument, no shell: the address cannot become a command.
    std::lock_guard lock(gOpenerMu);
    ReapOpeners();
    std::string prog = gOpener;
    char* argv[] = {prog.data(), const_cast<char*>(address.c_str()), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The p variant searches PATH, so a bare program name works. It returns the error number
    // itself, which is why strerror gets rc and not errno.
    const int rc = posix_spawnp(&pid, prog.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc == 0)
      gOpeners.push_back(pid);
    else
      engine::Log::Warning("Could not start " + ExcerptText(prog) + " to open " + ExcerptText(address, 200) + ": " +
                           std::strerror(rc));
#endif
  }
  // True means accepted: a failed start is only logged.
  return true;
}

void UrlOpener::SetDesktopOpening(bool on) {
  gDesktop = on;
}

void UrlOpener::SetDesktopOpener(std::string program) {
  std::lock_guard lock(gOpenerMu);
  gOpener = std::move(program);
}

std::size_t UrlOpener::RunningOpeners() {
  std::lock_guard lock(gOpenerMu);
  ReapOpeners();
  return gOpeners.size();
}

}  // namespace platform
