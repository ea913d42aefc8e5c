// The windowed context: an SDL2 window with an OpenGL 3.3 core context.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "host/gx/glcontext.h"
#include "host/gx/rasteriserthreads.h"
#include "host/os.h"

namespace gx {
namespace {

class WindowContext : public GLContext {
 public:
  WindowContext(SDL_Window* window, SDL_GLContext context) : mWindow(window), mContext(context) {
    glGenFramebuffers(1, &mReadFbo);
  }
  ~WindowContext() override {
    glDeleteFramebuffers(1, &mReadFbo);
    SDL_GL_DeleteContext(mContext);
    SDL_DestroyWindow(mWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void Present(u32 texture, u32 width, u32 height) override {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(mWindow, &w, &h);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (texture != 0 && width > 0 && height > 0) {
      // Keep the picture's shape: the largest box of its aspect in the window.
      int boxW = w, boxH = static_cast<int>(static_cast<u64>(w) * height / width);
      if (boxH > h) {
        boxH = h;
        boxW = static_cast<int>(static_cast<u64>(h) * width / height);
      }
      const int x = (w - boxW) / 2, y = (h - boxH) / 2;
      glBindFramebuffer(GL_READ_FRAMEBUFFER, mReadFbo);
      glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
      // The texture's row 0 is the top; the window's row 0 is the bottom.
      glBlitFramebuffer(0, 0, static_cast<GLint>(width), static_cast<GLint>(height), x, y + boxH, x + boxW, y,
                        GL_COLOR_BUFFER_BIT, GL_LINEAR);
      glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
    SDL_GL_SwapWindow(mWindow);
  }

  void DrawableSize(u32* width, u32* height) const override {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(mWindow, &w, &h);
    *width = static_cast<u32>(w > 0 ? w : 0);
    *height = static_cast<u32>(h > 0 ? h : 0);
  }

  void Acquire() override { SDL_GL_MakeCurrent(mWindow, mContext); }
  // SDL keeps a thread's current window and context in a block of that
  // thread's own, which nothing frees when the thread ends: the render
  // thread's was lost at every run in a window (104 bytes, reported by the
  // leak checker). A thread that lets go of the context frees it; a later
  // call of SDL on that thread makes it again.
  void Release() override {
    SDL_GL_MakeCurrent(mWindow, nullptr);
    SDL_TLSCleanup();
  }

  bool PumpEvents() override {
    SDL_Event event;
    while (SDL_PollEvent(&event))
      if (event.type == SDL_QUIT) mOpen = false;
    return mOpen;
  }

 private:
  SDL_Window* mWindow;
  SDL_GLContext mContext;
  u32 mReadFbo = 0;
  bool mOpen = true;
};

}  // namespace

std::unique_ptr<GLContext> CreateWindowContext(u32 width, u32 height, bool fullscreen, const char* title) {
  // Before SDL loads the OpenGL driver: the driver's own count of rasteriser
  // threads, with their fences made safe.
  PrepareRasteriserThreads(nullptr);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    OSReport("video: no display (%s)\n", SDL_GetError());
    return nullptr;
  }
  // Without a display SDL falls back to drivers that show nothing; the
  // headless context does that job.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) {
    OSReport("video: no display\n");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  const u32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                    (fullscreen ? static_cast<u32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u);
  SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        static_cast<int>(width), static_cast<int>(height), flags);
  if (window == nullptr) {
    OSReport("video: the window cannot open (%s)\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr || SDL_GL_MakeCurrent(window, context) != 0) {
    OSReport("video: no OpenGL 3.3 core context for the window (%s)\n", SDL_GetError());
    if (context != nullptr) SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // The video interface keeps the display's pace itself.
  SDL_GL_SetSwapInterval(0);
  if (fullscreen)
    OSReport("video: full screen (%s)\n", driver);
  else
    OSReport("video: a %ux%u window (%s)\n", width, height, driver);
  return std::make_unique<WindowContext>(window, context);
}

}  // namespace gx
