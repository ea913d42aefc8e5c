// Closes the video output after the last case, while the OpenGL libraries
// are all still there. Left to the process's end, the render thread could be
// woken by an exit handler and go on with the uploads and draws handed to it
// last after the driver had started tearing itself down (a crash after every
// case had passed).
#include <gtest/gtest.h>

#include "host/gx/video.h"

namespace {

class VideoClosedAtEnd : public testing::Environment {
 public:
  void TearDown() override { gx::Video_Close(); }
};

[[maybe_unused]] testing::Environment* const kVideoClosedAtEnd =
    testing::AddGlobalTestEnvironment(new VideoClosedAtEnd);

}  // namespace
