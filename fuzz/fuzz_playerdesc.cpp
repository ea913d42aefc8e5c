// The player's descriptors over any file, as text and as binary: the
// "player" and "playerinput" types registered with the player's fix-up, every
// record found read whole the way the player reads it (its two lists through
// their clamped counts), then the manager torn down.
#include <cstdint>

#include "core/descmgr.h"
#include "fuzz/descinput.h"
#include "core/snipheap.h"
#include "player/playerdesc.h"
#include "player/playerinput.h"

namespace {

volatile f32 sink;

void ReadPlayer(const PlayerDesc* d) {
  sink = sink + d->turnspeed + d->anglethreshold + d->acc + d->dec + d->basetime + d->variance + d->Radius;
  sink = sink + d->color[0] + d->color[1] + d->color[2] + static_cast<f32>(d->persondesc.get() & 0xFF);
  sink = sink + static_cast<f32>(d->trail.get() & 0xFF);
  const int points = PlayerDesc_AimCurveCount(*d);
  for (int i = 0; i < points; ++i) sink = sink + d->aimcurve[i].input + d->aimcurve[i].response;
  const int attacks = PlayerDesc_StartAttackCount(*d);
  for (int i = 0; i < attacks; ++i) sink = sink + static_cast<f32>(d->startattacks[i].get() & 0xFF);
}

void ReadInput(const PlayerInputDesc* d) { sink = sink + d->wiimote_min_accel + d->nunchuk_min_accel + d->scale_factor; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  DescMgr::Create(DescMgr::kGameHeapSize);
  PlayerDesc_Register();
  PlayerInputDesc_Register();
  LoadDescriptorInput(data, size);
  void* records[DescMgr::kMaxRecords];
  int n = DescMgr::FindAllByType(static_cast<int>(kPlayerDescTypeId), records, DescMgr::kMaxRecords);
  for (int i = 0; i < n; ++i) ReadPlayer(static_cast<const PlayerDesc*>(records[i]));
  n = DescMgr::FindAllByType(static_cast<int>(kPlayerInputDescTypeId), records, DescMgr::kMaxRecords);
  for (int i = 0; i < n; ++i) ReadInput(static_cast<const PlayerInputDesc*>(records[i]));
  DescMgr::Flush(1);
  DescMgr::Destroy();
  return 0;
}
