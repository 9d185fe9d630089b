/*
 * Passes the page's frame requests to the application's thread and carries JSON text both ways
 * between the two threads. RunPageFrames records the calling thread and its frame function, then
 * tells the page; from then on each nv_page_tick queues one RunFrame on that thread. Text crosses
 * as heap copies that the receiving side frees.
 */
#include "platform/web/page_link.hpp"

#include <emscripten.h>
#include <emscripten/threading.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>

namespace platform::web {

namespace {
pthread_t gAppThread;
void (*gFrame)() = nullptr;

void RunFrame() {
  if (gFrame) gFrame();
}
}  // namespace

void RunPageFrames(void (*frame)()) {
  gAppThread = pthread_self();
  gFrame = frame;
  // Sent only after both globals are set, so a tick the page answers with finds them filled.
  MAIN_THREAD_ASYNC_EM_ASM({
    if (Module.nvLive) Module.nvLive();
  });
}

void KeepThreadAlive() {
  emscripten_exit_with_live_runtime();
}

std::string TakePageInput() {
  // The page's text is copied into this thread's heap by the page's thread.
  char* text = reinterpret_cast<char*>(MAIN_THREAD_EM_ASM_INT({
    const t = Module.nvTakeInput ? Module.nvTakeInput() : "{}";
    const n = lengthBytesUTF8(t) + 1;
    const p = _malloc(n);
    if (p) stringToUTF8(t, p, n);
    return p;
  }));
  if (!text) return "{}";
  std::string out(text);
  std::free(text);
  return out;
}

void SendToPage(const std::string& json) {
  // The call below does not wait, so `json` may be gone when the page reads the text.
  char* copy = strdup(json.c_str());
  if (!copy) return;
  MAIN_THREAD_ASYNC_EM_ASM(
      {
        const text = UTF8ToString($0);
        _free($0);
        if (Module.nvFromApp) Module.nvFromApp(text);
      },
      copy);
}

}  // namespace platform::web

// The page asks for the next frame (from its animation frame callback).
extern "C" EMSCRIPTEN_KEEPALIVE void nv_page_tick() {
  if (!platform::web::gFrame) return;
  emscripten_dispatch_to_thread_async(platform::web::gAppThread, EM_FUNC_SIG_V,
                                      &platform::web::RunFrame, nullptr);
}
