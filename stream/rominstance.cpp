#include "stream/rominstance.h"

#include <cmath>
#include <unordered_set>
#include <vector>

#include "core/db.h"
#include "host/os.h"
#include "stream/streammgr.h"

// ---- the entry ----

RomInstanceStr* RomInstanceStr::Create(unsigned instanceId, int locked, unsigned priority) {
  return CreateShared<RomInstanceStr>(
      instanceId, locked, [&] { return new RomInstanceStr(instanceId, locked, priority); },
      [](RomInstanceStr* entry) {
        entry->mvFlags |= FLAG_LOADED;
        entry->ResolveEntry();
      });
}

RomInstanceStr::~RomInstanceStr() {
  // Out of the table first: a child that names this instance again (a cycle
  // in the data) must not find it while it goes.
  StreamMgr::LeaveTable(this);
  if (!(mvFlags & FLAG_SUSPENDED)) ReleaseChildren();
}

::RomInstance* RomInstanceStr::RomInstance() const {
  return (mvFlags & FLAG_READY) && mpData != nullptr ? static_cast<::RomInstance*>(mpData) : nullptr;
}

void RomInstanceStr::ReleaseChildren() {
  const ::RomInstance* record = RomInstance();
  const be_u32* children = record != nullptr ? RomInstance_Children(record) : nullptr;
  if (children == nullptr) return;
  for (u32 i = 0; i < children[0]; ++i) {
    if (StreamDataEntry* child = StreamMgr::FindEntry(children[1 + i], kType)) child->Delete(0);
  }
}

void RomInstanceStr::TakeChildren() {
  const ::RomInstance* record = RomInstance();
  const be_u32* children = record != nullptr ? RomInstance_Children(record) : nullptr;
  if (children == nullptr) return;
  for (u32 i = 0; i < children[0]; ++i) Create(children[1 + i], 0, 0);
}

void RomInstanceStr::Resolve(int reloaded) {
  if (mpData == nullptr) return;
  auto* record = static_cast<::RomInstance*>(mpData);
  // A dataset's record may reach to the next record of its array.
  const u32 bytes = IsDatasetData() ? DB_RecordBytes(record) : mnSize;
  if (const char* damage = RomInstance_Damage(record, bytes)) {
    if (!reloaded && !(mvFlags & FLAG_RESOLVED)) {
      OSReport("RomInstanceStr - the record of instance %08X (%u bytes) is damaged: %s; it is not used\n", mvId, bytes,
               damage);
    }
    mvFlags |= FLAG_RESOLVED;
    mvFlags &= static_cast<u8>(~FLAG_READY);
    return;
  }
  // The fix-up of a dataset's record found its tracks.
  if (!IsDatasetData()) RomInstance_FindTracks(record);
  if (reloaded || (mvFlags & FLAG_RESOLVED)) return;
  mvFlags |= FLAG_RESOLVED | FLAG_READY;
  TakeChildren();
}

void RomInstanceStr::OnSuspend() { ReleaseChildren(); }

void RomInstanceStr::OnResume() { TakeChildren(); }

namespace {

// Each instance of the tree is counted once, whatever number of parents (or,
// through a cycle in the data, ancestors) list it: the walk stays bounded by
// the number of distinct instances, however deep a legitimate tree goes.
int CountPending(const RomInstanceStr* root) {
  if (root == nullptr || !(root->mvFlags & StreamDataEntry::FLAG_RESOLVED)) return 1;
  std::unordered_set<u32> visited{root->mvId};
  std::vector<const RomInstanceStr*> toVisit{root};
  int pending = 0;
  while (!toVisit.empty()) {
    const RomInstanceStr* entry = toVisit.back();
    toVisit.pop_back();
    const RomInstance* record = entry->RomInstance();
    const be_u32* children = record != nullptr ? RomInstance_Children(record) : nullptr;
    if (children == nullptr) continue;
    for (u32 i = 0; i < children[0]; ++i) {
      const u32 id = children[1 + i];
      if (!visited.insert(id).second) continue;
      const auto* child = static_cast<const RomInstanceStr*>(StreamMgr::FindEntry(id, RomInstanceStr::kType));
      if (child == nullptr || !(child->mvFlags & StreamDataEntry::FLAG_RESOLVED)) {
        ++pending;
      } else {
        toVisit.push_back(child);
      }
    }
  }
  return pending;
}

StreamedInstance* CreateStreamedInstance(u32 instanceId, int locked, unsigned priority) {
  return RomInstanceStr::Create(instanceId, locked, priority);
}

}  // namespace

int RomInstanceStr_CountPending(const RomInstanceStr* entry) { return CountPending(entry); }

int RomInstanceStr::isReady() const { return RomInstanceStr_CountPending(this) == 0 ? 1 : 0; }

void RomInstanceStr_InstallInstanceSource() { StreamedInstance_SetSource(CreateStreamedInstance); }

// ---- the record ----

bool RomInstance_FitsData(const RomInstance* record, u32 bytes) {
  return bytes >= sizeof(RomInstance) && u64{record->streamWords} * 4 <= bytes - sizeof(RomInstance);
}

namespace {

// How far from 1 the squared length of a stored rotation may be: a text's
// rounded quaternion passes, a damaged one does not.
constexpr float kUnitRotationTolerance = 0.01f;

bool Finite(const be_f32* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i].get())) return false;
  }
  return true;
}

}  // namespace

const char* RomInstance_Damage(const RomInstance* record, u32 bytes) {
  if (!RomInstance_FitsData(record, bytes)) return "its entry stream runs past its bytes";
  const u32 total = record->streamWords;
  const auto* stream = reinterpret_cast<const be_u32*>(record + 1);
  for (u32 at = 0; at < total;) {
    const u32 words = total - at >= 2 ? stream[at + 1].get() : 0;
    if (words < 2 || words > total - at) return "an entry of its stream is shorter than its header or runs past the stream";
    at += words;
  }
  if (!Finite(record->position, 3) || !Finite(record->rotation, 4) || !Finite(&record->zonePriority, 1) ||
      !Finite(record->boundsMin, 3) || !Finite(record->boundsMax, 3)) {
    return "its position, rotation, zone priority or bounds are not numbers";
  }
  // A rotation is a unit quaternion: a zeroed record (four zeros) or a
  // damaged one would place its object squashed or not at all.
  float lengthSquared = 0.0f;
  for (const be_f32& q : record->rotation) lengthSquared += q.get() * q.get();
  if (!(std::fabs(lengthSquared - 1.0f) <= kUnitRotationTolerance)) return "its rotation is not a unit quaternion";
  return nullptr;
}

void RomInstance_FindTracks(RomInstance* record) {
  for (u32 k = 0; k < ROMINSTANCE_NUM_TRACKS; ++k) {
    record->tracks[k].set(RomInstance_FindStreamEntry(record, ROMINSTANCE_ENTRY_FIRST_TRACK + k));
  }
}

namespace {

// Data word `word` of the first entry of the type, 0 when the entry is absent
// or too short to hold it.
u32 DataWord(const RomInstance* record, u32 type, u32 word) {
  u32 bytes = 0;
  const be_u32* data = RomInstance_FindStreamEntry(record, type, &bytes);
  return data != nullptr && bytes / 4 > word ? data[word].get() : 0;
}

}  // namespace

u32 RomInstance_MeshName(const RomInstance* record) { return DataWord(record, ROMINSTANCE_ENTRY_MESH, 1); }

u32 RomInstance_IcsName(const RomInstance* record) { return DataWord(record, ROMINSTANCE_ENTRY_ICS, 1); }

const be_u32* RomInstance_Light(const RomInstance* record) {
  return RomInstance_FindStreamEntry(record, ROMINSTANCE_ENTRY_LIGHT);
}

const be_u32* RomInstance_Camera(const RomInstance* record) {
  return RomInstance_FindStreamEntry(record, ROMINSTANCE_ENTRY_CAMERA);
}

const be_u32* RomInstance_CellInfo(const RomInstance* record) {
  return RomInstance_FindStreamEntry(record, ROMINSTANCE_ENTRY_CELLINFO);
}

void RomHalo_FadeOn(void* halo, float start, float target, float duration, float dt) {
  be_f32& value = static_cast<be_f32*>(halo)[3];
  if (start == target || !(duration > 0.0f)) {
    value = target;
    return;
  }
  const float step = dt * (target - start) / duration;
  const float moved = value.get() + step;
  // Never past the target, in the direction of the fade.
  const bool rising = target > start;
  value = (rising ? moved >= target : moved <= target) ? target : moved;
}
