// Stops the render thread after the last case, while the OpenGL libraries are
// all still there. Left to the process's end, the thread could be woken by an
// exit handler and go on with the uploads and draws handed to it last after
// the driver had started tearing itself down (a crash after every case had
// passed).
#include <gtest/gtest.h>

#include "host/gx/video.h"

namespace {

class RenderThreadStoppedAtEnd : public testing::Environment {
 public:
  void TearDown() override { gx::Video_StopRenderThread(); }
};

[[maybe_unused]] testing::Environment* const kRenderThreadStoppedAtEnd =
    testing::AddGlobalTestEnvironment(new RenderThreadStoppedAtEnd);

}  // namespace
