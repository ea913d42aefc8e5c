// The console's video interface: the video mode, the blanking of the picture,
// the external frame buffer on display and the display's retrace.
//
// Settings take effect at the first retrace after VIFlush. At each retrace the
// frame buffer on display goes to the video output that the video layer
// registered (a window, or nothing when headless), the retrace callbacks run
// on the calling thread, and the wait keeps a 60 Hz beat of the monotonic
// clock, returning at once while the tick counter runs on the manual clock.
#pragma once

#include <vector>

#include "host/types.h"

struct GXRenderModeObj;

// TV formats and scan modes.
constexpr u32 VI_NTSC = 0;
constexpr u32 VI_PAL = 1;
constexpr u32 VI_MPAL = 2;
constexpr u32 VI_EURGB60 = 5;
constexpr u32 VI_INTERLACE = 0;
constexpr u32 VI_NON_INTERLACE = 1;
constexpr u32 VI_PROGRESSIVE = 2;

void VIInit();
void VIConfigure(const GXRenderModeObj* mode);
// NTSC unless host::SetTvFormat chose another.
u32 VIGetTvFormat();
u32 VIGetScanMode();
void VISetGamma(u32 gamma);
// Blanks the picture (1) or shows it again (0) from the next flush on.
void VISetBlack(int black);
void VISetNextFrameBuffer(void* xfb);
void* VIGetCurrentFrameBuffer();
// Hands the settings made since the last flush to the video output.
void VIFlush();
// Waits for the next vertical retrace of the display.
void VIWaitForRetrace();
u32 VIGetRetraceCount();

using VIRetraceCallback = void (*)(u32 retraceCount);
VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback callback);
VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback callback);

namespace host {

// What shows the frame buffers; the video layer registers one when it opens.
class VideoOutput {
 public:
  virtual ~VideoOutput() = default;
  // The display's picture for this retrace: the frame buffer at xfb, or black.
  virtual void Show(const void* xfb, bool black) = 0;
  // Writes that picture to a PNG file; false when it cannot be written.
  virtual bool SaveFrame(const void* xfb, bool black, const char* path) = 0;
  // That picture as RGBA rows, top first; false when there is none to read.
  virtual bool ReadFrame(const void* xfb, bool black, std::vector<u8>* rgba, u32* width, u32* height) {
    (void)xfb, (void)black, (void)rgba, (void)width, (void)height;
    return false;
  }
};

void SetVideoOutput(VideoOutput* output);

// Writes the picture on display as PNG; false (with a message) without a video
// output or when the file cannot be written.
bool SaveShownFrame(const char* path);
// The picture on display as RGBA rows, top first; false without a video
// output that reads its pictures.
bool ReadShownFrame(std::vector<u8>* rgba, u32* width, u32* height);

// The console setting VIGetTvFormat reports (tests choose PAL and EURGB60).
void SetTvFormat(u32 format);

}  // namespace host
