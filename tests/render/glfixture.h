// A graphics layer started over the recording GX back end, for tests that
// check exactly what the layer sends to GX.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/snipheap.h"
#include "host/gx/backend.h"
#include "host/gx/recorder.h"
#include "host/ostime.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"

class GLLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    host::SetManualClock(true);  // retraces do not wait
    gx::SetBackend(&rec);
    wiiglInit();
    rec.Clear();
  }
  void TearDown() override {
    gx::SetBackend(nullptr);
    host::SetManualClock(false);
  }

  // A draw that flushes the pending state: one point.
  void DrawPoint() {
    glBegin(GX_POINTS);
    glVertex3f(0, 0, 0);
    glEnd();
  }

  gx::Recorder rec;
};
