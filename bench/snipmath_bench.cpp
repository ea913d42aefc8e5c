// Turning a batch of points by a quaternion pose, as animation and streaming
// do per object: build the matrix once with Mtx_QV, then transform the points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/snipmath.h"

namespace {

std::vector<V_t> MakePoints(int count) {
  std::vector<V_t> points(count);
  for (int i = 0; i < count; ++i) points[i] = V_t{0.5f * i, 1.0f - 0.25f * i, 3.0f + 0.125f * i};
  return points;
}

void BM_MtxQVAndMulVBatch(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<V_t> points = MakePoints(count);
  std::vector<V_t> out(count);
  const f32 s = std::sin(0.35f);
  Q_t q{0.48f * s, 0.6f * s, 0.64f * s, std::cos(0.35f)};
  const V_t position{10, -2, 7};
  for (auto _ : state) {
    Mtx_t m;
    Mtx_QV(&m, &q, &position);
    for (int i = 0; i < count; ++i) Mtx_MulV(&m, &points[i], &out[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MtxQVAndMulVBatch)->Arg(1)->Arg(16)->Arg(256);

void BM_MtxQ(benchmark::State& state) {
  Q_t q{0.1f, 0.2f, 0.3f, 0.927362f};
  for (auto _ : state) {
    benchmark::DoNotOptimize(q);  // the compiler must assume q changed
    Mtx_t m;
    Mtx_Q(&m, &q);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_MtxQ);

}  // namespace
