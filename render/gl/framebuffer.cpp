// Frame buffers: the render mode, the external frame buffers (XFBs) that the
// video interface shows, and the pipeline that hands finished frames over.
//
// A frame is queued with the FIFO position of its display copy and a GX
// breakpoint is set there. When the processor reaches it, the breakpoint
// callback checks that the frame does not go into the XFB on display: if it
// does, the processor waits there until a retrace has moved the display to
// the other XFB. The retrace callbacks count finished frames (DoneCnt), move
// the display and release a waiting processor. A frame swapped while another
// still waits in the queue is skipped.
//
// On this host the GX and VI callbacks run on the main thread inside the GX
// and VI calls, so the queues need no interrupt masking, and the finished
// frames leave the done queue where the console wakes its frame thread, which
// has no other work. The host's display has no clock of its own: each swap
// ends by waiting for the retrace, which paces the game at the display's rate
// and shows the frame just finished.
#include "render/gl/framebuffer.h"

#include <cstring>

#include "core/snipheap.h"
#include "host/gx/gx.h"
#include "host/os.h"
#include "host/vi.h"
#include "render/gl/effectbuffer.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"

TripleBufferQueue g_vTripleBuffer_RenderQ;
TripleBufferQueue g_vTripleBuffer_DoneQ;
u32 DoneCnt = 0;

namespace {

constexpr u32 kFifoSize = 65536;
constexpr u32 kXfbSize = 734720;  // 640 x 574 at 2 bytes per pixel
// Swaps the screen stays black after start-up, less one.
constexpr u32 kBlackFrames = 30;
constexpr u32 kGammaOne = 10;  // VISetGamma's 1.0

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
GLFrameCopyFunc g_pFrameCopyCallback = nullptr;

// The breakpoint is set at a queued frame; the processor waits at it; a
// retrace has moved the display, so a waiting processor may go on.
u8 sBreakPtSet = 0;
u8 sBreakPtWaiting = 0;
u8 sBreakPtGo = 0;

void* AllocOrPanic(Heap* heap, u32 size, const char* what) {
  void* p = Heap_AllocAlign(heap, size, ALIGN_32);
  if (p == nullptr) OSPanic(__FILE__, __LINE__, "no memory for %s", what);
  return p;
}

void* OtherXfb(void* xfb) { return xfb != __gl.xfbA ? __gl.xfbA : __gl.xfbB; }

// The frame thread's work: it takes each finished frame off the done queue.
void TripleBuffer_Main() { g_vTripleBuffer_DoneQ.Remove(); }

// The head frame is finished: it moves to the done queue, and the breakpoint
// to the next queued frame (or off).
void ReleaseHead() {
  if (!g_vTripleBuffer_RenderQ.Empty()) {
    const TripleBufferQueue::Entry entry = g_vTripleBuffer_RenderQ.Head();
    g_vTripleBuffer_RenderQ.Remove();
    g_vTripleBuffer_DoneQ.Add(entry);
    TripleBuffer_Main();
  }
  if (!g_vTripleBuffer_RenderQ.Empty()) {
    GXEnableBreakPt(g_vTripleBuffer_RenderQ.Head().fifoPos);
  } else {
    GXDisableBreakPt();
    sBreakPtSet = 0;
  }
}

}  // namespace

void TripleBufferQueue::Add(const Entry& entry) {
  if (Empty()) {
    head = 0;
    tail = 0;
  } else {
    tail = static_cast<u16>((tail + 1) % kSize);
    if (tail == head) OSPanic("framebuffer", 90, "queue overflow");
  }
  entries[tail] = entry;
}

void TripleBufferQueue::Remove() {
  if (Empty()) return;
  if (head == tail)
    tail = kEmpty;
  else
    head = static_cast<u16>((head + 1) % kSize);
}

void TripleBuffer_BreakpointCallback() {
  ++DoneCnt;
  if (!g_vTripleBuffer_RenderQ.Empty() && g_vTripleBuffer_RenderQ.Head().xfb == __gl.xfbDisplayed) {
    sBreakPtWaiting = 1;
    return;
  }
  ReleaseHead();
}

void TripleBuffer_VIPreCallback(u32) {
  if (DoneCnt == 0) return;
  --DoneCnt;
  __gl.xfbDisplayed = OtherXfb(__gl.xfbDisplayed);
  VISetNextFrameBuffer(__gl.xfbDisplayed);
  VIFlush();
  sBreakPtGo = 1;
}

void TripleBuffer_VIPostCallback(u32) {
  if (!sBreakPtWaiting || !sBreakPtGo) return;
  ReleaseHead();
  sBreakPtWaiting = 0;
  sBreakPtGo = 0;
}

GXRenderModeObj* wiiglGetRenderModePtr() { return __gl.renderMode; }

void glRegisterFrameCopyFuncEXT(GLFrameCopyFunc callback) { g_pFrameCopyCallback = callback; }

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
  GXSetDispCopyGamma(GX_GM_1_0);
  _glVI_Init();
  g_vTripleBuffer_RenderQ = TripleBufferQueue{};
  g_vTripleBuffer_DoneQ = TripleBufferQueue{};
  DoneCnt = 0;
  sBreakPtSet = sBreakPtWaiting = sBreakPtGo = 0;
  VISetPreRetraceCallback(TripleBuffer_VIPreCallback);
  VISetPostRetraceCallback(TripleBuffer_VIPostCallback);
  GXSetBreakPtCallback(TripleBuffer_BreakpointCallback);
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
  VISetGamma(kGammaOne);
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
  if (drawn)
    __gl.frameFlags |= GL_FRAME_DRAWN;
  else
    glFrameBufferEffect_MotionBlur();

  // The screen stays black for the first 31 swaps after start-up.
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

  // A frame still waits for the display: this one is skipped.
  if (!g_vTripleBuffer_RenderQ.HoldsOne()) {
    if (__gl.frameFlags & GL_FRAME_DRAWN) {
      void* writePos = nullptr;
      GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &writePos);
      g_vTripleBuffer_RenderQ.Add(TripleBufferQueue::Entry{writePos, 0, __gl.xfbDrawn});
      if (!sBreakPtSet) {
        sBreakPtSet = 1;
        GXEnableBreakPt(writePos);
      }
    }
    GXCopyDisp(__gl.xfbDrawn, 1);
    GXFlush();
    if (__gl.frameFlags & GL_FRAME_DRAWN) {
      __gl.xfbDrawn = OtherXfb(__gl.xfbDrawn);
    } else {
      GXDisableBreakPt();
      sBreakPtSet = 0;
      sBreakPtWaiting = 0;
    }
  }
  __gl.frameFlags &= ~GL_FRAME_DRAWN;
  _glVertexArray_Reset();
  VIWaitForRetrace();
}
