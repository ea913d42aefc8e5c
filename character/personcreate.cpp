// Making a person in its pool slot and taking it apart again, and the small
// calls that change a living person's configuration.
#include <cmath>

#include "character/character.h"
#include "character/characterdesc.h"
#include "character/locomotion.h"
#include "character/personmarkers.h"
#include "character/personmath.h"
#include "character/carryobject.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/skelbone.h"
#include "character/bonearray.h"
#include "core/descmgr.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/streamedinstance.h"
#include "host/physics/rigidbody.h"
#include "physics/materialpropertiescomponent.h"
#include "render/lightmgr.h"
#include "render/lightstate.h"
#include "physics/triggercomponent.h"
#include "physics/triggerlistener.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "script/vmobject.h"
#include "sound/soundemitter.h"
#include "sound/soundmgr.h"

using namespace personmath;

namespace {

constexpr u32 kDamageListenerFilter = 0xF800000Au;
constexpr u32 kPoiListenerFilter = 0xF8010000u;
constexpr u32 kAttractTriggerBit = 0x100u;
constexpr f32 kAmbientFade = 1.0f;

// Checked before container calls so that a person can be made and destroyed without a container
// manager.
bool ContainersAvailable() { return ComponentContainerMgr::mpMgr != nullptr; }

// While no setter is registered, Create leaves the heat component as its archetype made it.
PersonHeatSetter sHeatSetter = nullptr;

// Takes the address of the slot so that it can null it: a second call does nothing, which lets
// Destroy run on a person that was only partly made.
void ReleaseContainer(ComponentContainer** c) {
  if (*c != nullptr) {
    (*c)->Release();
    *c = nullptr;
  }
}

// The pointer is cleared even when the script machine is already gone; only the unlock needs the
// machine.
void UnlockCallback(VM::VMObject** fn) {
  if (*fn != nullptr) {
    if (VM::IsCreated()) VM::UnlockObject(*fn);
    *fn = nullptr;
  }
}

// The listener takes its new word; when it is in the broadphase it is taken
// out and put back so that its pairs follow the word.
void RefreshListener(TriggerListener* listener, u32 filter) {
  listener->maSlots[0].mvFilter = filter;
  listener->ApplyFilters(1);
}

// With orIn the bits the archetype gave the trigger stay and the new ones are added, as Create
// does; without it the word is replaced, as in ChangeDesc. A triggerGroup of 4 with attract adds
// 0x105 in Create, while ChangeDesc with the same group sets the word to 5.
void SetTriggerFilter(ComponentContainer* container, u32 filter, bool orIn) {
  if (container == nullptr) return;
  auto* trigger = static_cast<TriggerComponent*>(container->GetComponentByType(TriggerComponent::kType));
  if (trigger == nullptr) return;
  trigger->mvFilter = orIn ? (trigger->mvFilter | filter) : filter;
  // Applying takes a trigger in the broadphase out and puts it back, so that
  // its pairs follow the new word; one outside only copies the word.
  trigger->ApplyFilter();
}

}  // namespace

void PersonSim_SetHeatSetter(PersonHeatSetter setter) { sHeatSetter = setter; }

// Runs when the streamed effect arrives. Until then mpStunnedFx is null, and Destroy relies on
// that to choose between releasing the container and cancelling the request.
void PersonSim::StunnedEffectCB(void* person, ComponentContainer* container) {
  static_cast<PersonSim*>(person)->mpStunnedFx = container;
}

// Builds the person in dependency order: placement, light, locomotion, body, then what hangs on
// the body's markers, then listeners, physics and the first state. Returns 1, or 0 when the body
// is refused, in which case Destroy has already run. With bare set, the person gets no hair,
// marker effects or weapons. A missing effect, weapon or light does not stop the creation.
int PersonSim::Create(const V_t* pos, float angle, const PersonSimDesc* desc, const CharacterDesc* charDesc,
                      int animTable, int charOption, int bare, int throwInstance, int physical, int keyFrameBody,
                      int player, VM::VMObject* voLookup, TalmyrObject* owner, int splineArg) {
  // Every field back to its start; the arguments follow.
  ResetForCreate();
  mbActive = 1;
  mpDesc = desc;
  mpVOLookupTable = voLookup;
  mpOwner = owner;
  mnThrowInstance = throwInstance;
  // Set before the light state and the listeners below, which are given the address of mvPos.
  mvPos = *pos;
  mfAngle = mfStartAngle = mfFacing = angle;
  mfGroundY = mfPelvisGroundY = pos->y;

  mnFlags = kPsfCreationFlags;
  if (keyFrameBody != 0) {
    mnFlags |= kPsfKeyFrameBody;
    // Without this flag UpdateManipulatedBones picks no target, so such a person does not turn its
    // head toward points of interest.
    mnFlags &= ~kPsfHeadTurning;
  }
  // Comes after position and angle are set and before mMtx and mRenderMtx are used to place
  // containers.
  CalcPlayerMtx();
  mnPlayer = static_cast<s8>(player);
  mnName = player > 0 ? kNamePlayer : 0;
  mnFlashlightStep = 4;
  // A moving receiver the size of the person's capsule; without a free state
  // (or a light manager) the person is drawn unlit.
  mpLightState = LightMgr::NewLightState(1, &mvPos, (desc->proxylength.get() + desc->proxyradius.get()) * 0.5f, nullptr);
  if (mpLightState != nullptr) {
    if (player > 0) {
      mpLightState->mFlags |= LIGHTSTATE_FLAG_PLAYER;
    } else {
      // The complement is computed as an int, hence the cast back to the width of the flags.
      mpLightState->mFlags &= static_cast<u16>(~LIGHTSTATE_FLAG_PLAYER);
    }
    mpLightState->mFlags |= LIGHTSTATE_FLAG_DYNAMIC;
  }

  mpLocoMotion = LocoMotion_CreateForPerson(this, splineArg);

  mpCharacterDesc = charDesc;
  mnAnimTable = animTable;
  if (charDesc != nullptr) {
    mpCharacter = Character::Create(charDesc, animTable, NoteTrackCB, this, charOption);
    if (mpCharacter == nullptr) {
      // Refused (reported): the person is not made.
      Destroy();
      // Destroy can be called this early because the parts not yet made are still null from the
      // reset.
      return 0;
    }
    // Belongs to the body just made, so it is skipped for a person without a character descriptor.
    FindBodyBones();
  }

  // Hair, started on the body's animation.
  if (desc->hairdesc != 0u && bare == 0) {
    mpHairDesc = FindHairDesc(desc->hairdesc);
    mpHairCharacter = MakeHair(mpHairDesc);
    PlayHairWithBody();
  }

  // Own container with its trigger and material.
  if (ContainersAvailable()) {
    mpContainer = ComponentContainerMgr::CreateContainer(&mMtx, desc->archetype, 1, 0, 0, nullptr);
    const u32 attract = desc->attract != 0 ? kAttractTriggerBit : 0u;
    // Bit 1 is always set, besides the descriptor's group. The bits are added to what the
    // archetype put in the trigger.
    SetTriggerFilter(mpContainer, desc->triggerGroup | 1u | attract, true);
    if (mpContainer != nullptr) {
      // Listeners that perceive persons (the NPCs' world databases) find the
      // person behind its trigger.
      if (auto* trigger = static_cast<TriggerComponent*>(mpContainer->GetComponentByType(TriggerComponent::kType)))
        trigger->mpUser = this;
      mpMaterial = static_cast<MaterialPropertiesComponent*>(
          mpContainer->GetComponentByType(MaterialPropertiesComponent::kType));
      if (Component* heat = mpContainer->GetComponentByType(kPersonHeatComponentType)) {
        if (sHeatSetter != nullptr) sHeatSetter(heat, desc->heatfactor.get());
      }
    }
  }

  if (bare == 0 && ContainersAvailable()) {
    // Ties each archetype to its marker and to the member that will own the container. Beam moves
    // the effects by the same markers, so a change of marker here has to be made there too.
    struct Effect {
      u32 archetype;
      int marker;
      ComponentContainer** slot;
    };
    const Effect effects[] = {{desc->fxBody, kMarkerBodyFx, &mpBodyFx},
                              {desc->fxEyeCenter, kMarkerEyeCenter, &mpEyeCenterFx},
                              {desc->fxEyeLeft, kMarkerEyeLeft, &mpEyeLeftFx},
                              {desc->fxEyeRight, kMarkerEyeRight, &mpEyeRightFx}};
    for (const Effect& e : effects) {
      if (e.archetype == 0u) continue;
      // A model without the marker gets no effect there.
      const Mtx_t* marker = FindMarker(e.marker);
      if (marker == nullptr) continue;
      const Mtx_t at = Mul(*marker, mMtx);
      *e.slot = ComponentContainerMgr::CreateContainer(&at, e.archetype, 1, 0, 0, nullptr);
    }
    // Of the four effects only the body's is started here.
    if (mpBodyFx != nullptr) mpBodyFx->SendMsg(MSG_START, 0);

    // The index in this array is the weapon location passed to SetWeapon and used in mapWeapon, so
    // the order must match the location numbers.
    const u32 weapons[kNumWeaponLocations] = {desc->weaponHandLeft, desc->weaponHandRight, desc->weaponFootLeft,
                                              desc->weaponFootRight, desc->weaponHead};
    for (int location = 0; location < kNumWeaponLocations; ++location) {
      if (weapons[location] == 0u) continue;
      StreamedInstance* inst = StreamedInstance_Create(weapons[location], 0, 0);
      if (inst == nullptr) continue;
      ComponentContainer* weapon = ComponentContainerMgr::CreateContainer(&mRenderMtx, inst, 1, 0, nullptr);
      // The instance is needed only to create the container and is deleted whether or not that
      // succeeded.
      inst->Delete(0);
      // Placed as any weapon is: owner, hand mesh, marker, occlusion, the held message.
      if (weapon != nullptr) SetWeapon(location, weapon, 0);
    }
  }

  if (desc->stunned != 0u && ContainersAvailable()) {
    // This effect is streamed: the call hands over a callback and this person instead of returning
    // a container to keep here.
    ComponentContainerMgr::CreateContainer(desc->stunned, &mMtx, 1, StunnedEffectCB, this, 0, nullptr);
  }

  mpDamageListener = TriggerListener::Create(&mvPos, 0.0f, DamageCBEnter, DamageCBExit, this,
                                             nullptr, nullptr, 0);
  if (mpDamageListener != nullptr) {
    // The filter is set before Add, so the listener enters the broadphase with its final word and
    // makes no pairs under another one.
    RefreshListener(mpDamageListener, kDamageListenerFilter);
    mpDamageListener->Add();
  }
  // This listener has no callbacks. It is given mapPoi with its counter and capacity instead, and
  // UpdateManipulatedBones reads the points from there each frame.
  mpPoiListener =
      TriggerListener::Create(&mvPos, desc->poi_listener_radius, nullptr, nullptr, this, mapPoi, &mnPoi, kMaxPoi);
  if (mpPoiListener != nullptr) {
    RefreshListener(mpPoiListener, kPoiListenerFilter);
    mpPoiListener->Add();
  }

  for (int m = 0; m < kMaxBoneManips; ++m) {
    mnInterest[m] = 0;
    mpInterestTarget[m] = nullptr;
  }
  // Needs the body, whose pose it searches; the interest lists are emptied first because they
  // belong to the manipulators set up here.
  FindManipulatedBones();

  if (physical != 0) mnFlags |= kPsfPhysical;
  InitPhysical(physical);

  // The state is written directly and then entered, because there is no earlier state to leave.
  mnState = desc->spawneffect != 0u ? kPsSpawn : kPsIdle;
  EnterState(mnState);
  if (VM::IsCreated()) TalmyrActivate();  // no script object without a script machine
  return 1;
}

// Takes apart whatever exists, so it serves both a finished person and one whose creation failed.
// Streaming requests that carry this person's address are cancelled as well; otherwise their
// callbacks could write into the pool slot after another person has taken it.
void PersonSim::Destroy() {
  // Stays set until the parts are gone, so code called during the teardown can tell that the
  // person is on its way out.
  mnFlags |= kPsfDestroying;
  if (mnState >= 0 && mnState < kPsNumStates) {
    const StateFn exit = maFuncTable[mnState].exit;
    // The state's exit runs first, while the body, containers and emitters it may use still exist.
    if (exit != nullptr) (this->*exit)();
  }
  LightMgr::DeleteLightState(mpLightState);
  mpLightState = nullptr;

  if (mpAmbientEmitter != nullptr) {
    mpAmbientEmitter->StopWithFade(kAmbientFade);
    mpAmbientEmitter->Release();
    mpAmbientEmitter = nullptr;
  }
  mnAmbientSound = 0;

  // Each of these script functions is held by a lock, which has to be given back or the object
  // would stay locked after the person is gone.
  UnlockCallback(&mpHealthChangedCB);
  UnlockCallback(&mpMeleeHitCB);
  UnlockCallback(&mpMagicHitCB);
  UnlockCallback(&mpFumesHitCB);
  UnlockCallback(&mpDeathCB);
  UnlockCallback(&mpSwitchCharacterCB);
  UnlockCallback(&mpUserAnimEndCB);
  UnlockCallback(&mpBalanceLoseCB);
  UnlockCallback(&mpBalanceHangCB);
  UnlockCallback(&mpBalanceFallCB);

  ReleaseAttachContainer();
  mpAttachMtx = nullptr;
  ReleaseContainer(&mpContainer);
  if (mpDamageListener != nullptr) mpDamageListener->Destroy();
  if (mpPoiListener != nullptr) mpPoiListener->Destroy();
  mpDamageListener = mpPoiListener = nullptr;

  ReleaseContainer(&mpBreath);
  ReleaseContainer(&mpBodyFx);
  ReleaseContainer(&mpEyeCenterFx);
  ReleaseContainer(&mpEyeLeftFx);
  ReleaseContainer(&mpEyeRightFx);
  HoldCarried(nullptr);
  SetPendingCarry(nullptr);
  // Iterates by reference so that the release nulls the slot itself. The owner is cleared first,
  // while the slot still names the weapon.
  for (ComponentContainer*& weapon : mapWeapon) {
    PersonSim_ForgetWeaponOwner(weapon, this);
    ReleaseContainer(&weapon);
  }
  ReleaseContainer(&mpDizzyFx);

  if (mpStunnedFx != nullptr) {
    ReleaseContainer(&mpStunnedFx);
  } else if (mpDesc != nullptr && mpDesc->stunned != 0u && ContainersAvailable()) {
    // No container although the descriptor names one: the request may still be streaming.
    ComponentContainerMgr::CancelStreamingContainer(this, StunnedEffectCB);
  }
  for (AttachPending& request : maAttachPending) {
    // Each attach request was identified by its own address, not by the person, so each is
    // cancelled separately before its record is cleared.
    if (request.person != nullptr && ContainersAvailable()) {
      ComponentContainerMgr::CancelStreamingContainer(&request, AttachObjectCB);
    }
    request = {};
  }
  mnAttachPending = 0;
  for (int i = 0; i < mnAttached && i < kMaxAttached; ++i) ReleaseContainer(&maAttached[i].container);
  mnAttached = 0;
  // The hair gear goes with its hair, and one still streaming in is not
  // handed to whoever takes this record next.
  RemoveHeadGear();
  if (ContainersAvailable()) ComponentContainerMgr::CancelStreamingContainer(this, HeadGearCB);

  delete mpCharacter;
  delete mpHairCharacter;
  delete mpOldHairCharacter;
  mpCharacter = mpHairCharacter = mpOldHairCharacter = nullptr;

  ReleaseContainer(&mpBodyTrigger);
  if (mpKeyFrameBody != nullptr) {
    // Events and zones depend on the key-frame body, so they go before its reference is dropped.
    SetEvents(0);
    DestroyZoneList();
    mpKeyFrameBody->removeReference();
    mpKeyFrameBody = nullptr;
  }
  mpOldPhysics = nullptr;
  // The shadow-map manager keeps few maps: a person taken apart gives its
  // own back.
  SetShadowType(1);

  mnFlags &= ~kPsfDestroying;
  mbActive = 0;
  if (mpLocoMotion != nullptr) {
    mpLocoMotion->Destroy();
    delete mpLocoMotion;
    mpLocoMotion = nullptr;
  }
  PersonSim_StopEmitter(&mpRegenEmitter);
  // A person taken apart while dizzy never leaves that state.
  PersonSim_StopEmitter(&mpDizzyEmitter);
  CancelHint();
  if (VM::IsCreated()) TalmyrDeactivate();
}

// Swaps the descriptor of a living person and refreshes physics and trigger filter. The body,
// hair, effects and weapons made from the old descriptor are not rebuilt here.
void PersonSim::ChangeDesc(const PersonSimDesc* desc) {
  mpDesc = desc;
  InitPhysical((mnFlags & kPsfInWorld) != 0 ? 1 : 0);
  // The new group replaces the word; the attract bit is not carried over.
  SetTriggerFilter(mpContainer, desc->triggerGroup | 1u, false);
}

// The id is stored even without a body, so it is not lost.
void PersonSim::ChangeAnimTable(int id) {
  mnAnimTable = id;
  if (mpCharacter != nullptr) mpCharacter->ChangeAnimTable(id);
}

void PersonSim::ChangeVOLookupTable(VM::VMObject* fn) { mpVOLookupTable = fn; }

void PersonSim::Loaded() {
  if (mpCharacter != nullptr) mpCharacter->Loaded();
  if (mpHairCharacter != nullptr) mpHairCharacter->Loaded();
  if (mpSwitchCharacterCB != nullptr) {
    // The call is queued before the unlock, which clears the pointer. The callback therefore fires
    // once per switch, and a later Loaded does not repeat it.
    DScriptMgr::DelayedCall(mpSwitchCharacterCB, 0, 0);
    UnlockCallback(&mpSwitchCharacterCB);
  }
}

// Called when the emitter is deleted from the sound side; clearing the pointer keeps
// SetAmbientSound and Destroy from using a dead emitter.
void PersonSim::AmbientSoundEmitterDeleteCB(void* person) {
  static_cast<PersonSim*>(person)->mpAmbientEmitter = nullptr;
}

// Setting the id already in use leaves the sound playing without a restart. An id of 0 fades the
// old sound out and starts none.
void PersonSim::SetAmbientSound(unsigned int id) {
  if (id == mnAmbientSound) return;
  if (mpAmbientEmitter != nullptr) {
    mpAmbientEmitter->StopWithFade(kAmbientFade);
    mpAmbientEmitter->Release();
    mpAmbientEmitter = nullptr;
  }
  mnAmbientSound = id;
  StartAmbientEmitter();
}

// Does nothing when there is no sound to play or one is already running, so it can be called
// repeatedly. If the sound manager does not exist yet, the id is kept and a later call can start
// it.
void PersonSim::StartAmbientEmitter() {
  if (mnAmbientSound == 0u || mpAmbientEmitter != nullptr) return;
  Halvoran::Sound::SoundMgr* sound = Halvoran::Sound::SoundMgr::GetIfCreated();
  if (sound == nullptr) return;
  mpAmbientEmitter = sound->CreateEmitter(Halvoran::Crc32::FromValue(mnAmbientSound), AmbientSoundEmitterDeleteCB, this, 0);
  if (mpAmbientEmitter != nullptr) {
    // Silent before the start, so that the fade-in begins from zero instead of with a burst at
    // full volume.
    mpAmbientEmitter->SetVolume(0.0f);
    mpAmbientEmitter->Start();
    mpAmbientEmitter->FadeTo(1.0f, kAmbientFade);
  }
}
