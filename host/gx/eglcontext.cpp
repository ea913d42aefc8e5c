// The headless context: EGL on Mesa's surfaceless platform, drawing only into
// framebuffer objects.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <thread>

#include "host/gx/glcontext.h"
#include "host/gx/rasteriserthreads.h"
#include "host/os.h"

namespace gx {
namespace {

class HeadlessContext : public GLContext {
 public:
  HeadlessContext(EGLDisplay display, EGLContext context) : mDisplay(display), mContext(context) {}
  ~HeadlessContext() override {
    eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(mDisplay, mContext);
    eglTerminate(mDisplay);
  }
  void Present(u32, u32, u32) override {}
  void Acquire() override { eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, mContext); }
  void Release() override { eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

 private:
  EGLDisplay mDisplay;
  EGLContext mContext;
};

}  // namespace

std::unique_ptr<GLContext> CreateHeadlessContext() {
  // Mesa's software rasteriser starts a thread a core, and the drawing thread
  // wakes all of them for every scene it finishes (every copy out of the frame
  // buffer and every flush): on a machine shared with other work a thread a
  // core costs more in wakes than the rasterising it buys. Half the cores,
  // two at least and four at most: the fill of a 640x480 frame is most of a
  // frame's work, and with two threads on eight cores one frame in a hundred
  // missed a 60 Hz display. A value set by the user stands.
  PrepareRasteriserThreads(RasteriserThreadsFor(std::thread::hardware_concurrency()));
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    OSReport("video: EGL has no surfaceless platform (Mesa's EGL is needed for headless runs)\n");
    return nullptr;
  }
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    OSReport("video: EGL cannot start (error 0x%X)\n", eglGetError());
    return nullptr;
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext context = EGL_NO_CONTEXT;
  if (eglBindAPI(EGL_OPENGL_API))
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    OSReport("video: no OpenGL 3.3 core context through EGL (error 0x%X)\n", eglGetError());
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    eglTerminate(display);
    return nullptr;
  }
  return std::make_unique<HeadlessContext>(display, context);
}

}  // namespace gx
