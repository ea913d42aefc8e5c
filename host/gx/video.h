// The video output of a run: the OpenGL back end in a window or, headless,
// offscreen through EGL. Opening it makes it the GX calls' back end and the
// video interface's output (host/vi.h).
#pragma once

#include <vector>

#include "host/types.h"

namespace gx {

class GLRenderer;

struct VideoSettings {
  // The frame buffer is 640x480 times this; 0: the largest whole factor the
  // window holds (1 when headless).
  u32 scale = 1;
  u32 windowWidth = 0;  // 0: the frame buffer's size
  u32 windowHeight = 0;
  bool fullscreen = false;  // the window covers the desktop; its size is ignored
  // The renderer works on a thread of its own (gx/renderthread.h); off, it
  // runs in the GX calls and its context stays current on the opening thread,
  // for code that calls it directly.
  bool renderThread = true;
};

// Settings for the next Video_Open.
void Video_Configure(const VideoSettings& settings);

// Opens the output: headless runs (host::IsHeadless) draw offscreen; others
// open a window, and fall back to offscreen when there is no display. False
// (after a message) when no OpenGL context can be had: the GX calls then only
// keep their state and frames go nowhere.
bool Video_Open();
void Video_Close();
bool Video_IsOpen();
// Ends the render thread, once the work handed to it is done; the output
// draws on the calling thread from then on. A program calls it before it
// returns from main: a render thread left to the process's end could still be
// drawing while the OpenGL libraries unload under it. (The output itself
// stays: the driver keeps memory of its own until the process ends.)
void Video_StopRenderThread();

// The OpenGL renderer while open, else null. Its calls need its context
// current: only while the render thread is off.
GLRenderer* Video_Renderer();

// The render thread's CPU time so far in milliseconds; 0 without one.
double Video_RenderThreadCpuMs();
// The renderer's programs made so far and the milliseconds of their first
// draws (GLRenderer::ProgramsMade, FirstDrawMs); 0 without video.
u32 Video_ProgramsMade();
double Video_FirstDrawMs();
// Each program made from now on reported with its key (GLRenderer::SetLogPrograms).
void Video_SetLogPrograms(bool on);

// The picture of the last display copy, as RGBA8 rows from the top (what the
// display shows next, whether or not the video interface is blanked).
bool Video_ReadLastFrame(std::vector<u8>* rgba, u32* width, u32* height);

}  // namespace gx
