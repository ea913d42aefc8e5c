// Camera objects over any bytes: an instance whose camera entry holds the
// input's first part, and tracks from the rest, given to the camera as the
// object's own tracks and as the tracks its entry names. Each track is laid
// out from four bytes (key type, flags, channel, key count) and its keys'
// bytes, so that every key type reaches every slot; it is then checked as a
// dataset's are. The camera is switched on, its animator started in each of
// its three ways, and the camera updated through passes, a freeze-length
// frame and its done message, then switched off and on again.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "character/animkeys.h"
#include "character/animtrack.h"
#include "core/cam.h"
#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "entity/instancerecord.h"
#include "entity/streamedinstance.h"
#include "player/cameracomponent.h"
#include "script/dscriptmgr.h"
#include "tools/discwriter/rominstancewriter.h"

namespace {

volatile u32 sink;

class ResidentInstance : public StreamedInstance {
 public:
  explicit ResidentInstance(::RomInstance* record) : mpRecord(record) {}
  ::RomInstance* RomInstance() const override { return mpRecord; }
  int isReady() const override { return 1; }
  void AddReference() override {}
  void Delete(int) override {}
  u32 InstanceId() const override { return mpRecord->id; }

 private:
  ::RomInstance* mpRecord;
};

constexpr int kMaxTracks = 6;
constexpr u32 kMaxKeys = 8;
std::vector<const AnimTrack*> sTracks;

const CameraTrackLookup kFuzzTracks = {
    [](u32, int max, const AnimTrack** out) {
      int n = 0;
      for (const AnimTrack* t : sTracks)
        if (n < max) out[n++] = t;
      return n;
    },
    [](u32 key) -> const AnimTrack* { return sTracks.empty() ? nullptr : sTracks[key % sTracks.size()]; }};

const char kArchetypes[] =
    "<archetypes>"
    "<archetype name='loop'><component name='c' type='camera'><bool name='isactive' value='1'/></component>"
    "<component name='a' type='cameraanimator'><crc32 name='startmessage' value='go'/>"
    "<crc32 name='donemessage' value='done'/><bool name='isloop' value='1'/><float name='time' value='2'/>"
    "</component></archetype>"
    "<archetype name='playto'><component name='c' type='camera'><bool name='isactive' value='1'/></component>"
    "<component name='a' type='cameraanimator'><crc32 name='startmessage' value='go'/>"
    "<crc32 name='donemessage' value='done'/><bool name='0x6E023A40' value='1'/><float name='time' value='0.5'/>"
    "<int name='0xD14D703E' value='1'/><float name='startpos' value='0.25'/></component></archetype>"
    "<archetype name='set'><component name='c' type='camera'><bool name='isactive' value='1'/></component>"
    "<component name='a' type='cameraanimator'><crc32 name='startmessage' value='go'/>"
    "<float name='time' value='0.75'/></component></archetype>"
    "</archetypes>";

u32 ReadU16(const uint8_t* p) { return static_cast<u32>(p[0]) << 8 | p[1]; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 0x8000) return 0;
  Mem_InitCoreHeaps();
  static const char* const kKinds[] = {"loop", "playto", "set"};
  const char* kind = kKinds[data[0] % 3];
  size_t at = 1;
  const size_t entryBytes = std::min<size_t>(ReadU16(data + at), size - 3);
  at += 2;
  const std::vector<u8> entry(data + at, data + at + entryBytes);
  at += entryBytes;

  // Tracks in the arena, each kept only when it passes the dataset's check.
  std::vector<u8*> blocks;
  sTracks.clear();
  while (at + 4 <= size && sTracks.size() < kMaxTracks) {
    const u8 type = static_cast<u8>(data[at] % ANIMKEY_NUM_TYPES);
    const u32 words = AnimKeyType_Words(type);
    const u32 keys = data[at + 3] % (kMaxKeys + 1);
    const size_t n = sizeof(AnimTrack) + size_t{keys} * words * 4;
    auto* block = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(n), ALIGN_32));
    if (block == nullptr) break;
    std::memset(block, 0, n);
    auto* track = reinterpret_cast<AnimTrack*>(block);
    track->keyType = type;
    track->keyWords = static_cast<u8>(words);
    track->flags = data[at + 1];
    track->channel = data[at + 2];
    track->numKeys = static_cast<u16>(keys);
    at += 4;
    const size_t copied = std::min(n - sizeof(AnimTrack), size - at);
    std::memcpy(block + sizeof(AnimTrack), data + at, copied);
    at += copied;
    blocks.push_back(block);
    if (AnimTrack_Check(track, n)) sTracks.push_back(track);
  }
  CameraComponent_SetTrackLookup(&kFuzzTracks);

  DScriptMgr::Create();
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  ArchetypeMgr::ParseFile(kArchetypes, static_cast<int>(sizeof kArchetypes - 1), "fuzz.at");
  discwriter::RomInstanceWriter writer(Halvoran::Crc32("shot").Value(), Halvoran::Crc32(kind).Value());
  writer.Position(1.0f, 2.0f, 3.0f);
  writer.Rotation(0.0f, 0.6f, 0.0f, 0.8f);
  writer.Entry(5u, entry);
  const std::vector<u8> bytes = writer.Bytes();
  auto* record = static_cast<RomInstance*>(_Mem_AllocAlign(static_cast<u32>(bytes.size()), ALIGN_32));
  std::memcpy(static_cast<void*>(record), bytes.data(), bytes.size());
  ResidentInstance instance(record);
  Mtx_t identity;
  PSMTX44Identity(identity.m);
  if (ComponentContainer* c = ComponentContainerMgr::CreateContainer(&identity, &instance, 1, 0, nullptr)) {
    auto* camera = static_cast<CameraComponent*>(c->GetComponentByType(CameraComponent::kType));
    c->SendMsg(Halvoran::Crc32("go").Value(), 0);
    for (int i = 0; i < 12; ++i) ComponentFactoryMgr::Update(0.4f);
    ComponentFactoryMgr::Update(0.0f);
    if (camera != nullptr) {
      if (CamGame* cam = camera->GetCamGame()) {
        Mtx_t m;
        CamGame_Mtx(cam, &m);
        CamGame_Perspective(cam, &m);
        sink = sink + (m.m[0][0] > 0.0f ? 1u : 0u);
      }
      camera->TurnOff();
      camera->TurnOn();
      camera->AnimPlay(0.0f);
      for (int i = 0; i < 4; ++i) ComponentFactoryMgr::Update(1.0f);
      sink = sink + static_cast<u32>(camera->AnimIsDone());
    }
    c->Release();
  }
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
  DScriptMgr::Destroy();
  CameraComponent_SetTrackLookup(nullptr);
  sTracks.clear();
  for (u8* block : blocks) Mem_Free(block);
  Mem_Free(record);
  return 0;
}
