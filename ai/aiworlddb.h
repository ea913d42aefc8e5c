// The world database of one NPC: what it perceives (persons, explosions,
// hotspots and tagged objects) through a trigger listener around its body,
// how aware it is of each thing (global, vision, threat, light, each 0 to 1),
// and what other NPCs told it.
//
// Entries come from one pool of 400 shared by every NPC and are reference
// counted: the database, each goal, each plan action and each script holder
// keeps one lock, and the record goes back to the pool when the last lock
// goes. An entry that leaves its database loses its link to the thing (its
// pointer, or its position set to the origin), which is how its other
// holders see that the thing is gone.
#pragma once

#include "core/snipmath.h"
#include "host/arena.h"
#include "host/types.h"

struct AiNpcVariables;
class AiSpatialReader;
class AiWorldDbEntryComponent;
class HotspotComponent;
class PersonSim;
class TriggerComponent;
class TriggerListener;
namespace VM {
struct VarType;
struct VMObject;
}  // namespace VM

class AiWorldDbEntry {
 public:
  static constexpr int kPoolSize = 400;

  enum Kind : s8 {
    kOther = 0,
    kPerson = 1,
    kSpatialReader = 2,
    kExplosion = 3,
    kHotspot = 5,
    kGrenade = 6,
    kWorldDbEntryComponent = 8,
  };
  // mnFlags bits.
  static constexpr u8 kFlagReturned = 0x4;    // back in the pool
  static constexpr u8 kFlagTransient = 0x20;  // stays after its trigger leaves, until unaware
  static constexpr u8 kFlagByPosition = 0x40; // holds a position instead of a pointer
  static constexpr u8 kFlagReported = 0x80;   // told by another NPC
  // mnFlags2 bits.
  static constexpr u8 kFlag2ExplosionSet = 0x2;
  static constexpr u8 kFlag2InDatabase = 0x80;  // linked in a database's list (holds its lock)

  enum Awareness : int { kGlobal = 0, kVision = 1, kThreat = 2, kLight = 3, kNumAwareness = 4 };

  // The entry pool, made and freed by the AI manager.
  static void MemPoolCreate();
  static void MemPoolDestroy();
  static bool MemPoolExists();
  static int NumLive();

  // A record of the pool with no locks, or null when the pool is empty (or
  // was never made). id is the identity of the thing (its container).
  static AiWorldDbEntry* Create(s8 kind, float range, const void* id, void* thing);
  // The same holding a position: flags 0x60 (position, transient).
  static AiWorldDbEntry* Create(s8 kind, float range, const void* id, const V_t* position);

  // Locks of the engine's holders (the database, goals, actions): each
  // takes one and gives it back, so their count stays small.
  void Lock() { ++mnLocks; }
  // One lock less; at none the record goes back to the pool, unless a
  // database still links it (a miscounted lock: reported, the record stays).
  void UnLock();
  // Locks scripts take and give back, counted apart so that a script can
  // neither wrap the count nor give back a lock it never took: a lock past
  // kMaxScriptLocks, or an unlock without one, is refused (0).
  int ScriptLock();
  int ScriptUnLock();
  static constexpr int kMaxScriptLocks = 255;

  // Where the thing is: an explosion's stored position, a person's body, a
  // hotspot's person spot, a marked object's place (as the last update of
  // the database found it); null for other kinds and for a thing that is
  // gone.
  const V_t* GetPosition() const;
  // A person's speed, else 0.
  float GetSpeed() const;
  // A person's script table, or a marked object's (its container's); else
  // null.
  VM::VMObject* GetTalmyrTable() const;
  // A person's reader (its NPC or its player's), or the reader itself of a
  // kind-2 entry; else null.
  AiSpatialReader* GetSpatialReader() const;
  // Whether the entry still links to its thing: a pointer, or a position
  // whose first word is not 0.
  int TstObj() const;
  // Whether there is a position to go to: the thing is still linked and has one.
  int HasPosition() const { return TstObj() != 0 && GetPosition() != nullptr ? 1 : 0; }

  // The live person or hotspot the entry links to, else null. A pointer
  // whose thing was deleted while the entry was out of any database (made
  // by a script, or reported) is not followed.
  PersonSim* Person() const;
  HotspotComponent* Hotspot() const;
  // The live marker (AiWorldDbEntryComponent) of a marked object's entry,
  // else null.
  AiWorldDbEntryComponent* Marker() const;

  // The handle scripts see (a userdata word): the pool index and a
  // generation, so a word kept after the record went back finds nothing.
  u32 ScriptWord() const;
  static AiWorldDbEntry* FromScript(const VM::VarType* v);

  const void* mpId = nullptr;
  s8 mnKind = kOther;
  u16 mnLocks = 0;        // every holder's, the scripts' among them
  u8 mnScriptLocks = 0;   // the scripts' share of mnLocks
  u8 mnFlags = 0;
  u8 mnFlags2 = 0;
  f32 mfRange = 0;
  f32 mafAwareness[kNumAwareness] = {};
  f32 mfAge = 0;
  f32 mfReportLife = 0;
  void* mpThing = nullptr;
  V_t mvPos{0, 0, 0};
  host::ArenaRef<AiWorldDbEntry> mNext;
  host::ArenaRef<AiWorldDbEntry> mPrev;

 private:
  static AiWorldDbEntry* Alloc();
  int PoolIndex() const;
};

class AiWorldDb {
 public:
  // The three filter slots of the listener.
  enum FilterSlot : int { kFriends = 0, kEnemies = 1, kNeutral = 2, kNumSlots = 3 };
  // Vision modes: field-of-view test and vision matrix pairs.
  enum VisionMode : s8 { kVisionNormal = 0, kVisionSimplified = 1, kVisionSphere = 2 };
  // mnFlags bits.
  static constexpr u8 kFlagFiltersChanged = 0x1;

  // Awareness decay per second.
  static constexpr float kGlobalDecay = 0.1f;
  static constexpr float kOtherDecay = 0.2f;
  static constexpr float kReportLife = 10.0f;
  static constexpr float kFarAway = 10000000.0f;
  // The vision rays' collision filter word (layer_vision).
  static constexpr unsigned kVisionFilter = 45;
  // The skeleton marker of the eyes.
  static constexpr int kEyeMarker = 131;

  AiWorldDb() = default;
  ~AiWorldDb() { Clear(); }
  AiWorldDb(const AiWorldDb&) = delete;
  AiWorldDb& operator=(const AiWorldDb&) = delete;

  void Init(AiNpcVariables* vars);
  // Destroys the listener and removes every entry.
  void Clear();
  // The perception sphere with its three filter words, applied at once, in
  // the trigger broadphase.
  void CreateListener(const V_t* centre, float radius, u32 friends, u32 enemies, u32 neutral);
  // Sets the pending words and a new radius and applies them at once (a
  // change of class).
  void SetFiltersNow(u32 friends, u32 enemies, u32 neutral, float radius);
  // The listener enters and leaves the trigger broadphase (thaw, freeze, death).
  void ListenerAdd();
  void ListenerRemove();
  void SetVisionMode(int mode) { mnVisionMode = static_cast<s8>(mode); }
  void InitVisionMtx();
  // Once per NPC update: filters, listener place, vision, awareness.
  void Update();

  // Entries for a trigger, and for another NPC's report. Both return 1.
  int DBEntryAdd(TriggerComponent* trigger);
  int DBEntryAddExternal(const AiWorldDbEntry* report);
  void DBEntryRemove(AiWorldDbEntry* entry);
  AiWorldDbEntry* Head() const { return mHead.get(); }
  int Count() const;

  static void ListenWorldDBEnter(TriggerComponent* trigger, void* database);
  static void ListenWorldDBExit(TriggerComponent* trigger, void* database);

  // Visibility of p1 (or p2 when given) from the eye: 1 when seen. distance
  // and direction are written as the test measured them.
  int InFOV(const V_t* p1, const V_t* p2, float* distance, V_t* direction) const;
  int InFOVNormal(const V_t* p1, const V_t* p2, float* distance, V_t* direction) const;
  int InFOVSimple(const V_t* p1, const V_t* p2, float* distance, V_t* direction) const;
  int InFOVSphere(const V_t* p1, const V_t* p2, float* distance, V_t* direction) const;
  void SetupVisionMtx();

  AiNpcVariables* mpVars = nullptr;
  host::ArenaRef<AiWorldDbEntry> mHead;
  host::ArenaRef<AiWorldDbEntry> mTail;
  TriggerListener* mpListener = nullptr;
  Mtx_t mVisionMtx{};
  u8 mnFlags = 0;
  s8 mnVisionMode = kVisionNormal;
  // The words of the three slots: pending (changed by scripts) and applied
  // (what the listener hears now; the faction searches read these).
  u32 manPendingFilter[kNumSlots] = {};
  u32 manFilter[kNumSlots] = {};
  f32 mfRadius = 0.0f;

 private:
  void ApplyFilters();
  void Append(AiWorldDbEntry* e);
  void UpdatePerson(AiWorldDbEntry* e, float dt);
  // A ray that hits nothing passes.
  static bool RayPasses(const V_t* from, const V_t* to);
  const V_t* BodyPos() const;
};
