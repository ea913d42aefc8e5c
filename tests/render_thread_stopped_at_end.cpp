// Every test program: stops the video layer's render thread after the last
// case, while the OpenGL libraries are all still there. Left to the process's
// end, the thread could still be drawing or uploading what it was handed last
// while the exit handlers tore the driver and its compiler down (a crash after
// every case had passed).
//
// Programs that never link the video layer have no render thread: the
// reference is weak, so they link without it and the stop is passed over.
// (This file is compiled on its own, outside any unity batch, so that no
// other declaration of the function meets this one.)
#include <gtest/gtest.h>

namespace gx {
__attribute__((weak)) void Video_StopRenderThread();
}  // namespace gx

namespace {

class RenderThreadStoppedAtEnd : public testing::Environment {
 public:
  void TearDown() override {
    if (gx::Video_StopRenderThread != nullptr) gx::Video_StopRenderThread();
  }
};

[[maybe_unused]] testing::Environment* const kRenderThreadStoppedAtEnd =
    testing::AddGlobalTestEnvironment(new RenderThreadStoppedAtEnd);

}  // namespace
