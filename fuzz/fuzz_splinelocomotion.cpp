// Track locomotion over any instance record that the stream layer accepts:
// the first 12 bytes give a move input (x, z) and a frame time, the rest is
// the record. The locomotion is built on it and stepped with the input
// forward, backward and with none.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/splinelocomotion.h"
#include "core/snipheap.h"
#include "entity/streamedinstance.h"
#include "stream/rominstance.h"

namespace {

struct FuzzEntry final : StreamedInstance {
  ::RomInstance* record = nullptr;
  ::RomInstance* RomInstance() const override { return record; }
  int isReady() const override { return 1; }
  void AddReference() override {}
  void Delete(int) override {}
  u32 InstanceId() const override { return 1; }
};
FuzzEntry sEntry;

StreamedInstance* Source(u32, int, unsigned) { return &sEntry; }

f32 FloatAt(const uint8_t* data) {
  f32 v;
  std::memcpy(&v, data, sizeof v);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12 || size > 0x10000) return 0;
  Mem_InitCoreHeaps();
  const f32 moveX = FloatAt(data), moveZ = FloatAt(data + 4), dt = FloatAt(data + 8);
  data += 12;
  size -= 12;
  const u32 bytes = static_cast<u32>((size + 127) & ~size_t{127});
  auto* block = static_cast<u8*>(_Mem_AllocAlign(bytes > 0 ? bytes : 128, ALIGN_128));
  if (block == nullptr) return 0;
  std::memset(block, 0, bytes > 0 ? bytes : 128);
  if (size > 0) std::memcpy(block, data, size);
  auto* record = reinterpret_cast<RomInstance*>(block);
  if (RomInstance_FitsData(record, bytes)) {
    RomInstance_FindTracks(record);
    sEntry.record = record;
    StreamedInstance_SetSource(Source);
    PersonSimDesc desc{};
    PersonSimDesc_SetDefaults(&desc);
    PersonSim* person = new PersonSim();
    person->mpDesc = &desc;
    SplineLocoMotion* loco = new SplineLocoMotion(person, 1);
    const V_t inputs[3] = {{moveX, 0, moveZ}, {-moveX, 0, -moveZ}, {0, 0, 0}};
    // Frame times as the run loop gives them: from 0 up to its 0.1 s cap.
    const f32 step = std::isfinite(dt) ? std::fmin(std::fabs(dt), 0.1f) : 0.0f;
    for (const V_t& move : inputs) {
      person->mvMoveDir = move;
      for (int i = 0; i < 8; ++i) {
        loco->UpdateMotion(step);
        loco->CalcNewPosition(step);
        loco->IsInAir(0, 0);
        loco->IsHitGround();
      }
    }
    delete loco;
    delete person;
    StreamedInstance_SetSource(nullptr);
    sEntry.record = nullptr;
  }
  Mem_Free(block);
  return 0;
}
