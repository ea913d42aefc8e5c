// Instance records as a city's instance stream file delivers them, over any
// bytes: the check a streamed record must pass, then, for one that passes,
// the track addresses and every accessor of its entry stream, each entry's
// data read whole, its light (when it holds a whole one) switched into the
// light manager beside a receiver, moved and switched out again, and an
// object animation controller playing its tracks.
#include <cstdint>
#include <cstring>

#include "character/animctrl2.h"
#include "core/snipheap.h"
#include "render/light.h"
#include "render/lightmgr.h"
#include "render/lightstate.h"
#include "stream/rominstance.h"

namespace {

volatile u32 sink;

void ReadWords(const be_u32* data, u32 words) {
  for (u32 i = 0; data != nullptr && i < words; ++i) sink = sink + data[i].get();
}

// The light manager with one receiver at the origin, for this light alone.
void SwitchLight(Light* light) {
  if (LightMgr::Create() == nullptr) return;
  const V_t origin{0.0f, 0.0f, 0.0f};
  LightState* receiver = LightMgr::NewLightState(0, &origin, 5.0f, nullptr);
  LightMgr::AddLight(light);
  LightMgr::Update(1.0f / 60.0f);
  const V_t moved{light->position[0].get() * 0.5f, 1.0f, -light->position[2].get()};
  LightMgr::UpdateLight(light, &moved);
  LightMgr::Update(1.0f / 60.0f);
  if (receiver != nullptr) {
    receiver->Update(&moved, 1.0f / 60.0f);
    sink = sink + static_cast<u32>(receiver->mnStatic + receiver->mnApplied);
  }
  LightMgr::RemoveLight(light);
  LightMgr::Update(1.0f / 60.0f);
  LightMgr::DeleteLightState(receiver);
  LightMgr::Destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  Mem_InitCoreHeaps();
  // In the arena and rounded up as a stream file's element is read.
  const u32 bytes = static_cast<u32>((size + 127) & ~size_t{127});
  auto* block = static_cast<u8*>(_Mem_AllocAlign(bytes > 0 ? bytes : 128, ALIGN_128));
  if (block == nullptr) return 0;
  std::memset(block, 0, bytes > 0 ? bytes : 128);
  if (size > 0) std::memcpy(block, data, size);
  auto* record = reinterpret_cast<RomInstance*>(block);
  if (RomInstance_FitsData(record, bytes)) {
    RomInstance_FindTracks(record);
    for (u32 type = 0; type < 32; ++type) {
      u32 dataBytes = 0;
      ReadWords(RomInstance_FindStreamEntry(record, type, &dataBytes), dataBytes / 4);
    }
    sink = sink + RomInstance_MeshName(record) + RomInstance_IcsName(record);
    ReadWords(RomInstance_Light(record), 1);
    if (Light* light = Light_OfInstance(record)) SwitchLight(light);
    ReadWords(RomInstance_Camera(record), 1);
    ReadWords(RomInstance_CellInfo(record), 1);
    u32 componentBytes = 0;
    ReadWords(reinterpret_cast<const be_u32*>(RomInstance_Components(record, &componentBytes)), componentBytes / 4);
    if (const be_u32* children = RomInstance_Children(record)) ReadWords(children, 1 + children[0].get());
    AnimStateRom state;
    AnimStateRom_InitRomInstance(record, &state);
    auto* controller = new AnimCtrl2(&state, nullptr, nullptr);
    controller->Play(2);
    for (int i = 0; i < 8; ++i) controller->Update(0.3f);
    controller->SetAnimSpeed(-1.5f);
    for (int i = 0; i < 4; ++i) controller->Update(0.3f);
    controller->Set(0.5f);
    controller->Update(0.0f);
    sink = sink + static_cast<u32>(controller->GetNoteFlags()) + (controller->GetMatrix().m[3][1] > 0.0f ? 1u : 0u);
    controller->Stop();
    delete controller;
  }
  Mem_Free(block);
  return 0;
}
