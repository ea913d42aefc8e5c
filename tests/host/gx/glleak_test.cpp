// The leak check sees a leak the engine makes through OpenGL: a block the
// engine allocates while the driver is running one of its calls (here from
// the driver's debug callback) and then loses is reported, whatever the
// program tells LeakSanitizer about the system libraries' own leaks
// (host/knownleaks.cpp). Only in a build under the leak checker.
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

// Called by the driver inside glDebugMessageInsert: allocates and forgets.
void GLAPIENTRY LoseABlock(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar* message, const void*) {
  sLost = new char[77];
  sLost[0] = message[0];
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
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(LoseABlock, nullptr);
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 1, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                         "lost");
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

TEST(GLLeakCheckDeathTest, ABlockTheEngineLosesInsideAnOpenGLCallIsReported) {
#ifndef BRISVANE_GLLEAK_TEST
  GTEST_SKIP() << "only under the leak checker";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LeakThroughTheDriverAndCheck(), testing::ExitedWithCode(3), "77 byte");
#endif
}

}  // namespace
