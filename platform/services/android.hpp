#pragma once
// Android services: runtime permissions, the activity bridge and opening an
// address through the operating system. Headless they record what they do on
// the platform trace; in a desktop run an address can be handed to the
// desktop's opener.
#include <set>
#include <string>

namespace platform {

class Permissions {
 public:
  static bool HasUserAuthorizedPermission(const std::string& permission);
  // Records "permission-request <permission>". The headless user grants it
  // unless the device profile denies it (see SetAnswer).
  static void RequestUserPermission(const std::string& permission);
  static void SetGranted(std::set<std::string> granted);
  static void SetDenied(std::set<std::string> denied);  // requests for these are refused
  static std::set<std::string> Granted();
};

class ActivityBridge {
 public:
  // The current activity's moveTaskToBack(true): records "move-task-to-back".
  static bool MoveTaskToBack(bool nonRoot);
  static int MovedToBackCount();
};

class UrlOpener {
 public:
  // Opens an http or https address: records "open-url <address>" and, when
  // desktop opening is on, hands it as one argument to xdg-open (no shell).
  // Anything else is refused with a warning in the log. Returns whether the
  // address was accepted.
  static bool OpenURL(const std::string& address);
  static bool IsOpenable(const std::string& address);
  static void SetDesktopOpening(bool on);
  // The desktop's opener ("xdg-open"). It is started and not waited for (a
  // slow browser start must not hold the frame loop), its output goes to
  // /dev/null rather than into the trace, and finished openers are reaped at
  // the next address opened.
  static void SetDesktopOpener(std::string program);
  // Openers started and not yet reaped.
  static std::size_t RunningOpeners();
};

}  // namespace platform
