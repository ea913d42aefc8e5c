// The player manager's and the cameras' data over any bytes. First byte even:
// the bytes are a descriptor file, as text and as binary, with the
// "playermgr" type and the six camera types registered; every record found is
// read whole and the cameras are made from what was loaded and updated. Odd:
// the rest is a camera rail's spline track as an instance record carries it
// (a length from the disc's entry): the rail takes it or refuses it, and the
// nearest-point, fraction and glide queries run for points taken from the
// bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/crc32.h"
#include "core/descmgr.h"
#include "fuzz/descinput.h"
#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "player/cameradescs.h"
#include "player/camerafixed.h"
#include "player/camerarail.h"
#include "player/playermgr.h"
#include "player/railcameracomponent.h"

namespace {

volatile f32 sink;

const char kArchetypes[] =
    "<archetypes><archetype name=\"rail\"><component name=\"rail\" type=\"railcamera\">"
    "<float name=\"movespeed\" value=\"4800\"/></component></archetype></archetypes>";

Mtx_t Turned() {
  Mtx_t m{};
  m.m[0][2] = -1.0f;
  m.m[1][1] = 1.0f;
  m.m[2][0] = 1.0f;
  m.m[3][0] = 100.0f;
  m.m[3][2] = 50.0f;
  m.m[3][3] = 1.0f;
  return m;
}

void Descriptors(const uint8_t* data, size_t size) {
  DescMgr::Create(DescMgr::kGameHeapSize);
  PlayerMgrDesc_Register();
  CameraDescs_Register();
  LoadDescriptorInput(data, size);
  void* records[DescMgr::kMaxRecords];
  const int n = DescMgr::FindAllByType(static_cast<int>(PlayerMgr::kNameId), records, DescMgr::kMaxRecords);
  for (int i = 0; i < n; ++i) {
    const auto* d = static_cast<const PlayerMgrDesc*>(records[i]);
    sink = sink + d->p1color[0] + d->p2color[2] + d->createplayerdis + static_cast<f32>(d->lifecount.get());
  }
  // The cameras read their named records (or the defaults).
  CameraRail rail(Turned());
  CameraFixed fixed(Turned());
  rail.DoAction(1);
  for (int i = 0; i < 4; ++i) {
    rail.Update(nullptr, 1.0f / 60);
    fixed.Update(nullptr, 1.0f / 60);
  }
  sink = sink + rail.GetCamera()->cam.eye.y + fixed.GetCamera()->cam.look.z;
  DescMgr::Flush(1);
  DescMgr::Destroy();
}

void Rail(const uint8_t* data, size_t size) {
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  ArchetypeMgr::ParseFile(kArchetypes, static_cast<int>(sizeof kArchetypes - 1), "archetyp.at");
  const Mtx_t m = Turned();
  const u32 id = Halvoran::Crc32("fuzz_rail").Value();
  ComponentContainerMgr::CreateContainer(&m, Halvoran::Crc32("rail").Value(), 1, id, 0, nullptr);
  if (RailCameraComponent* rail = RailCameraComponent_Find(id)) {
    // The track in the arena, 4-byte aligned, as a dataset holds it.
    std::vector<u32> words((size + 3) / 4 + 1, 0u);
    std::memcpy(words.data(), data, size);
    rail->SetRail(reinterpret_cast<const AnimTrack*>(words.data()), size);
    for (size_t i = 0; i + 12 <= size && i < 12 * 8; i += 12) {
      V_t p;
      std::memcpy(&p, data + i, sizeof p);
      V_t out{0, 0, 0};
      rail->GetClosestPosition(&out, &p);
      sink = sink + out.x + rail->GetClosestTime(&p);
      rail->GetPositionAtTime(&out, p.x);
      rail->Update(p.y);
      sink = sink + out.z;
    }
  }
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    Descriptors(data + 1, size - 1);
  } else {
    Rail(data + 1, size - 1);
  }
  return 0;
}
