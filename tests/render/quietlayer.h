// The drawing layer started over a back end that draws nothing: for tests and
// fuzz targets whose records register textures or draw through the layer
// without looking at pictures.
#pragma once

#include "host/gx/backend.h"
#include "host/ostime.h"
#include "render/wiigl.h"

inline void StartQuietDrawingLayer() {
  static gx::Backend nothing;
  gx::SetBackend(&nothing);
  const bool manual = host::IsManualClock();
  host::SetManualClock(true);  // the start-up's retraces do not wait
  wiiglInit();
  host::SetManualClock(manual);
}

// Puts back the back end a new process draws with (a case after this one may
// look at pictures): every fixture that starts the quiet layer calls it as it
// ends.
inline void StopQuietDrawingLayer() { gx::SetBackend(nullptr); }
