#pragma once
// The live page's link between the application's thread (a worker) and the
// page's thread, where the window, its events and the AR session are. The
// page paces the frames: at each of its animation frames (or the AR
// session's) it asks for one, and the application's thread runs it from its
// own event loop, so it gives the thread back between frames and whatever it
// drew into the page's canvas is shown.
#include <string>

namespace platform::web {

// From now on each page frame runs `frame` on the calling thread, one at a
// time. The caller then returns to the thread's event loop (see
// KeepThreadAlive).
void RunPageFrames(void (*frame)());
// Leaves the calling function for the thread's event loop, keeping the
// runtime and everything on the heap alive. Does not return.
[[noreturn]] void KeepThreadAlive();
// What the page gathered since the last call (input, the AR session's
// latest frame): its JSON text. Waits for the page's thread.
std::string TakePageInput();
// Hands the page the frame's report (JSON text); does not wait.
void SendToPage(const std::string& json);

}  // namespace platform::web
