// PersonSimMgr: the singleton that owns every person body. Three fixed pools
// of pre-built persons (30 non-players, 31 players and physical extras, 1
// spare) are handed out to the player code and the AI, updated and drawn each
// frame, and deleted once their lock count drops to 0. The meshes and textures
// of the characters they wear stream into 25 character-data slots; at most 20
// slots load at once. It also owns the collector of the ray casts through the
// world and the persons, and publishes the script table "personsimmgr".
#pragma once

#include "character/characterstream.h"
#include "core/snipmath.h"
#include "host/physics/raycast.h"
#include "host/types.h"

class PersonSim;
class TalmyrObject;
class hkpWorldObject;
struct CharacterDesc;
namespace VM {
struct VMObject;
}

constexpr int kPersonPools = 3;
constexpr int kCharacterDataSlots = 25;
constexpr int kMaxStartedLoads = 20;
constexpr int kMaxRandomPersons = 20;
constexpr int kCharacterDataTextures = 21;

// One character the persons wear, with the streamed entries of its meshes and
// textures.
struct CharacterData {
  u32 id = 0;  // character name id; 0 = empty
  const CharacterDesc* desc = nullptr;
  u8 users = 0;  // persons wearing it plus preload requests; never wraps
  u8 loadNotStarted = 0;
  u8 loaded = 0;
  u8 failed = 0;
  u8 preloaded = 0;
  u8 loadedNotified = 0;
  CharacterMeshEntry* meshes[4] = {};
  CharacterTexEntry* textures[kCharacterDataTextures] = {};
  CharacterTexEntry* altTextures[kCharacterDataTextures] = {};
};

struct RandomPerson {
  u32 descId;
  u32 word;
  s32 animTable;
  u32 voVariable;  // script variable whose value is the voice lookup; 0 none
  s16 firstFilter;
  s16 secondFilter;
  CharacterData* data;
};

struct PersonSimCreateParams {
  void Init(int pool, int descId, int charId, int animTable, int charOption, int bare, int splineArg,
            int throwInstance, int keyFrameBody, VM::VMObject* voLookup, TalmyrObject* owner);
  s32 pool;
  s32 descId;
  s32 charId;
  s32 animTable;
  s32 charOption;
  s32 bare;
  s32 splineArg;
  s32 throwInstance;
  s32 keyFrameBody;
  VM::VMObject* voLookup;
  TalmyrObject* owner;
};

// One element of a ray cast's result: a world hit (body set) or a person hit.
struct PersonRayCastHitObject {
  hkpWorldObject* body;
  PersonSim* person;
  f32 fraction;  // 0 at the start of the segment, 1 at its end
  V_t normal;
  s32 part;  // capsule of the person hit; -1 for world hits and big-capsule persons
};

// Keeps the nearest hits in the caller's array: when it is full, a nearer hit
// replaces the farthest, and the cast is narrowed to the farthest kept.
class PersonRayHitCollector : public hkpRayHitCollector {
 public:
  void addRayHit(const hkpCdBody& body, const hkpShapeRayCastCollectorOutput& out) override;
  void Rearm(PersonRayCastHitObject* hits, int capacity);
  void AddHit(const PersonRayCastHitObject& hit);
  // qsort order: ascending fraction.
  static int SortCB(const void* a, const void* b);

  s32 mnCount = 0;
  s32 mnCapacity = 0;
  PersonRayCastHitObject* mpHits = nullptr;
};

class PersonSimMgr {
 public:
  struct PoolEntry {
    PersonSim* person;
    CharacterData* data;
    s32 inUse;
    s32 told;  // the person has been told that its character's data are in
  };

  static PersonSimMgr* mpMgr;
  static constexpr u32 kScriptGlobalId = 0x93ACA275u;  // "personsimmgr"

  // Null when the pools cannot be had (the heap is full).
  static PersonSimMgr* Create();
  static void Destroy();

  PersonSim* GetPersonSim(const V_t* pos, float angle, const PersonSimCreateParams& p);
  PersonSim* GetPersonSimPlayer(const V_t* pos, float angle, int player, const PersonSimCreateParams& p);
  PersonSim* GetPersonSimNonPhysical(const V_t* pos, float angle, const PersonSimCreateParams& p);
  void ReleasePersonSim(PersonSim* person);
  void DeletePersonSim(PersonSim* person);
  // True while the person is one of the manager's live persons (false
  // without a manager): for holders that may outlive it.
  static bool IsLive(const PersonSim* person);
  void Restart();
  const CharacterDesc* ChangeCharacter(PersonSim* person, int charId);
  int IsPreloadingDone() const;
  void Update(float dt);
  void Render();

  // Casts from -> to through the physics world and every non-player person;
  // the nearest hits (at most maxHits) go to hits in ascending fraction.
  int DoRayCastList(const V_t* from, const V_t* to, unsigned int filterInfo, PersonRayCastHitObject* hits,
                    int maxHits);

  // Whether another live person's body stands in front of `from` along the
  // unit direction `dir`, the gap between the two bodies no more than `gap`.
  bool PersonAhead(const PersonSim* from, const V_t& dir, float gap);

  // The descriptor a person of (descId, charId) would lack: "person" or
  // "character" with its id in *id, or null when both are there (a random
  // person takes its own). For makers that name what they could not make.
  static const char* MissingDescriptor(int descId, int charId, u32* id);
  CharacterData* AddCharacterToDataPool(int id);
  RandomPerson* GetRandomPersonData(int needFirst, int needSecond);
  void StartCharacterDataLoad(int slot);
  int IsCharacterDataLoaded(int slot) const;
  void DeleteCharacterData(int slot);
  // One more user of the slot; false (and nothing changes) when the count is full.
  static bool AddUser(CharacterData* data);
  static void DropUser(CharacterData* data);

  // The script table's operations.
  void Preload(u32 charId);
  void Unload(u32 charId);

  // Update passes made, and persons updated in them, since Create.
  u32 mnUpdatePasses = 0;
  u32 mnPersonUpdates = 0;
  s32 mbDrawPlayers = 1;
  PersonRayHitCollector* mpRayCollector = nullptr;
  s32 manUsed[kPersonPools] = {};
  s32 manCapacity[kPersonPools] = {30, 31, 1};
  PoolEntry* mapEntries[kPersonPools] = {};
  s32 mnStartedLoads = 0;
  CharacterData maData[kCharacterDataSlots] = {};
  s32 mnRandomPersons = 0;
  RandomPerson maRandomPersons[kMaxRandomPersons] = {};

 private:
  PersonSimMgr() = default;
  ~PersonSimMgr();
  PersonSim* GetPersonSimInternal(const V_t* pos, float angle, int pool, int descId, int charId, int animTable,
                                  int charOption, int bare, int throwInstance, int physical, int keyFrameBody,
                                  int player, VM::VMObject* voLookup, TalmyrObject* owner, int splineArg);
  PoolEntry* FindEntry(const PersonSim* person);
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p) noexcept;
};

// Builds and publishes the script table "personsimmgr" (personsimmgr_script.cpp).
void PersonSimMgr_RegisterTalmyrInterface();
void PersonSimMgr_DestroyTalmyrClass();
