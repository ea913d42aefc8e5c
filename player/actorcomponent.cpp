/*
 * Plays one person's animation list back to back while holding at most two entries of it, the one
 * playing and the next. GetReady binds the person and requests the first entry and the markers,
 * Start puts the person in place, Update walks the list and Stop undoes it all. Entries from
 * mnReleased up to mnRequested are held in the animation cache, mnLoaded counts the arrivals and
 * mnNextAnim is the next to play. AnimLoadedCB and UserAnimCB feed arrivals and play times back
 * into this state.
 */
#include "player/actorcomponent.h"

#include <cmath>

#include "character/animkeys.h"
#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/personsim.h"
#include "character/personsimflags.h"
#include "character/skelanimcache.h"
#include "entity/componentcontainer.h"
#include "entity/instancerecord.h"
#include "entity/streamedinstance.h"
#include "host/os.h"
#include "player/cutscenecomponent.h"
#include "player/cutscenehooks.h"
#include "player/playermgr.h"

static_assert(ActorComponent::kType == 0x447556F9u);

#define ACT_FIELD(name, kind) ComponentField(#name, kind, offsetof(ActorComponentParams, name))
// For rows whose id is given as a number instead of being derived from the field's name.
#define ACT_FIELD_ID(id, field, kind) \
  ComponentStructDescEntry { id, kind, offsetof(ActorComponentParams, field), 0, nullptr, 0 }
const ComponentStructDescEntry aActorComponentStructDesc[10] = {
    ACT_FIELD_ID(0x992FC97Au, who, FieldWord),
    ACT_FIELD(startmarker, FieldWord),
    ACT_FIELD_ID(0x79688B67u, endmarker, FieldWord),
    ACT_FIELD_ID(0xABDEE3D4u, unused12, FieldWord),
    ACT_FIELD_ID(0x8CD71C63u, unused16, FieldWord),
    ACT_FIELD_ID(0x44C69FE4u, unused20, FieldWord),
    ACT_FIELD(animations, FieldList),
    ACT_FIELD_ID(0x79EB8D38u, voicelines, FieldList),
    ACT_FIELD_ID(0x343DCABCu, unused32, FieldList),
    ACT_FIELD_ID(0x730A7100u, hide, FieldWord),
};
#undef ACT_FIELD_ID
#undef ACT_FIELD

namespace {

constexpr u32 kPlayer = Halvoran::Crc32("player").Value();
constexpr u32 kPlayer1 = Halvoran::Crc32("player_1").Value();
constexpr u32 kPlayer2 = Halvoran::Crc32("player_2").Value();
// An animation asked for but not yet started: nothing ends it before its start.
constexpr f32 kNotStarted = 1.0e30f;

// A list left out of the parameters is null and counts as empty.
u32 ListCount(const ComponentListHeader* list) { return list != nullptr ? list->count.get() : 0u; }

}  // namespace

ActorComponent::ActorComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

ActorComponent::~ActorComponent() {
  ReleaseHeldAnims();
  ReleaseMarkers();
}

void ActorComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

// Forgets the person and the counters without giving anything back, so held animations must be
// released first. Marker requests are left alone; GetReady finds a pending one and does not ask
// for it twice.
void ActorComponent::Reset() {
  mpPerson = nullptr;
  mnState = kIdle;
  mbWaiting = mbHidden = mbWasHidden = mbHair = 0;
  mnPendingLoads = mnNextAnim = mnLoaded = mnRequested = mnReleased = mnNextVoice = 0;
  mabMarker[0] = mabMarker[1] = false;
  mfTimeLeft = 0.0f;
}

void ActorComponent::Init() {
  Reset();
  mpCutscene = static_cast<CutsceneComponent*>(GetOwner()->GetComponentByType(CutsceneComponent::kType));
}

u32 ActorComponent::NumAnims() const { return ListCount(mParams.animations.get()); }
// No null or range check: i must be below NumAnims().
u32 ActorComponent::AnimId(u32 i) const { return mParams.animations.get()->Word(i); }

// "player" and "player_1" both mean index 0; any other id, 0 included, is treated as a non-player
// character.
int ActorComponent::PlayerIndex() const {
  const u32 who = mParams.who.get();
  if (who == kPlayer || who == kPlayer1) return 0;
  if (who == kPlayer2) return 1;
  return -1;
}

void ActorComponent::LoadAnim(u32 i) {
  if (i >= NumAnims() || mpPerson == nullptr) return;
  const int id = static_cast<int>(AnimId(i));
  const int hair = mbHair != 0 ? mpPerson->GetAnimXRef(id) : -1;
  // Set before the requests, because a refused one calls AnimLoadedCB at once. With hair the count
  // goes 2, 1, 0 and the entry is counted as loaded once; starting from 1 would count it twice.
  mnPendingLoads = hair >= 0 ? 2 : 1;
  mnRequested = static_cast<u8>(i + 1);
  // A refused request counts as arrived, so that the cutscene goes on
  // without the animation instead of waiting for it for ever.
  if (hair >= 0 && SkelAnimCache::GetAnim(hair, AnimLoadedCB, this) == 0) AnimLoadedCB(this, nullptr);
  if (SkelAnimCache::GetAnim(id, AnimLoadedCB, this) == 0) AnimLoadedCB(this, nullptr);
}

// Mirrors LoadAnim: the ids, callback and argument must be those of the request. It does nothing
// without a person, so release before mpPerson is cleared.
void ActorComponent::ReleaseAnim(u32 i) {
  if (i >= NumAnims() || mpPerson == nullptr) return;
  const int id = static_cast<int>(AnimId(i));
  const int hair = mbHair != 0 ? mpPerson->GetAnimXRef(id) : -1;
  if (hair >= 0) SkelAnimCache::ReleaseAnim(hair, AnimLoadedCB, this, 0);
  SkelAnimCache::ReleaseAnim(id, AnimLoadedCB, this, 0);
}

void ActorComponent::ReleaseHeldAnims() {
  // Whatever was asked for and not given back yet: the one playing, the one
  // loaded ahead and one still loading (whose callback goes with it).
  if (SkelAnimCache::IsCreated()) {
    // With three entries, while entry 1 plays and entry 2 loads, mnReleased is 1 and mnRequested
    // is 3, so entries 1 and 2 are given back.
    for (u32 i = mnReleased; i < mnRequested; ++i) ReleaseAnim(i);
  }
  mnReleased = mnRequested;
}

void ActorComponent::AnimLoadedCB(void* arg, SkelAnim*) {
  auto* self = static_cast<ActorComponent*>(arg);
  if (self->mnPendingLoads > 0) --self->mnPendingLoads;
  if (self->mnPendingLoads != 0) return;
  if (self->mnState == kGettingReady) self->mnState = kReady;
  if (self->mbWaiting != 0) {
    // Takes back the one count that Update added when this actor ran out of loaded animations.
    if (self->mpCutscene != nullptr) --self->mpCutscene->mnWaiting;
    self->mbWaiting = 0;
  }
  ++self->mnLoaded;
}

// Replaces kNotStarted with the animation's length in seconds. A call that comes after Stop is
// ignored, and a null animation gives 0, so the next Update moves on.
void ActorComponent::UserAnimCB(Character*, void* arg, SkelAnim* anim) {
  auto* self = static_cast<ActorComponent*>(arg);
  if (self->mnState != kPlaying) return;
  self->mfTimeLeft = anim != nullptr ? SkelAnim_Duration(anim) / ANIM_TICKS_PER_SECOND : 0.0f;
}

void ActorComponent::GetReady() {
  // Set before LoadAnim, since AnimLoadedCB may run inside it and only turns kGettingReady into
  // kReady. Set afterwards, it would overwrite that and the actor would never be ready.
  mnState = kGettingReady;
  const int player = PlayerIndex();
  mpPerson = player >= 0 ? PlayerMgr::GetPersonSim(player) : Cutscene_FindNpcPerson(mParams.who.get());
  mbHair = mpPerson != nullptr && mpPerson->mpHairCharacter != nullptr ? 1 : 0;
  if (mpPerson == nullptr || NumAnims() == 0) {
    // Nothing to load: ready at once (and with no person, nothing to play).
    mnState = kReady;
  } else {
    LoadAnim(0);
  }
  const u32 markers[2] = {mParams.startmarker.get(), mParams.endmarker.get()};
  for (int m = 0; m < 2; ++m) {
    if (markers[m] == 0 || mapRequest[m] != nullptr || mabMarker[m]) continue;
    mapRequest[m] = StreamedInstance_Create(markers[m], 0, 0);
    if (mapRequest[m] == nullptr) {
      OSReport("ActorComponent: marker instance %08X of object %08X cannot be had; the person stays where it is\n",
               markers[m], GetOwner()->mvId);
    }
  }
}

void ActorComponent::CheckRomInstanceStreaming() {
  for (int m = 0; m < 2; ++m) {
    StreamedInstance* entry = mapRequest[m];
    if (entry == nullptr) continue;
    const RomInstance* record = entry->RomInstance();
    if (record == nullptr) continue;
    // The placement is copied: the record may go once the entry is let go.
    mavMarkerPos[m] = V_t{record->position[0], record->position[1], record->position[2]};
    const Q_t q{record->rotation[0], record->rotation[1], record->rotation[2], record->rotation[3]};
    Mtx_t r;
    Mtx_Q(&r, &q);
    // The angle of the rotation's third row in the x-z plane: x 1, z 0 gives 0, and x 0, z 1 gives
    // a quarter turn.
    mafMarkerFacing[m] = std::atan2(r.m[2][2], r.m[2][0]);
    mabMarker[m] = true;
    // An empty slot is what IsReady looks for; mabMarker remembers that the placement was
    // obtained.
    mapRequest[m] = nullptr;
    entry->Delete(0);
  }
}

void ActorComponent::CancelRomInstanceStreaming() { ReleaseMarkers(); }

void ActorComponent::ReleaseMarkers() {
  for (StreamedInstance*& entry : mapRequest) {
    if (entry != nullptr) entry->Delete(0);
    entry = nullptr;
  }
}

// A marker that was not used or could not be requested has an empty slot too, so it does not hold
// the start back.
bool ActorComponent::IsReady() const {
  if (mnState != kReady) return false;
  return mapRequest[0] == nullptr && mapRequest[1] == nullptr;
}

// Without a person the state still becomes kPlaying, but Update does nothing and the actor waits
// for Stop.
void ActorComponent::Start() {
  const bool placed = mabMarker[0];
  const int player = PlayerIndex();
  PersonSim* person = mpPerson;
  if (person != nullptr) {
    const V_t position = placed ? mavMarkerPos[0] : person->mvPos;
    const f32 facing = placed ? mafMarkerFacing[0] : person->mfAngle;
    if (player >= 0) {
      PlayerMgr::EnterCutsceneMode(&position, facing, placed ? 1 : 0, player);
      // Asked for again, so that the rest of the scene acts on the person the player has after the
      // switch.
      person = PlayerMgr::GetPersonSim(player);
    } else {
      Cutscene_NpcEnterCutsceneMode(mParams.who.get(), &position, facing, placed ? 1 : 0);
    }
  }
  mpPerson = person;
  if (mpPerson != nullptr) {
    mbHidden = mParams.hide.get() != 0 ? 1 : 0;
    // Read before SetDontRender changes the flag, so that Stop can restore it.
    mbWasHidden = (mpPerson->mnFlags & kPsfDontRender) != 0 ? 1 : 0;
    mpPerson->SetDontRender(mbHidden);
    mpPerson->mnFlags &= ~kPsfHeadTurning;
  }
  mnState = kPlaying;
  // Zero makes the first Update go straight on to entry 0.
  mfTimeLeft = 0.0f;
}

void ActorComponent::PlayAnim(u32 i) {
  Character* body = mpPerson->mpCharacter;
  // Set before the call: if UserAnimCB runs inside it, the length it stores must not be
  // overwritten.
  mfTimeLeft = kNotStarted;
  if (body == nullptr ||
      body->PlayAnim(static_cast<int>(AnimId(i)), 0, nullptr, 0.0f, UserAnimCB, this, 0.0f, 0, nullptr, nullptr, 0) == 0) {
    OSReport("ActorComponent: animation %08X of object %08X was not played\n", AnimId(i), GetOwner()->mvId);
    // An animation that cannot be played is skipped at the next Update instead of blocking the
    // list.
    mfTimeLeft = 0.0f;
  }
}

void ActorComponent::Update(float dt) {
  Component::Update(dt);
  if (mpPerson == nullptr) return;
  if (mnState == kGettingReady || mnState == kReady) {
    CheckRomInstanceStreaming();
    return;
  }
  if (mnState != kPlaying) return;

  // The clock stands still until UserAnimCB has set a real length. A 2 second animation then lasts
  // until the steps of dt add up to 2.
  if (mfTimeLeft < kNotStarted) mfTimeLeft -= dt;
  if (mfTimeLeft > 0.0f) {
    const int notes = mpPerson->mpCharacter != nullptr ? mpPerson->mpCharacter->GetNotesMainAnim() : 0;
    if ((notes & kNoteVoice) != 0) {
      const ComponentListHeader* voices = mParams.voicelines.get();
      // Each voice note takes the next line of the list; notes beyond its end are silent.
      if (mnNextVoice < ListCount(voices)) mpPerson->PlayVO(voices->Word(mnNextVoice++));
    }
    if ((notes & kNoteHide) != 0) {
      // Each hide note flips the state, so a person who starts visible is hidden by the first and
      // shown by the second.
      mbHidden = mbHidden != 0 ? 0 : 1;
      mpPerson->SetDontRender(mbHidden);
    }
    return;
  }
  // Keeps the cutscene's count from being raised again on each frame of the same wait.
  if (mbWaiting != 0) return;
  // The last entry stays held until Stop, and since the person is still bound, IsDone stays false
  // until then.
  if (mnNextAnim >= NumAnims()) {
    mnState = kIdle;
    return;
  }
  if (mnNextAnim > 0 && mnReleased < mnNextAnim) {
    ReleaseAnim(mnNextAnim - 1u);
    mnReleased = mnNextAnim;
  }
  // Entry n is loaded once mnLoaded is above n. With entry 0 played and entry 1 still loading,
  // both values are 1 and the actor waits.
  if (mnNextAnim == mnLoaded) {
    // Late: the whole cutscene waits for this animation.
    mbWaiting = 1;
    if (mpCutscene != nullptr) ++mpCutscene->mnWaiting;
    return;
  }
  const u32 playing = mnNextAnim++;
  PlayAnim(playing);
  if (mnNextAnim < NumAnims()) LoadAnim(mnNextAnim);
}

void ActorComponent::Stop() {
  if (mpPerson != nullptr) {
    // A skipped cutscene does not keep talking over the game.
    mpPerson->StopVO();
    mpPerson->mnFlags |= kPsfHeadTurning;
    mpPerson->SetDontRender(mbWasHidden);
    const bool placed = mabMarker[1];
    const V_t position = placed ? mavMarkerPos[1] : mpPerson->mvPos;
    const f32 facing = placed ? mafMarkerFacing[1] : mpPerson->mfAngle;
    const int player = PlayerIndex();
    if (player >= 0) {
      PlayerMgr::ExitCutsceneMode(&position, facing, placed ? 1 : 0, player);
    } else {
      Cutscene_NpcExitCutsceneMode(mParams.who.get(), &position, facing, placed ? 1 : 0);
    }
    // Must come before Reset, which clears the person and the counters that the release needs.
    ReleaseHeldAnims();
  }
  // An actor stopped while waiting takes its count back, or the cutscene would go on waiting for
  // it.
  if (mbWaiting != 0 && mpCutscene != nullptr) --mpCutscene->mnWaiting;
  ReleaseMarkers();
  // Always back to idle with no person, so that the cutscene can end.
  Reset();
}

// Nothing is stored for an actor: it reads no bytes, returns p unchanged and starts over from
// idle.
const void* ActorComponent::PersistenceLoad(const void* p) {
  ReleaseHeldAnims();
  Init();
  return p;
}

void ActorComponent::PersistenceReset() {
  ReleaseHeldAnims();
  Init();
}

template class ComponentFactoryOf<ActorComponent>;
