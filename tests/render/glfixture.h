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
#include "tests/render/layerleftovers.h"

class GLLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    host::SetManualClock(true);  // retraces do not wait
    gx::SetBackend(&rec);
    __gl.frameFlags = 0;  // as in a new process: no switch (texture generation, fog) left on by another test
    // The layer's start sends the ambient colour it holds rather than a fresh
    // one: a new process's is black, whatever a lit scene before set.
    for (u8& c : __gl.ambient) c = 0;
    wiiglInit();
    rec.Clear();
  }
  void TearDown() override {
    PutBackWhatTheLayerStartKeeps();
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
