// Frame buffers: the render mode, the external frame buffers the video
// interface shows, and the end of each frame.
//
// The console overlaps drawing with display through a queue of finished
// frames released by GX breakpoint and retrace interrupts. Here the display
// copy finishes when it is made, so a frame is handed to the video interface
// at once and the swap waits for the retrace.
#include <cstring>

#include "core/snipheap.h"
#include "host/gx/gx.h"
#include "host/os.h"
#include "host/vi.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"

namespace {

constexpr u32 kFifoSize = 65536;
constexpr u32 kXfbSize = 734720;  // 640 x 574 at 2 bytes per pixel
// Retraces the screen stays black after start-up, counted by the swaps.
constexpr u32 kBlackFrames = 30;

GXRenderModeObj MakeMode(u32 tvMode, u16 xfbHeight) {
  GXRenderModeObj m{};
  m.viTVmode = tvMode;
  m.fbWidth = 640;
  m.efbHeight = 480;
  m.xfbHeight = xfbHeight;
  m.viXOrigin = 30;
  m.viYOrigin = 0;
  m.viWidth = 660;
  m.viHeight = xfbHeight;
  m.xFBmode = 1;
  m.field_rendering = 0;
  m.aa = 0;
  for (auto& point : m.sample_pattern) point[0] = point[1] = 6;
  const u8 vfilter[7] = {8, 8, 10, 12, 10, 8, 8};
  std::memcpy(m.vfilter, vfilter, sizeof vfilter);
  return m;
}

GXRenderModeObj sModeNtsc = MakeMode(0, 480);
GXRenderModeObj sModePal = MakeMode(4, 574);
GLFrameCopyFunc sFrameCopyCallback = nullptr;

void* AllocOrPanic(Heap* heap, u32 size, const char* what) {
  void* p = Heap_AllocAlign(heap, size, ALIGN_32);
  if (p == nullptr) OSPanic(__FILE__, __LINE__, "no memory for %s", what);
  return p;
}

}  // namespace

GXRenderModeObj* wiiglGetRenderModePtr() { return __gl.renderMode; }

void glRegisterFrameCopyFuncEXT(GLFrameCopyFunc callback) { sFrameCopyCallback = callback; }

void _glFrameBuffer_GammaInit() { GXSetDispCopyGamma(GX_GM_1_0); }

void _glFrameBuffer_Init() {
  __gl.blackCountdown = 0;
  __gl.blackFramesLeft = 0;
  __gl.pixelFormat = GX_PF_RGB8_Z24;
  __gl.depthFormat = GX_ZC_LINEAR;
  if (__gl.fifoMemory == nullptr) __gl.fifoMemory = AllocOrPanic(__gl.heap1, kFifoSize, "the GX FIFO");
  DCStoreRange(__gl.fifoMemory, kFifoSize);
  __gl.fifo = GXInit(__gl.fifoMemory, kFifoSize);
  if (__gl.xfbA == nullptr) __gl.xfbA = AllocOrPanic(__gl.heap2, kXfbSize, "the external frame buffers");
  if (__gl.xfbB == nullptr) __gl.xfbB = AllocOrPanic(__gl.heap2, kXfbSize, "the external frame buffers");
  __gl.xfbDrawn = __gl.xfbB;
  __gl.xfbDisplayed = __gl.xfbA;
  _glFrameBuffer_GammaInit();
  _glVI_Init();
}

void _glVI_Init() {
  VIInit();
  const u32 format = VIGetTvFormat();
  __gl.renderMode = (format == VI_PAL || format == VI_EURGB60) ? &sModePal : &sModeNtsc;
  VISetBlack(1);
  VIFlush();
  VIWaitForRetrace();
  updateDisplayMode();
  __gl.blackCountdown = 1;
  __gl.blackFramesLeft = kBlackFrames;
  VISetGamma(10);
  VIFlush();
  if (VIGetScanMode() == VI_PROGRESSIVE) {
    for (int i = 0; i < 100; ++i) {
      VIFlush();
      VIWaitForRetrace();
    }
  }
}

void updateDisplayMode() {
  GXRenderModeObj* mode = __gl.renderMode;
  VIConfigure(mode);
  GXSetDispCopySrc(0, 0, mode->fbWidth, mode->efbHeight);
  GXSetDispCopyDst(mode->fbWidth, mode->xfbHeight);
  GXSetDispCopyYScale(GXGetYScaleFactor(mode->efbHeight, mode->xfbHeight));
  GXSetCopyFilter(mode->aa, mode->sample_pattern, 1, mode->vfilter);
  if (mode->aa)
    GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
  else
    GXSetPixelFmt(__gl.pixelFormat, __gl.depthFormat);
  GXSetCopyClear(GXColor{0, 0, 0, 0}, 0xFFFFFF);
  glViewport(0, 0, mode->fbWidth, mode->efbHeight);
  __gl.efbPixelCount = static_cast<u32>(mode->fbWidth) * mode->efbHeight;
  VIFlush();
  VIWaitForRetrace();
  VIWaitForRetrace();
}

// Clears both external frame buffers with two black frames.
void _glFrameBuffer_Reset() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
  glDisable(GL_TEXTURE_2D);
  for (int i = 0; i < 2; ++i) {
    glBegin(GX_TRIANGLESTRIP);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glEnd();
    wiiglSwapBuffers(false);
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void wiiglSwapBuffers(bool drawn) {
  if (drawn) __gl.frameFlags |= GL_FRAME_DRAWN;
  if (__gl.blackCountdown) {
    if (__gl.blackFramesLeft == 0) {
      VISetBlack(0);
      VIFlush();
      __gl.blackCountdown = 0;
    } else {
      --__gl.blackFramesLeft;
    }
  }
  GXFlush();
  GXCopyDisp(__gl.xfbDrawn, 1);
  GXFlush();
  if (__gl.frameFlags & GL_FRAME_DRAWN) {
    // The finished frame goes on display; the next one is drawn into the other buffer.
    VISetNextFrameBuffer(__gl.xfbDrawn);
    VIFlush();
    __gl.xfbDisplayed = __gl.xfbDrawn;
    __gl.xfbDrawn = __gl.xfbDrawn != __gl.xfbA ? __gl.xfbA : __gl.xfbB;
  }
  __gl.frameFlags &= ~GL_FRAME_DRAWN;
  _glVertexArray_Reset();
  VIWaitForRetrace();
}
