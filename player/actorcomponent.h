// An actor: one person taking part in a cutscene (player 1, player 2 or a
// non-player character named by its parameters), in the cutscene's
// container beside its cutscene component. The cutscene player readies it
// (binds the person, loads the first animation and the start and end
// markers), starts it (cutscene mode at the start marker), lets it play its
// animation list in order, with voice lines and hiding from the
// animations' notes, and stops it (cutscene mode left at the end marker).
//
// States: 1 idle or done -> GetReady -> 2 loading the first animation ->
// loaded -> 3 ready -> Start -> 4 playing -> the list played -> 1 (still
// bound) -> Stop -> 1 with no person (IsDone). An animation that is late to
// load holds the whole cutscene through the cutscene's waiting count.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class Character;
class CutsceneComponent;
class PersonSim;
class StreamedInstance;
struct ComponentListHeader;
struct SkelAnim;

// The parameter block: 40 bytes, 10 rows.
struct ActorComponentParams {
  be_u32 who;             // 0x992FC97A: "player"/"player_1", "player_2", or an NPC's name
  be_u32 startmarker;     // instance placing the person at the start (0: where it stands)
  be_u32 endmarker;       // 0x79688B67: instance placing it at the stop (0: where it stands)
  be_u32 unused12;        // 0xABDEE3D4
  be_u32 unused16;        // 0x8CD71C63
  be_u32 unused20;        // 0x44C69FE4
  be_ref<ComponentListHeader> animations;  // animation name ids, played in order
  be_ref<ComponentListHeader> voicelines;  // 0x79EB8D38: one at each voice note
  be_ref<ComponentListHeader> unused32;    // 0x343DCABC
  be_u32 hide;            // 0x730A7100: not drawn while the cutscene plays
};
static_assert(sizeof(ActorComponentParams) == 40);

extern const ComponentStructDescEntry aActorComponentStructDesc[10];

class ActorComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("actor").Value();
  static constexpr ComponentParamBlock kParams{sizeof(ActorComponentParams), aActorComponentStructDesc};
  // Named notes of the person's animations.
  static constexpr int kNoteVoice = 0x2000;
  static constexpr int kNoteHide = 0x8000;

  enum State : s8 { kIdle = 1, kGettingReady = 2, kReady = 3, kPlaying = 4 };

  ActorComponent(u32 name, ComponentContainer* owner, const void* params);
  // Lets the animations and markers go; cutscene mode is not left.
  ~ActorComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  const void* PersistenceLoad(const void* p) override;
  void PersistenceReset() override;

  void GetReady();
  void Start();
  void Stop();
  int IsDone() const { return mpPerson == nullptr && mnState == kIdle ? 1 : 0; }
  // Ready to start: loaded and both markers (when used) resident.
  bool IsReady() const;
  // Keeps the placement of each marker that has come in and lets its entry go.
  void CheckRomInstanceStreaming();
  void CancelRomInstanceStreaming();

  ActorComponentParams mParams;
  PersonSim* mpPerson = nullptr;
  StreamedInstance* mapRequest[2] = {};  // start, end
  bool mabMarker[2] = {};                // the marker's placement is known
  V_t mavMarkerPos[2] = {};
  f32 mafMarkerFacing[2] = {};
  CutsceneComponent* mpCutscene = nullptr;
  s8 mnState = kIdle;
  s8 mbWaiting = 0;
  s8 mbHidden = 0;
  s8 mbWasHidden = 0;
  u8 mnPendingLoads = 0;
  s8 mbHair = 0;
  u8 mnNextAnim = 0;
  u8 mnLoaded = 0;
  u8 mnRequested = 0;  // animations requested from the cache, from index 0
  u8 mnReleased = 0;   // animations given back, from index 0
  u8 mnNextVoice = 0;
  f32 mfTimeLeft = 0.0f;

 private:
  u32 NumAnims() const;
  u32 AnimId(u32 i) const;
  // -1 for a non-player character, else the player's index.
  int PlayerIndex() const;
  void LoadAnim(u32 i);
  void ReleaseAnim(u32 i);
  void ReleaseHeldAnims();
  void PlayAnim(u32 i);
  void ReleaseMarkers();
  void Reset();
  static void AnimLoadedCB(void* actor, SkelAnim* anim);
  static void UserAnimCB(Character* character, void* actor, SkelAnim* anim);
};

using ActorComponentFactory = ComponentFactoryOf<ActorComponent>;
