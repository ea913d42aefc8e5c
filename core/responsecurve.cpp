#include "core/responsecurve.h"

#include <cmath>

namespace {

const float* Row(const float* table, int nValues, int key) { return table + key * (1 + nValues); }

void CopyValues(const float* row, int nValues, float* out) {
  for (int i = 0; i < nValues; ++i) out[i] = row[1 + i];
}

}  // namespace

void ResponseCurve_Eval(int nKeys, const float* table, int nValues, float x, float* out) {
  if (nValues <= 0) return;
  if (nKeys <= 0 || table == nullptr) {
    for (int i = 0; i < nValues; ++i) out[i] = 0.0f;
    return;
  }
  const float* first = Row(table, nValues, 0);
  const float* last = Row(table, nValues, nKeys - 1);
  // A NaN input reads as the curve's start, the input at rest.
  if (std::isnan(x) || x <= first[0]) return CopyValues(first, nValues, out);
  if (x >= last[0]) return CopyValues(last, nValues, out);

  // The last key's x is above x, so the search stops at a key; x[k-1] < x <= x[k]
  // then holds even in an unsorted table, and the span is never zero.
  int k = 1;
  while (Row(table, nValues, k)[0] < x) ++k;
  const float* lo = Row(table, nValues, k - 1);
  const float* hi = Row(table, nValues, k);
  const float t = (x - lo[0]) / (hi[0] - lo[0]);
  for (int i = 0; i < nValues; ++i) out[i] = (1.0f - t) * lo[1 + i] + t * hi[1 + i];
}
