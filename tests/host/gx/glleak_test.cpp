// The leak check sees a leak the engine makes through OpenGL: a block the
// engine allocates for the driver (a texture's pixels handed to
// glTexImage2D) and then loses is reported, whatever the program tells
// LeakSanitizer about the system libraries' own leaks (host/knownleaks.cpp).
// Only in a build under the leak checker.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <unistd.h>

#include "host/gx/glcontext.h"

#if defined(__SANITIZE_ADDRESS__)
#define BRISVANE_GLLEAK_TEST 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define BRISVANE_GLLEAK_TEST 1
#endif
#endif

#ifdef BRISVANE_GLLEAK_TEST
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#ifdef BRISVANE_GLLEAK_TEST
char* volatile sLost = nullptr;

// The pixels of a small texture, made by the engine's code, handed to the
// driver and forgotten.
void LoseABlockThroughATexture() {
  sLost = new char[77 * 4];
  for (int i = 0; i < 77 * 4; ++i) sLost[i] = static_cast<char>(i);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 77, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, sLost);
  glDeleteTextures(1, &texture);
  sLost = nullptr;
}

// In the child: the leak made on a thread that then ends (so that no register
// or stack slot of a running thread still holds the block), then the check
// with the program's own suppressions. Exits 3 when it reports the leak.
[[noreturn]] void LeakThroughTheDriverAndCheck() {
  bool called = false;
  std::thread gl([&] {
    std::unique_ptr<gx::GLContext> context = gx::CreateHeadlessContext();
    if (context == nullptr) return;
    LoseABlockThroughATexture();
    called = true;
    context->Release();
    // The context stays to the process's end, as the program's does.
    context.release();
  });
  gl.join();
  if (!called) {
    std::fprintf(stderr, "no headless OpenGL context\n");
    _exit(2);
  }
  _exit(__lsan_do_recoverable_leak_check() != 0 ? 3 : 0);
}
#endif

TEST(GLLeakCheckDeathTest, ABlockTheEngineLosesThroughOpenGLIsReported) {
#ifndef BRISVANE_GLLEAK_TEST
  GTEST_SKIP() << "only under the leak checker";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LeakThroughTheDriverAndCheck(), testing::ExitedWithCode(3), "308 byte");
#endif
}

#ifdef BRISVANE_GLLEAK_TEST
// In the child: a window's context made current on a thread that renders
// and lets it go, then ends, as the render thread does; then the check.
// Exits 3 when something is reported, 2 without a display.
[[noreturn]] void RenderInAWindowOnAThreadAndCheck() {
  std::unique_ptr<gx::GLContext> context = gx::CreateWindowContext(64, 48, false, "leak check");
  if (context == nullptr) _exit(2);
  context->Release();
  std::thread render([&] {
    context->Acquire();
    glClear(GL_COLOR_BUFFER_BIT);
    context->Release();
  });
  render.join();
  // The window stays to the process's end, as the program's does.
  context.release();
  _exit(__lsan_do_recoverable_leak_check() != 0 ? 3 : 0);
}
#endif

// A run in a window leaves nothing behind: the window's context, made
// current on the render thread and let go as the thread ends, leaves none
// of the window library's own blocks for that thread. Only with a display.
TEST(GLLeakCheckDeathTest, AThreadThatRendersInAWindowLeavesNothing) {
#ifndef BRISVANE_GLLEAK_TEST
  GTEST_SKIP() << "only under the leak checker";
#else
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
    GTEST_SKIP() << "no display to open a window on";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RenderInAWindowOnAThreadAndCheck(), testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
