/*
 * Holds the screen size and sleep timeout in process-wide atomics behind static accessors; SetSize
 * raises a width or height below 1 to 1.
 */
#include "platform/engine/screen.hpp"

#include <atomic>

namespace engine {
namespace {
std::atomic<int> gWidth{1080};
std::atomic<int> gHeight{2340};
std::atomic<int> gSleep{-2};  // the system's default
}  // namespace

int Screen::Width() {
  return gWidth;
}
int Screen::Height() {
  return gHeight;
}
void Screen::SetSize(int width, int height) {
  gWidth = width > 0 ? width : 1;
  gHeight = height > 0 ? height : 1;
}
int Screen::SleepTimeout() {
  return gSleep;
}
void Screen::SetSleepTimeout(int t) {
  gSleep = t;
}

}  // namespace engine
