/*
 * Models the display as three copies of the settings: the setters change the first, VIFlush copies
 * it to the second, and a retrace copies that to the third, which is the one shown, saved and read
 * back. VIWaitForRetrace drives everything, so nothing reaches the output unless the program keeps
 * calling it.
 */
#include "host/vi.h"

#include <chrono>
#include <thread>

#include "host/os.h"
#include "host/ostime.h"

namespace {

// The display's retrace rate: 60 Hz, as the game's video mode has it.
constexpr auto kRetracePeriod = std::chrono::nanoseconds(1000000000 / 60);

// Settings as made, as flushed, and as on display.
struct Settings {
  bool black = false;
  void* xfb = nullptr;
};

Settings sMade, sFlushed, sShown;
u32 sRetraceCount = 0;
u32 sTvFormat = VI_NTSC;
VIRetraceCallback sPreRetrace = nullptr;
VIRetraceCallback sPostRetrace = nullptr;
host::VideoOutput* sOutput = nullptr;

void KeepPace() {
  // A run on the manual clock has no real display to keep pace with.
  if (host::IsManualClock()) return;
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point epoch = Clock::now();
  const auto since = Clock::now() - epoch;
  // Sleeps to the next multiple of the period since the first call, so errors do not add up. At 40
  // ms, two periods have passed and the wait ends at about 50 ms; a late caller drops beats
  // instead of rushing to catch up.
  const auto next = (since / kRetracePeriod + 1) * kRetracePeriod;
  std::this_thread::sleep_until(epoch + next);
}

}  // namespace

void VIInit() {
  // Callbacks, video output and TV format survive a new init.
  sMade = sFlushed = sShown = Settings{};
  sRetraceCount = 0;
}

void VIConfigure(const GXRenderModeObj*) {}
u32 VIGetTvFormat() { return sTvFormat; }
u32 VIGetScanMode() { return VI_INTERLACE; }
void VISetGamma(u32) {}
void VISetBlack(int black) { sMade.black = black != 0; }
void VISetNextFrameBuffer(void* xfb) { sMade.xfb = xfb; }
void* VIGetCurrentFrameBuffer() { return sShown.xfb; }
void VIFlush() { sFlushed = sMade; }

void VIWaitForRetrace() {
  KeepPace();
  // Runs before the flushed settings are taken over, so a flush made in this callback still counts
  // for this retrace. It gets the old count, the post callback the new one.
  if (sPreRetrace != nullptr) sPreRetrace(sRetraceCount);
  sShown = sFlushed;
  ++sRetraceCount;
  if (sOutput != nullptr) sOutput->Show(sShown.xfb, sShown.black);
  if (sPostRetrace != nullptr) sPostRetrace(sRetraceCount);
}

u32 VIGetRetraceCount() { return sRetraceCount; }

VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback callback) {
  VIRetraceCallback old = sPreRetrace;
  sPreRetrace = callback;
  // Handing back the previous callback lets the caller restore it later.
  return old;
}

VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback callback) {
  VIRetraceCallback old = sPostRetrace;
  sPostRetrace = callback;
  return old;
}

namespace host {

void SetVideoOutput(VideoOutput* output) { sOutput = output; }

bool SaveShownFrame(const char* path) {
  if (sOutput == nullptr) {
    OSReport("video: no picture to save to %s\n", path);
    return false;
  }
  if (!sOutput->SaveFrame(sShown.xfb, sShown.black, path)) {
    OSReport("video: cannot write %s\n", path);
    return false;
  }
  return true;
}

bool ReadShownFrame(std::vector<u8>* rgba, u32* width, u32* height) {
  return sOutput != nullptr && sOutput->ReadFrame(sShown.xfb, sShown.black, rgba, width, height);
}

void SetTvFormat(u32 format) { sTvFormat = format; }

}  // namespace host
