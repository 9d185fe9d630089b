#include "platform/web/browser.hpp"

#include <emscripten.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace platform::web {

namespace {
// Requests to store the data folder: asked (a worker), and the last one the
// page finished and the last one that failed (set on the page's thread). The
// page finishes them in the order they were asked.
std::atomic<unsigned> persistAsked{0};
std::atomic<unsigned> persistDone{0};
std::atomic<unsigned> persistFailed{0};
}  // namespace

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

int PostJson(const std::string& address, const std::string& body, std::chrono::milliseconds timeout) {
  // A synchronous request, which a worker may make (with a time limit): the
  // caller is a worker of its own and waits for the answer, as a datagram's
  // sender waits for the send.
  return EM_ASM_INT(
      {
        try {
          var xhr = new XMLHttpRequest();
          xhr.open("POST", UTF8ToString($0), false);
          xhr.timeout = $3;
          xhr.setRequestHeader("Content-Type", "application/json; charset=utf-8");
          xhr.send(UTF8ToString($1, $2));
          return xhr.status;
        } catch (e) {
          return 0;
        }
      },
      address.c_str(), body.data(), static_cast<int>(body.size()), static_cast<int>(timeout.count()));
}

bool HasPersistentStore() {
  return MAIN_THREAD_EM_ASM_INT({ return Module.hasPersistentStore && Module.hasPersistentStore() ? 1 : 0; }) != 0;
}

bool PersistDataFolder(const std::string& file, std::chrono::milliseconds timeout) {
  const unsigned request = ++persistAsked;
  // Synchronous only while the page takes the request: the file's name is
  // read before this returns; storing goes on without this thread.
  const int started = MAIN_THREAD_EM_ASM_INT(
      {
        if (!Module.persistData) return 0;
        var n = $1;
        var done = function(ok) { Module["_nv_web_data_persisted"](n, ok ? 1 : 0); };
        Module.persistData(UTF8ToString($0)).then(function() { done(true); }, function() { done(false); });
        return 1;
      },
      file.c_str(), request);
  if (!started) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (persistDone.load() < request) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return persistFailed.load() != request;
}

void OfferPicture(const std::string& path, const std::string& album) {
  MAIN_THREAD_EM_ASM({ if (Module.offerPicture) Module.offerPicture(UTF8ToString($0), UTF8ToString($1)); },
                     path.c_str(), album.c_str());
}

}  // namespace platform::web

// The page's answer to PersistDataFolder, on the page's thread.
extern "C" EMSCRIPTEN_KEEPALIVE void nv_web_data_persisted(unsigned request, int ok) {
  using platform::web::persistDone;
  using platform::web::persistFailed;
  if (!ok) persistFailed.store(request);
  unsigned seen = persistDone.load();
  while (seen < request && !persistDone.compare_exchange_weak(seen, request)) {
  }
}
