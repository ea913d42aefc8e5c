// The GX calls' report to the back end's call log.
#pragma once

#include "host/gx/backend.h"

namespace gx::detail {

extern Backend* gBackend;
// False while drawing is skipped (SetDrawing): the back end gets no draws,
// copies or finishes, only the calls and the texture invalidations.
extern bool gDrawing;
// True while warming (SetWarming): primitives only have their programs made.
extern bool gWarming;

// Whether vertices are read into a batch and copies reach the back end.
inline bool Rasterises() { return gDrawing && !gWarming; }

inline bool Logging() { return gBackend != nullptr && gBackend->WantsCalls(); }

// Formats one call ("GXSetZMode(1, 3, 1)") for the log.
void LogCall(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The twelve floats of a 3-by-4 matrix (or the sixteen of a 4-by-4), row by
// row, for a log line.
struct MtxText {
  char text[16 * 16];
};
MtxText FormatMtx(const f32* m, int rows);

}  // namespace gx::detail

#define GX_LOG(...)                                               \
  do {                                                            \
    if (::gx::detail::Logging()) ::gx::detail::LogCall(__VA_ARGS__); \
  } while (0)
