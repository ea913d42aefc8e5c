// The path of an instance record (its type-24 track) as ledges, paths and
// spline paths read it: the first 16 bytes give a point and a radius, the
// rest is the record. A track the check accepts is then measured as the
// objects measure it: its box, the sphere's hit, the nearest point over the
// whole track and in a window round a cursor, points and directions at its
// ends and middle.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "character/animtrack.h"
#include "character/pathmgr.h"
#include "character/pathtrack.h"
#include "core/snipheap.h"
#include "stream/rominstance.h"

namespace {

f32 FloatAt(const uint8_t* data) {
  f32 v;
  std::memcpy(&v, data, sizeof v);
  return v;
}

void Measure(const AnimTrack* track, const V_t& point, f32 radius) {
  (void)PathTrack_Bounds(track, 2.0f);
  const Sphere sphere{point, radius};
  f32 time = 0, distance = 0, t0 = 0, t1 = 0;
  (void)AnimTrack_HitSphere(track, &sphere, &time, &distance, &t0, &t1);
  (void)AnimTrack_FindClosest(track, &point, nullptr, 0, &time, &distance);
  u16 cursor = static_cast<u16>(track->numKeys.get() / 2u);
  (void)AnimTrack_FindClosest(track, &point, &cursor, 2, &time, &distance);
  const f32 start = PathTrack_Start(track), stop = PathTrack_Stop(track);
  for (f32 t : {start, 0.5f * (start + stop), stop, time}) {
    u16 key = cursor;
    (void)PathTrack_Point(track, t, &key);
    key = 0;
    (void)PathTrack_Derivative(track, t, &key);
    (void)PathTrack_RangeCheck(track, t);
  }
  const Mtx_t identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  u16 key = 0;
  V_t direction{};
  PathMgr::Calc(track, &identity, time, &key, &direction);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16 || size > 0x10000) return 0;
  Mem_InitCoreHeaps();
  const V_t point{FloatAt(data), FloatAt(data + 4), FloatAt(data + 8)};
  const f32 radius = FloatAt(data + 12);
  data += 16;
  size -= 16;
  const u32 bytes = static_cast<u32>((size + 127) & ~size_t{127});
  auto* block = static_cast<u8*>(_Mem_AllocAlign(bytes > 0 ? bytes : 128, ALIGN_128));
  if (block == nullptr) return 0;
  std::memset(block, 0, bytes > 0 ? bytes : 128);
  if (size > 0) std::memcpy(block, data, size);
  auto* record = reinterpret_cast<RomInstance*>(block);
  if (RomInstance_FitsData(record, bytes)) {
    RomInstance_FindTracks(record);
    // Ledges and paths need ten-word keys; spline paths four.
    for (u32 words : {10u, 4u}) {
      if (const AnimTrack* track = PathTrack_OfRecord(record, words, "fuzz")) Measure(track, point, radius);
    }
  }
  Mem_Free(block);
  return 0;
}
