// Windows on a display: what SDL is asked and what it refuses. They need a
// display, so ctest runs them under Xvfb (platform.windows_under_xvfb, with
// NV_WINDOW_TESTS set); run elsewhere they are skipped, and with the variable
// set but no display they fail.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/render/gl_backend.hpp"
#include "platform/render/gl_context.hpp"

using namespace engine;

namespace {

class GlWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("NV_WINDOW_TESTS")) GTEST_SKIP() << "needs a display: run by platform.windows_under_xvfb";
  }
};

TEST_F(GlWindows, ClosingOneWindowLeavesTheOtherWorking) {
  auto first = MakeWindowContext("first", 64, 48);
  auto second = MakeWindowContext("second", 64, 48);
  first.reset();
  EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "closing one window shut SDL's video down under the other";
  second->MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char px[4] = {};
  glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[1], 255) << "the remaining window's context does not draw";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  second.reset();
  EXPECT_EQ(SDL_WasInit(0), 0u) << "SDL is left running after the last window";
}

// SDL refuses to make a context current on a window made without OpenGL;
// the refusal is reported with SDL's words, and the context stays usable.
TEST_F(GlWindows, AContextThatCannotBeMadeCurrentIsReported) {
  auto window = MakeWindowContext("window", 64, 48);
  SDL_GLContext context = SDL_GL_GetCurrentContext();
  SDL_Window* own = SDL_GL_GetCurrentWindow();
  ASSERT_NE(context, nullptr);
  SDL_Window* plain = SDL_CreateWindow("plain", 0, 0, 32, 32, SDL_WINDOW_HIDDEN);
  ASSERT_NE(plain, nullptr) << SDL_GetError();
  std::string said = "no error";
  try {
    MakeSdlContextCurrent(plain, context);
  } catch (const GlUnavailable& e) {
    said = e.what();
  }
  SDL_DestroyWindow(plain);
  const std::string prefix = "SDL: cannot make the window's context current: ";
  EXPECT_EQ(said.rfind(prefix, 0), 0u) << said;
  EXPECT_GT(said.size(), prefix.size()) << "SDL's words";
  EXPECT_NO_THROW(MakeSdlContextCurrent(own, context));
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the context still draws";
}

}  // namespace
