// The frame pipeline: the frame queues, the hand-over of finished frames to
// the display through the breakpoint and retrace callbacks, skipped frames,
// and the black screen at start-up.
#include <vector>

#include "host/vi.h"
#include "render/gl/framebuffer.h"
#include "tests/render/glfixture.h"

namespace {

TEST(TripleBufferQueue, EntriesGoRoundFiveSlots) {
  TripleBufferQueue q;
  EXPECT_TRUE(q.Empty());
  std::vector<u16> slots;
  q.Add({nullptr, 0, nullptr});
  slots.push_back(q.tail);
  for (int i = 0; i < 6; ++i) {
    q.Add({nullptr, 0, nullptr});
    slots.push_back(q.tail);
    q.Remove();
  }
  EXPECT_EQ(slots, (std::vector<u16>{0, 1, 2, 3, 4, 0, 1}));
  EXPECT_TRUE(q.HoldsOne());
  q.Remove();
  EXPECT_TRUE(q.Empty());
  q.Remove();  // nothing to remove
  EXPECT_TRUE(q.Empty());
}

TEST(TripleBufferQueueDeathTest, ASixthEntryStopsTheProgram) {
  TripleBufferQueue q;
  for (int i = 0; i < 5; ++i) q.Add({nullptr, 0, nullptr});
  EXPECT_DEATH(q.Add({nullptr, 0, nullptr}), "queue overflow");
}

// What the display showed at each retrace.
class ShownFrames : public host::VideoOutput {
 public:
  struct Shown {
    const void* xfb;
    bool black;
  };
  void Show(const void* xfb, bool black) override { shown.push_back({xfb, black}); }
  bool SaveFrame(const void*, bool, const char*) override { return false; }
  std::vector<Shown> shown;
};

class FramePipelineTest : public GLLayerTest {
 protected:
  void SetUp() override {
    GLLayerTest::SetUp();
    host::SetVideoOutput(&display);
  }
  void TearDown() override {
    host::SetVideoOutput(nullptr);
    GLLayerTest::TearDown();
  }
  ShownFrames display;
};

TEST_F(FramePipelineTest, SixtyFramesAreShownInTurnOnceTheScreenIsOn) {
  // wiiglInit swapped twice to clear both external frame buffers.
  std::vector<void*> drawn;
  for (int swap = 3; swap <= 62; ++swap) {
    drawn.push_back(__gl.xfbDrawn);
    DrawPoint();
    wiiglSwapBuffers(false);
  }
  ASSERT_EQ(display.shown.size(), 60u);
  for (size_t i = 0; i < 60; ++i) {
    const int swap = static_cast<int>(i) + 3;
    // Black for the first 30 swaps; from the 31st on, each retrace shows the
    // frame its swap finished, the two buffers in turn.
    EXPECT_EQ(display.shown[i].black, swap <= 30) << "swap " << swap;
    EXPECT_EQ(display.shown[i].xfb, drawn[i]) << "swap " << swap;
    if (i > 0) {
      EXPECT_NE(drawn[i], drawn[i - 1]);
    }
  }
  EXPECT_EQ(DoneCnt, 0u);
  EXPECT_TRUE(g_vTripleBuffer_RenderQ.Empty());
  EXPECT_EQ(rec.Count("GXCopyDisp"), 60);
}

TEST_F(FramePipelineTest, AFrameSwappedWhileAnotherWaitsForTheDisplayIsSkipped) {
  // Retraces that do not reach the pipeline: the display does not move on.
  VISetPreRetraceCallback(nullptr);
  VISetPostRetraceCallback(nullptr);
  void* const first = __gl.xfbDrawn;
  DrawPoint();
  wiiglSwapBuffers(false);  // its buffer is not on display: finished at once
  void* const second = __gl.xfbDrawn;
  DrawPoint();
  wiiglSwapBuffers(false);  // its buffer is on display: the processor waits
  EXPECT_TRUE(g_vTripleBuffer_RenderQ.HoldsOne());
  rec.Clear();
  DrawPoint();
  wiiglSwapBuffers(false);
  EXPECT_EQ(rec.Count("GXCopyDisp"), 0);

  VISetPreRetraceCallback(TripleBuffer_VIPreCallback);
  VISetPostRetraceCallback(TripleBuffer_VIPostCallback);
  display.shown.clear();
  VIWaitForRetrace();  // shows the first frame and releases the second
  EXPECT_TRUE(g_vTripleBuffer_RenderQ.Empty());
  VIWaitForRetrace();
  ASSERT_EQ(display.shown.size(), 2u);
  EXPECT_EQ(display.shown[0].xfb, first);
  EXPECT_EQ(display.shown[1].xfb, second);
  EXPECT_EQ(DoneCnt, 0u);
}

TEST_F(FramePipelineTest, DrawnMeansSomethingWasDrawnOutsideTheLayer) {
  void* const xfb = __gl.xfbDrawn;
  wiiglSwapBuffers(true);
  EXPECT_EQ(display.shown.back().xfb, xfb);
  EXPECT_NE(__gl.xfbDrawn, xfb);
}

}  // namespace
