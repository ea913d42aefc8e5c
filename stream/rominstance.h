// Instance records (the format is entity/instancerecord.h) and their
// streamed entry: RomInstanceStr, data type 0, the record of one instance
// from a loaded dataset or from the city's "%s_r" stream file.
//
// A resolved record holds a reference on each of its child instances, so an
// instance is ready when it and its whole tree of children are resolved. A
// suspended record gives its children back and takes them again on resume.
#pragma once

#include "entity/instancerecord.h"
#include "entity/streamedinstance.h"
#include "host/bigendian.h"
#include "host/types.h"
#include "stream/streamdataentry.h"
#include "stream/streamfiles.h"

class RomInstanceStr : public StreamDataEntry, public StreamedInstance {
 public:
  static constexpr u8 kType = STREAM_TYPE_INSTANCE;

  // The shared entry of the instance (the common create protocol); a record
  // from a loaded dataset is resolved at once. Null when no stream file and
  // no dataset holds it.
  static RomInstanceStr* Create(unsigned instanceId, int locked, unsigned priority);

  // Gives back the references on its children, unless it is suspended (it
  // gave them back then).
  ~RomInstanceStr() override;

  // The record when the entry is ready, else null.
  ::RomInstance* RomInstance() const override;
  // 1 when RomInstanceStr_CountPending is 0.
  int isReady() const override;
  // One more reference; a suspended entry is resumed by it.
  void AddReference() override { TakeReference(); }
  void Delete(int unlock) override { StreamDataEntry::Delete(unlock); }
  u32 InstanceId() const override { return mvId; }

  // Streamed records: the addresses of the track entries go into the
  // header. The first resolve makes the record ready and takes a reference
  // on every child; a reload only refreshes the addresses. A streamed record
  // whose header or entry stream does not fit the data read (for a
  // dataset's record: the room up to the next record) is refused (reported,
  // resolved but never ready, no children).
  void Resolve(int reloaded) override;
  void OnSuspend() override;
  void OnResume() override;

 private:
  RomInstanceStr(u32 id, int locked, u32 priority) : StreamDataEntry(id, kType, locked, priority) {}
  void ReleaseChildren();
  void TakeChildren();
};

// 1 for a null entry or one not yet resolved; 0 for a resolved record without
// children (or a refused one); else the number of distinct instances of its
// tree (children found in the stream manager's table) that are missing or not
// yet resolved. An instance listed again, also through a cycle, counts once.
int RomInstanceStr_CountPending(const RomInstanceStr* entry);

// Makes these entries the containers' source of instance records (installed
// at start-up).
void RomInstanceStr_InstallInstanceSource();

// True when a record read from a stream file holds its header and its whole
// entry stream within the bytes read: the walks over it trust its stream
// length.
bool RomInstance_FitsData(const RomInstance* record, u32 bytes);
// Why a record cannot be used, or null when it can: besides fitting its
// bytes, its entries must tile its stream exactly (each at least its two
// header words), and its position, rotation, zone priority and bounds must
// be numbers. Damage to a record's other words cannot be told from data.
const char* RomInstance_Damage(const RomInstance* record, u32 bytes);
// Stores the data addresses of the track entries (21 to 25) in the header
// (0 for an absent one). The record must lie in the arena.
void RomInstance_FindTracks(RomInstance* record);

// ---- accessors of a record's entries (null, or 0 for name ids, when absent) ----

constexpr u32 ROMINSTANCE_ENTRY_CAMERA = 5;
constexpr u32 ROMINSTANCE_ENTRY_CELLINFO = 19;

// The name id of the first mesh (data word 1 of entry 0).
u32 RomInstance_MeshName(const RomInstance* record);
// The name id of the collision shape (data word 1 of entry 2).
u32 RomInstance_IcsName(const RomInstance* record);
const be_u32* RomInstance_Light(const RomInstance* record);
const be_u32* RomInstance_Camera(const RomInstance* record);
const be_u32* RomInstance_CellInfo(const RomInstance* record);

// Moves a halo's fade value (its fourth word) from where it is towards target
// by dt * (target - start) / duration, never past target. Start equal to
// target, a value already at or beyond the target in the direction of the
// fade, and a duration that is not positive all give the target.
void RomHalo_FadeOn(void* halo, float start, float target, float duration, float dt);
