// layer_vs_gl [FRAMES]
//
// The processor's cost of drawing a scene of 200 textured, lit meshes
// (200,000 triangles) through the engine's drawing path (Scene_Render,
// Mesh3d_Render, the OpenGL-like layer, GX over OpenGL) against a minimal
// OpenGL loop drawing the same triangles, in one run on one OpenGL context
// (headless: Mesa's software rasteriser). Each frame is timed twice: the
// main thread's processor time to hand the frame over (what the drawing path
// costs the game's thread), and the wall time until the frame is finished.
// Prints the mean of each and the ratios layer / direct.
//
// Goal: the layer's processor time at most twice the direct loop's.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/layer_vs_gl/benchscene.h"
#include "bench/layer_vs_gl/directgl.h"
#include "bench/layer_vs_gl/layerside.h"

namespace {

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Timing {
  double cpu = 0.0;   // processor time of this thread to hand the frames over
  double wall = 0.0;  // wall time until they were finished
};

template <class Draw>
Timing Measure(Draw draw, int frames) {
  Timing t;
  for (int f = 0; f < frames; ++f) {
    const double cpu0 = ThreadSeconds(), wall0 = WallSeconds();
    draw();
    t.cpu += ThreadSeconds() - cpu0;
    DirectGl_Finish();
    t.wall += WallSeconds() - wall0;
  }
  t.cpu /= frames;
  t.wall /= frames;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  if (!LayerSide_Start()) {
    std::fprintf(stderr, "layer_vs_gl: no OpenGL context\n");
    return 1;
  }
  const BenchScene scene = BenchScene_Make();
  LayerSide_Load(scene);
  DirectGl_Load(scene);
  // Warm up: programs compiled, textures decoded, caches filled.
  Measure(LayerSide_DrawFrame, 5);
  Measure(DirectGl_DrawFrame, 5);
  // Alternating rounds; the best round of each side counts.
  Timing layer{1e9, 1e9}, direct{1e9, 1e9};
  for (int round = 0; round < 3; ++round) {
    const Timing l = Measure(LayerSide_DrawFrame, frames);
    const Timing d = Measure(DirectGl_DrawFrame, frames);
    layer = Timing{std::min(layer.cpu, l.cpu), std::min(layer.wall, l.wall)};
    direct = Timing{std::min(direct.cpu, d.cpu), std::min(direct.wall, d.wall)};
  }
  std::printf("scene: %d meshes, %u triangles a frame, %d frames a round, best of 3 rounds\n", BenchScene::kMeshes,
              BenchScene_Triangles(scene), frames);
  std::printf("%-28s %12s %12s\n", "", "cpu ms", "frame ms");
  std::printf("%-28s %12.3f %12.3f\n", "layer (Mesh3d_Render, GX)", 1e3 * layer.cpu, 1e3 * layer.wall);
  std::printf("%-28s %12.3f %12.3f\n", "direct OpenGL loop", 1e3 * direct.cpu, 1e3 * direct.wall);
  std::printf("%-28s %12.2f %12.2f   (goal: cpu ratio at most 2)\n", "ratio layer / direct", layer.cpu / direct.cpu,
              layer.wall / direct.wall);
  return 0;
}
