// The drawing layer started once over a back end that draws nothing: for
// tests and fuzz targets whose records register textures or draw through the
// layer without looking at pictures.
#pragma once

#include "host/gx/backend.h"
#include "host/ostime.h"
#include "render/wiigl.h"

inline void StartQuietDrawingLayer() {
  static gx::Backend nothing;
  static bool started = false;
  if (started) return;
  started = true;
  gx::SetBackend(&nothing);
  const bool manual = host::IsManualClock();
  host::SetManualClock(true);  // the start-up's retraces do not wait
  wiiglInit();
  host::SetManualClock(manual);
}
