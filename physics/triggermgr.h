// The trigger manager: which listeners (spheres that moving actors carry,
// physics/triggerlistener.h) overlap which triggers (spheres that objects
// place, physics/triggercomponent.h), with enter and exit callbacks when an
// overlap begins or ends.
//
// Each switched-on trigger and each added listener has one handle in the
// trigger broadphase (physics/triggerbroadphase.h), with its box in a dense
// table: the handles in use are the first scBroadPhaseObjects entries of
// sapBroadPhaseObjects, each handle's slot is its index there, and its box is
// saAABBs[slot]. TriggerMgr::Update hands the whole table to the broadphase
// once a frame.
//
// The broadphase reports box overlaps; trigger filter words decide which of
// them are heard. A word has one bit per name of the manager's table: kinds of
// trigger (trip bits, 0 to 16) and sides (group bits, 27 to 31). A listener
// hears a trigger when, in one of its filter slots, the slot's word and the
// trigger's word share a group bit and a trip bit; a pair that matches in
// several slots is heard once per matching slot.
//
// Enter and exit callbacks run synchronously inside TriggerMgr::Update (moved
// boxes), AddToBroadPhase and RemoveFromBroadPhase (a listener added or
// removed, a trigger switched on, a filter word changed) and
// TriggerMgrHkBroadPhaseHandle::Destroy (a trigger switched off or destroyed,
// a listener removed or destroyed). Callbacks may switch triggers, add,
// remove and destroy listeners and delete components, the pair being heard
// included; every exit a listener hears follows an enter of the same pair.
#pragma once

#include "core/mempool.h"
#include "core/snipmath.h"
#include "host/types.h"
#include "physics/triggerbroadphase.h"

class TriggerComponent;
class TriggerListener;

constexpr int kTriggerNumNames = 32;
// The masks the game creates the manager with.
constexpr u32 TRIGGER_GROUP_MASK = 0xF8000000;  // bits 27 to 31: the sides
constexpr u32 TRIGGER_TRIP_MASK = 0x0001FFFF;   // bits 0 to 16: the kinds of trigger

// The game's table of trigger names, bit i = name i (17 to 26 are empty), and
// the parallel table of their name ids (0 for the empty names).
const char** TriggerMgr_GetParseArrayString();
const int* TriggerMgr_GetParseArrayCrc32();

// Watches a trigger or listener across a call whose callbacks may delete it:
// their destruction marks every guard of theirs (TriggerLifeGuard::Died).
class TriggerLifeGuard {
 public:
  explicit TriggerLifeGuard(const void* object) : mpObject(object), mpNext(spTop) { spTop = this; }
  ~TriggerLifeGuard() { spTop = mpNext; }
  TriggerLifeGuard(const TriggerLifeGuard&) = delete;
  TriggerLifeGuard& operator=(const TriggerLifeGuard&) = delete;

  bool Alive() const { return mpObject != nullptr; }
  static void Died(const void* object);

 private:
  const void* mpObject;
  TriggerLifeGuard* mpNext;
  static TriggerLifeGuard* spTop;
};

// A trigger's or a listener's place in the broadphase.
class TriggerMgrHkBroadPhaseHandle : public TriggerBroadPhaseHandle {
 public:
  static constexpr s32 kKindListener = 1;
  static constexpr s32 kKindTrigger = 2;

  // The next free handle with its kind, owner and slot set, not yet in the
  // broadphase. Null, with a message, when all 400 are in use or there is no
  // manager.
  static TriggerMgrHkBroadPhaseHandle* Create(int kind, void* owner);
  // Takes the handle out of the broadphase (exit callbacks for its pairs) and
  // frees its slot: the last handle in use moves into it with its box. A call
  // from one of the exit callbacks of the same destruction does nothing.
  void Destroy();
  // Puts the handle in with its box of saAABBs; enter callbacks for the pairs
  // it gains. Refused while the handle is being destroyed.
  void AddToBroadPhase();
  // Takes it out; exit callbacks for the pairs it loses. The slot stays.
  void RemoveFromBroadPhase();
  // The handle's box, for writing; it reaches the pairs at the next
  // TriggerMgr::Update when the handle is in the broadphase.
  TriggerAABB* GetAABB();
  bool IsInBroadPhase() const { return mbInBroadPhase; }

  // The pair rule for one pair of the broadphase: when it begins, CallEnter
  // once per matching slot of the listener; when it ends, CallExit once for
  // each enter it had.
  static void DoEnterCallbacks(const TriggerBroadPhasePair& pair);
  static void DoExitCallbacks(const TriggerBroadPhasePair& pair);
  // For a handle leaving the broadphase from inside an exit callback of a
  // pair it is in: the exits that pair still owes are heard now, while both
  // sides still exist, instead of never.
  static void FinishExits(const TriggerMgrHkBroadPhaseHandle* handle);
  // Whether the handle still serves owner in the use that had id.
  bool Serves(const void* owner, u32 id) const { return mnId == id && mpOwner == owner; }

  // The box of a sphere: centre minus radius to centre plus radius.
  static TriggerAABB SphereBox(const V_t& centre, f32 radius);

  s32 mnSlot = -1;
  void* mpOwner = nullptr;  // the TriggerListener or TriggerComponent
  bool mbDestroying = false;

  static u32 sGroupMask;
  static u32 sTripMask;

 private:
  // The pairs whose exits are being heard, innermost last.
  struct ExitInFlight {
    TriggerBroadPhasePair pair;
    u32 remaining;
  };
  static constexpr int kMaxExitsInFlight = 32;
  static ExitInFlight saExitsInFlight[kMaxExitsInFlight];
  static int snExitsInFlight;
};

class TriggerMgr : public HeapAllocated {
 public:
  static constexpr int kMaxBroadPhaseObjects = TriggerBroadPhase::kMaxObjects;
  static constexpr int kMaxListeners = 200;

  // The manager, created only when it does not exist. names and crcs are the
  // 32-entry tables (they must stay valid); the game passes the two masks above
  // and the tables of TriggerMgr_GetParseArrayString and ..._Crc32.
  static TriggerMgr* Create(int groupMask, int tripMask, const char** names, const int* crcs);
  // Every trigger and listener must be gone: the handles and listener records
  // are freed (a warning names how many were still in use).
  static void Destroy();
  // Hands the boxes of all handles to the broadphase and runs the enter
  // callbacks of the pairs that began, then the exit callbacks of those that
  // ended. Only when dt > 0.
  static void Update(float dt);
  static void Flush() {}

  // The word of the names in text, separated by '|', ',' or blanks, matched
  // without regard to case; unknown names add nothing.
  static u32 ParseCollisionFilterStr(const char* text);
  // The word of n name ids; an id in no entry adds nothing (0 matches the
  // first empty name, bit 17, which neither mask holds).
  static u32 ParseCollisionFilterCrc32(const int* crcs, int n);
  // The names of the set bits, in bit order, joined by '|'; out must have room
  // for all 32 names.
  static void ParseCollisionFilterToStr(u32 word, char* out);

  static TriggerMgr* spTriggerMgr;
  static TriggerBroadPhase* spBroadPhase;
  static TriggerMgrHkBroadPhaseHandle* sapBroadPhaseObjects[kMaxBroadPhaseObjects];
  static TriggerAABB saAABBs[kMaxBroadPhaseObjects];
  static int scBroadPhaseObjects;
  static MemPool sMemPoolListeners;

  const char** mapNames;
  const int* mpCrcs;

 private:
  TriggerMgr(int groupMask, int tripMask, const char** names, const int* crcs);
  ~TriggerMgr();
  static void PairCallback(const TriggerBroadPhasePair& pair, bool begun);

  // The 400 handle objects, one block.
  TriggerMgrHkBroadPhaseHandle* mpHandleBlock = nullptr;
};
