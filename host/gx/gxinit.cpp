// Start-up, synchronisation, the data cache and the back end selection.
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "host/gx/breakpoint.h"
#include "host/gx/calllog.h"
#include "host/gx/gx.h"
#include "host/gx/video.h"

namespace gx {

namespace detail {

Backend* gBackend = nullptr;
bool gDrawing = true;
bool gWarming = false;

// Formats one call as text and hands it to the back end. gBackend is used without a test, so it
// must be set before this runs. Text longer than 511 characters is cut off by vsnprintf, not
// written past the buffer.
void LogCall(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  gBackend->OnCall(line);
}

MtxText FormatMtx(const f32* m, int rows) {
  MtxText out{};
  int used = 0;
  // snprintf returns the length the text would have needed, so used can pass the buffer's size
  // once the text is cut. The second test then ends the loop before sizeof out.text - used could
  // wrap round to a huge unsigned size.
  for (int i = 0; i < rows * 4 && used < static_cast<int>(sizeof out.text); ++i)
    used += std::snprintf(out.text + used, sizeof out.text - used, i == 0 ? "%g" : " %g", m[i]);
  return out;
}

}  // namespace detail

namespace {

GXState sState;
GXFifoObj sFifo;

struct BreakPoint {
  GXBreakPtCallback callback = nullptr;
  void* at = nullptr;
  bool armed = false;
};
BreakPoint sBreakPoint;

// Goes through GXGetFifoPtrs so that the break point is compared with the same wrapped address a
// caller gets from that call.
void* WritePosition() {
  void* write = nullptr;
  GXGetFifoPtrs(&sFifo, nullptr, &write);
  return write;
}

}  // namespace

// Called by the frame buffer copies before they copy. It fires only when the write position equals
// the armed address exactly; a GXFlush between arming and copying moves the position on, and the
// break point stays armed.
void detail::ReachBreakPoint() {
  if (!sBreakPoint.armed || sBreakPoint.callback == nullptr || sBreakPoint.at != WritePosition()) return;
  // Fired once; the callback may set it again.
  sBreakPoint.armed = false;
  sBreakPoint.callback();
}

GXState& State() { return sState; }

void SetBackend(Backend* backend) { detail::gBackend = backend; }
Backend* GetBackend() { return detail::gBackend; }
void SetDrawing(bool on) { detail::gDrawing = on; }
bool IsDrawing() { return detail::gDrawing; }
void SetWarming(bool on) { detail::gWarming = on; }
bool IsWarming() { return detail::gWarming; }
void LevelLoaded() {
  if (detail::gBackend != nullptr) detail::gBackend->LevelLoaded(detail::gDrawing);
}

}  // namespace gx

using gx::detail::gBackend;

GXFifoObj* GXInit(void* base, u32 size) {
  // The registers, palettes, FIFO and break point start afresh, but the back end and the drawing
  // and warming flags outlive the reset.
  gx::State() = gx::GXState{};
  gx::sFifo = GXFifoObj{base, size, 0};
  gx::sBreakPoint = gx::BreakPoint{};
  // A run without a back end chosen by a test gets the video output.
  if (gBackend == nullptr) gx::Video_Open();
  GX_LOG("GXInit(%u)", size);
  return &gx::sFifo;
}

GXFifoObj* GXGetCPUFifo() { return &gx::sFifo; }

// Both pointers get the same address, and either may be null when not wanted. With size 32 and
// writePos 35 the address is base + 3; a size of 0 gives base and avoids a modulo by zero.
void GXGetFifoPtrs(GXFifoObj* fifo, void** readPtr, void** writePtr) {
  // The host keeps no command stream: the positions only count the calls.
  auto* at = static_cast<u8*>(fifo->base) + (fifo->size ? fifo->writePos % fifo->size : 0);
  if (readPtr != nullptr) *readPtr = at;
  if (writePtr != nullptr) *writePtr = at;
}

// Leaves the armed flag and the address alone; the old callback is returned so that the caller can
// put it back.
GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback callback) {
  const GXBreakPtCallback old = gx::sBreakPoint.callback;
  gx::sBreakPoint.callback = callback;
  return old;
}

void GXEnableBreakPt(void* breakPt) {
  gx::sBreakPoint.at = breakPt;
  gx::sBreakPoint.armed = true;
  // Logged as the offset into the FIFO, the same in every run.
  GX_LOG("GXEnableBreakPt(%lu)", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(breakPt) -
                                                          reinterpret_cast<uintptr_t>(gx::sFifo.base)));
}

void GXDisableBreakPt() {
  gx::sBreakPoint.armed = false;
  GX_LOG("GXDisableBreakPt()");
}

void GXFlush() {
  // Moves the position by one byte, which gives the stretches between flushes different addresses
  // for break points until the count wraps.
  ++gx::sFifo.writePos;
  GX_LOG("GXFlush()");
}

void GXDrawDone() {
  GX_LOG("GXDrawDone()");
  // With drawing off there is no wait on the back end, though the call is still logged.
  if (gBackend != nullptr && gx::detail::gDrawing) gBackend->Finish();
}

void GXPixModeSync() { GX_LOG("GXPixModeSync()"); }
void GXInvalidateVtxCache() { GX_LOG("GXInvalidateVtxCache()"); }

void GXInvalidateTexAll() {
  GX_LOG("GXInvalidateTexAll()");
  if (gBackend != nullptr) gBackend->InvalidateTextures(nullptr, 0);
}

void GXSetMisc(u32 token, u32 value) { GX_LOG("GXSetMisc(%u, %u)", token, value); }

// The back end hears of the written range even with drawing off, so that textures it holds from
// that memory don't go stale.
void DCFlushRange(const void* start, u32 size) {
  if (gBackend != nullptr) gBackend->InvalidateTextures(start, size);
}
void DCStoreRange(const void* start, u32 size) {
  if (gBackend != nullptr) gBackend->InvalidateTextures(start, size);
}
void DCStoreRangeNoSync(const void* start, u32 size) {
  if (gBackend != nullptr) gBackend->InvalidateTextures(start, size);
}
void DCInvalidateRange(const void*, u32) {}
void PPCSync() {}
