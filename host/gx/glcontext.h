// Where the OpenGL back end draws: an EGL context without a surface on Mesa
// (headless: no display server needed) or an SDL2 window.
#pragma once

#include <memory>

#include "host/types.h"

namespace gx {

class GLContext {
 public:
  virtual ~GLContext() = default;
  // Shows a frame held in texture (row 0 at the top of the picture) of
  // width x height, scaled to the window. Headless contexts show nothing.
  virtual void Present(u32 texture, u32 width, u32 height) = 0;
  // Handles the window's events; false once the window was closed.
  virtual bool PumpEvents() { return true; }
  // The pixels the picture is shown in; 0 x 0 when it is shown nowhere.
  virtual void DrawableSize(u32* width, u32* height) const {
    *width = 0;
    *height = 0;
  }
  // Makes the context current on the calling thread, or lets go of it there
  // (a context is current on one thread at a time).
  virtual void Acquire() = 0;
  virtual void Release() = 0;
};

// An OpenGL 3.3 core context without a surface, made current; null (after a
// message) when EGL, Mesa's surfaceless platform or OpenGL 3.3 is missing.
std::unique_ptr<GLContext> CreateHeadlessContext();
// A window of width x height (or covering the desktop when fullscreen) with an
// OpenGL 3.3 core context, made current; null (after a message) when no
// display can be opened.
std::unique_ptr<GLContext> CreateWindowContext(u32 width, u32 height, bool fullscreen, const char* title);

}  // namespace gx
