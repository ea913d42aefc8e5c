// The texture cache in a frame of draws: each of N textures is asked for a
// few times a frame, as the draws that share it do, and the frame ends with
// the display copy. Items are lookups.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/gx/gx.h"
#include "host/gx/gxstate.h"
#include "host/gx/texcache.h"
#include "host/gx/video.h"
#include "host/os.h"

namespace {

constexpr u32 kSide = 64;
constexpr u32 kImageBytes = kSide * kSide * 4;  // RGBA8
constexpr int kLookupsPerTexture = 4;

void BM_TextureCacheFrame(benchmark::State& st) {
  host::SetHeadless(true);
  gx::VideoSettings settings;
  settings.renderThread = false;  // the cache's calls run here, in the context
  gx::Video_Configure(settings);
  GXInit(nullptr, 0);
  if (gx::Video_Renderer() == nullptr) {
    st.SkipWithError("no headless OpenGL context");
    return;
  }
  const int count = static_cast<int>(st.range(0));
  std::vector<u8> images(static_cast<size_t>(count) * kImageBytes);
  for (size_t i = 0; i < images.size(); ++i) images[i] = static_cast<u8>(i * 131 + i / kImageBytes);
  std::vector<GXTexObj> objects(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    GXInitTexObj(&objects[i], &images[static_cast<size_t>(i) * kImageBytes], kSide, kSide, GX_TF_RGBA8, GX_CLAMP,
                 GX_CLAMP, 0);
  const gx::GXState state{};
  gx::GLTextureStore store;
  gx::TextureCache cache(store);
  for (const GXTexObj& obj : objects) cache.Get(obj, state);  // decoded once, before the frames
  for (auto _ : st) {
    for (int k = 0; k < kLookupsPerTexture; ++k)
      for (const GXTexObj& obj : objects) benchmark::DoNotOptimize(cache.Get(obj, state));
    cache.NewFrame();
  }
  st.SetItemsProcessed(st.iterations() * count * kLookupsPerTexture);
}
BENCHMARK(BM_TextureCacheFrame)->Arg(16)->Arg(128)->Arg(1024);

}  // namespace
