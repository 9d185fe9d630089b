#include "platform/web/browser.hpp"

#include <emscripten.h>

#include <cstdio>

namespace platform::web {

void OpenWindow(const std::string& address) {
  // Synchronous, so the text is still there when the page reads it; noopener
  // keeps the shop's page from reaching back into ours.
  MAIN_THREAD_EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener"); }, address.c_str());
}

void ReportExit(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  MAIN_THREAD_EM_ASM({ if (Module.onRunEnded) Module.onRunEnded($0); }, code);
}

}  // namespace platform::web
