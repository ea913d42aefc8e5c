/*
 * Builds a live game camera from a placed object's instance entry and runs a second component that
 * commands its clock. Turning the camera on makes the record, gathers its tracks and sets the
 * clock's range. An update then moves the clock, samples the tracks into the record in the
 * object's local space, fires the notes passed on the way, converts the pose to world space and
 * writes the matrix back to the container. The animator holds no time of its own: it sends play,
 * set and stop commands to the camera's clock and watches for its finished flag.
 */
#include "player/cameracomponent.h"

#include <algorithm>

#include "character/animkeys.h"
#include "character/notetrack.h"
#include "core/db.h"
#include "host/os.h"
#include "entity/componentcontainer.h"
#include "entity/instancerecord.h"
#include "player/cutscenehooks.h"
#include "player/playermgrhooks.h"
#include "render/halomgr.h"

// Both ids are hashes of the type names, so renaming a type without meaning to change its id stops
// the build here.
static_assert(CameraComponent::kType == 0x3B1CEE05u);
static_assert(CameraAnimatorComponent::kType == 0xD9250A51u);

const ComponentStructDescEntry aCameraComponentStructDesc[3] = {
    ComponentField("isactive", FieldWord, offsetof(CameraComponentParams, isactive)),
    ComponentField("createmessage", FieldWord, offsetof(CameraComponentParams, createmessage)),
    ComponentField("destroymessage", FieldWord, offsetof(CameraComponentParams, destroymessage)),
};

namespace {

constexpr u32 kInstanceEntryCamera = 5;
constexpr f32 kDegreesPerRadian = 57.2958f;
constexpr int kMaxObjectTracks = 4;

V_t ReadV(const be_u32* w) {
  return V_t{host::ReadBig<f32>(w + 0), host::ReadBig<f32>(w + 1), host::ReadBig<f32>(w + 2)};
}
f32 ReadF(const be_u32* w) { return host::ReadBig<f32>(w); }

// A key's time in ticks; a 16-bit rotation key keeps it in frames of 160 ticks.
f32 KeyTicks(const AnimTrack* track, u32 i) { return AnimTrack_KeyTime(track, i); }

// Either range mode of the track repeats.
bool IsCyclic(const AnimTrack* track) {
  return (track->flags & ANIMTRACK_BEFORE_MASK) == 1 || ((track->flags & ANIMTRACK_AFTER_MASK) >> ANIMTRACK_AFTER_SHIFT) == 1;
}

f32 FovDegrees(f32 radians, f32 aspect) { return radians * kDegreesPerRadian / aspect; }

// The floats each slot reads from its track's value.
constexpr u32 kSlotFloats[CameraComponent::kNumSlots] = {3, 3, 4, 1, 1, 1, 1};
// Room for the widest value any key type writes, as the other track readers keep.
constexpr u32 kTrackValueFloats = 16;

// A track from data can be of any key type: one whose value is narrower than
// what its slot reads would leave the slot reading another slot's floats.
const AnimTrack* TrackForSlot(const AnimTrack* track, CameraComponent::Slot slot, u32 objectId) {
  // A wider track is accepted and its extra floats are ignored; a narrower one is dropped. A
  // three-float track offered for the rotation slot, which reads four, is logged and leaves the
  // slot empty, so the camera falls back on the entry's own rotation.
  if (track == nullptr) return nullptr;
  const u32 floats = AnimKeyType_OutputFloats(track->keyType);
  if (floats >= kSlotFloats[slot]) return track;
  OSReport("CameraComponent: object %08X: a track of key type %u gives %u floats where slot %d reads %u; not used\n",
           objectId, track->keyType, floats, static_cast<int>(slot), kSlotFloats[slot]);
  return nullptr;
}

const CameraTrackLookup kDatasetTracks = {DB_GetAnimTrackAll, [](u32 key) -> const AnimTrack* { return DB_GetAnimTrack(key); }};
const CameraTrackLookup* spTracks = &kDatasetTracks;

}  // namespace

void CameraComponent_SetTrackLookup(const CameraTrackLookup* lookup) {
  spTracks = lookup != nullptr ? lookup : &kDatasetTracks;
}

CameraComponent::CameraComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
  TimeCtrl_Init(&mTime, 0.0f, 0.0f);
}

CameraComponent::~CameraComponent() {
  // The component owns the camera record: it is made in CameraCreate and deleted either here or in
  // TurnOff, which clears the pointer.
  if (mpCamera != nullptr) CamGame_Delete(mpCamera);
}

void CameraComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void CameraComponent::Init() { GetOwner()->EnableMovable(); }

const be_u32* CameraComponent::InstanceCamera() const {
  const RomInstance* record = GetOwner()->GetRomInstance();
  if (record == nullptr) return nullptr;
  u32 bytes = 0;
  const be_u32* entry = RomInstance_FindStreamEntry(record, kInstanceEntryCamera, &bytes);
  // An entry must hold all 19 words (76 bytes), because callers read up to word 18, the last track
  // id, without checking the length again.
  if (entry == nullptr || bytes < kInstanceCameraWords * 4) return nullptr;
  return entry;
}

// Sets the clock up afresh as well as the record, so a saved time or an animation command has to
// be applied after this call or it is lost. With a camera already present it returns at once and
// leaves the clock alone.
void CameraComponent::CameraCreate() {
  if (mpCamera != nullptr) return;
  const be_u32* rec = InstanceCamera();
  if (rec == nullptr) {
    OSReport("CameraComponent: object %08X has no instance camera entry of %u words; the camera stays off\n",
             GetOwner()->mvId, kInstanceCameraWords);
    return;
  }
  mpCamera = CamGame_New(0.0f, 0.0f, 0.0f);
  if (mpCamera == nullptr) {
    OSReport("CameraComponent: no memory for the camera of object %08X\n", GetOwner()->mvId);
    return;
  }
  Cam& cam = mpCamera->cam;
  cam.type = CAM_EYE_TARGET;
  cam.eye = ReadV(rec + 0);
  cam.look = ReadV(rec + 3);
  cam.rot = Q_t{ReadF(rec + 6), ReadF(rec + 7), ReadF(rec + 8), ReadF(rec + 9)};
  // Near, far, aspect and field of view replace the new record's own values only when above zero.
  // The aspect has to be settled before the field of view, which is divided by it.
  if (ReadF(rec + 10) > 0.0f) cam.nearClip = ReadF(rec + 10);
  if (ReadF(rec + 11) > 0.0f) cam.farClip = ReadF(rec + 11);
  if (ReadF(rec + 13) > 0.0f) cam.aspect = ReadF(rec + 13);
  if (ReadF(rec + 12) > 0.0f) cam.fovY = FovDegrees(ReadF(rec + 12), cam.aspect);
  // Any non-zero component makes the quaternion decide the direction instead of the look-at point.
  // A channel 4 track found below can still override this choice.
  if (cam.rot.x != 0.0f || cam.rot.y != 0.0f || cam.rot.z != 0.0f || cam.rot.w != 0.0f) cam.type = CAM_EYE_ROTATION;
  mRotation = cam.rot;

  // The cursors belong to the keys of the tracks they were used with, so they start again whenever
  // the slots are refilled.
  std::fill(std::begin(maCursors), std::end(maCursors), u16{0});
  std::fill(std::begin(mapTracks), std::end(mapTracks), nullptr);
  mpNoteTrack = nullptr;
  const AnimTrack* own[kMaxObjectTracks] = {};
  const int n = spTracks->findAll(GetOwner()->mvId, kMaxObjectTracks, own);
  for (int i = 0; i < n; ++i) {
    const AnimTrack* t = own[i];
    if (t->keyType == ANIMKEY_NOTE) {
      mpNoteTrack = t;
      continue;
    }
    switch (t->channel) {
      // Channel 1 fills the slot that Evaluate writes to the look-at point. The camera's position
      // has no channel here; its track comes only from the id in word 14.
      case 1: mapTracks[kEye] = TrackForSlot(t, kEye, GetOwner()->mvId); break;
      case 2: mapTracks[kRotation] = TrackForSlot(t, kRotation, GetOwner()->mvId); break;
      case 4:
        // Shares the slot with channel 2, so the later track in the list wins. The camera type
        // changes only if the track was accepted.
        mapTracks[kRotation] = TrackForSlot(t, kRotation, GetOwner()->mvId);
        if (mapTracks[kRotation] != nullptr) cam.type = CAM_EYE_TARGET_FIXED;
        break;
      default: break;
    }
  }
  const Slot named[] = {kPosition, kNear, kFar, kFov, kCut};
  for (int i = 0; i < 5; ++i) {
    // Words 14 to 18 follow the order of the array above, so the two must be changed together.
    const u32 id = rec[14 + i].get();
    mapTracks[named[i]] = id != 0 ? TrackForSlot(spTracks->find(id), named[i], GetOwner()->mvId) : nullptr;
  }

  // Starting from 0 keeps time zero inside the range: keys from 320 to 4800 ticks give 0 to 4800,
  // while a first key at -160 moves the start to -160.
  f32 start = 0.0f, end = 0.0f;
  bool cyclic = false;
  auto range = [&](const AnimTrack* t) {
    // The empty-track test also protects the last-key index below, where numKeys - 1u would wrap
    // round.
    if (t == nullptr || t->numKeys == 0) return;
    start = std::min(start, KeyTicks(t, 0));
    end = std::max(end, KeyTicks(t, t->numKeys - 1u));
    cyclic = cyclic || IsCyclic(t);
  };
  for (const AnimTrack* t : mapTracks) range(t);
  range(mpNoteTrack);
  TimeCtrl_Init(&mTime, start, end);
  // One repeating track, the note track included, is enough to give the whole clock a loop count
  // of 0 instead of 1.
  mTime.loops = cyclic ? 0.0f : 1.0f;
  TransformLocalToWorld();
}

void CameraComponent::TurnOn() {
  // The flag is set even if no record can be made, so code that needs the camera must test
  // mpCamera and not rely on kOn.
  mnFlags |= kOn;
  CameraCreate();
}

void CameraComponent::TurnOff() {
  mnFlags &= ~kOn;
  if (mpCamera != nullptr) CamGame_Delete(mpCamera);
  mpCamera = nullptr;
}

void CameraComponent::Message(u32 msg) {
  // Message 0 stands for an unset parameter; without this test it would match every parameter left
  // at 0.
  if (msg == 0) return;
  if (msg == mParams.createmessage.get()) TurnOn();
  if (msg == mParams.destroymessage.get()) TurnOff();
}

// Writes local-space values into the record, which TransformLocalToWorld must then convert. Slots
// without a track leave their fields untouched. The caller must have checked mpCamera.
void CameraComponent::Evaluate(f32 t) {
  Cam& cam = mpCamera->cam;
  f32 out[kTrackValueFloats] = {};
  auto interp = [&](Slot s) {
    // The track reader takes the time by pointer, so every slot gets its own copy and none can
    // disturb the time of the next.
    f32 time = t;
    return mapTracks[s] != nullptr && (AnimTrack_Interp(mapTracks[s], &maCursors[s], &time, out), true);
  };
  if (interp(kEye)) cam.look = V_t{out[0], out[1], out[2]};
  if (interp(kRotation)) {
    mRotation = Q_t{out[0], out[1], out[2], out[3]};
    if (cam.type != CAM_EYE_TARGET_FIXED) cam.rot = mRotation;
  }
  if (interp(kPosition)) cam.eye = V_t{out[0], out[1], out[2]};
  if (interp(kNear)) cam.nearClip = out[0];
  if (interp(kFar)) cam.farClip = out[0];
  if (interp(kFov)) cam.fovY = FovDegrees(out[0], cam.aspect);
  // Any non-zero value means live. Without a cut track the live flag keeps its initial set state,
  // so such a camera shows whenever it is on.
  if (interp(kCut)) {
    if (out[0] != 0.0f) {
      mnFlags |= kLive;
    } else {
      mnFlags &= ~kLive;
    }
  }
}

void CameraComponent::Update(float dt) {
  Component::Update(dt);
  if (mpCamera == nullptr) return;
  ComponentContainer* owner = GetOwner();
  const bool paused = (mTime.flags & TIMECTRL_PAUSED) != 0;
  // A paused camera on a container that is not movable has nothing new to show and is skipped. The
  // force flag lets one update through after a load, so that the restored time reaches the pose.
  if (paused && (mnFlags & kForceUpdate) == 0 && owner->IsMovable() == 0) return;
  // Cameras keep running while the game is frozen.
  if (PlayerMgr_TimeMultiplier() == 0.0f) dt = PlayerMgr_UnscaledDelta();

  const bool animated = mTime.length > 0.0f;
  // The time before the step is kept because the notes fired below are those between it and the
  // new time.
  const f32 t0 = mTime.time;
  if (animated) TimeCtrl_Update(&mTime, dt);
  const f32 t = mTime.time;
  Evaluate(t);

  // Read after Evaluate, which may just have changed the live flag from the cut track, and before
  // the notes, whose messages can switch the camera off.
  const bool showing = IsShowing();
  if (showing && (mnFlags & kWasLive) == 0) HaloMgr::ResetHaloTrailHistory();  // a cut
  mnFlags = showing ? (mnFlags | kWasLive) : (mnFlags & ~kWasLive);

  if (animated && mpNoteTrack != nullptr && t != t0) {
    int noteFlags = 0;
    Notetrack_Interp(mpNoteTrack, t, t0, mTime.length, &noteFlags, NotetrackCB, this,
                     (mTime.flags & TIMECTRL_REVERSE) != 0 ? 1 : 0);
  }
  if (mpCamera == nullptr) return;  // a note's message switched the camera off
  TransformLocalToWorld();
  Mtx_t m;
  CamGame_Mtx(mpCamera, &m);
  owner->mWorld = m;
  mpCamera->proj = m;
  mnFlags &= ~kForceUpdate;
}

void CameraComponent::NotetrackCB(const KeyNote* note, void* arg) {
  auto* self = static_cast<CameraComponent*>(arg);
  const f32 scale = note->timeScale;
  // A scale of 0, or a negative one other than -1, leaves the time multiplier as it is; 0.5 and -1
  // are both passed on.
  if (scale > 0.0f || scale == -1.0f) Cutscene_SetTimeMultiplier(scale);
  if (note->message.get() != 0) self->GetOwner()->SendMsg(note->message.get(), 0);
}

void CameraComponent::TransformLocalToWorld() {
  ComponentContainer* owner = GetOwner();
  const be_u32* rec = InstanceCamera();
  if (rec == nullptr || mpCamera == nullptr) return;
  Cam& cam = mpCamera->cam;
  // The record's eye and look already hold world values from the previous call. Only fields that
  // Evaluate has just refilled may be read from it; the others come from the entry again, or they
  // would be transformed twice.
  const V_t position = mapTracks[kPosition] != nullptr ? cam.eye : ReadV(rec + 0);
  const V_t look = mapTracks[kEye] != nullptr ? cam.look : ReadV(rec + 3);
  Mtx_MulV(&owner->mWorld, &position, &cam.eye);
  Mtx_MulV(&owner->mWorld, &look, &cam.look);
  if (cam.type == CAM_EYE_ROTATION) {
    // The local rotation is kept in mRotation for the same reason, since cam.rot is overwritten
    // with the world rotation below.
    const Q_t local = mapTracks[kRotation] != nullptr ? mRotation
                                                      : Q_t{ReadF(rec + 6), ReadF(rec + 7), ReadF(rec + 8), ReadF(rec + 9)};
    Q_t world;
    Q_Mtx(&world, &owner->mWorld);
    Q_MulQ(&cam.rot, &local, &world);
  }
}

const void* CameraComponent::PersistenceLoad(const void* p) {
  const auto* bytes = static_cast<const u8*>(p);
  // The switch comes before the clock is loaded, because making a camera initialises the clock and
  // would wipe the saved time.
  if (host::ReadBig<u32>(bytes) != 0) {
    TurnOn();
  } else {
    TurnOff();
  }
  TimeCtrl_Load(&mTime, reinterpret_cast<const TimeCtrlSave*>(bytes + 4));
  mnFlags |= kForceUpdate;
  return bytes + 16;
}

void* CameraComponent::PersistenceSave(void* p) {
  auto* bytes = static_cast<u8*>(p);
  // Only the on flag is kept, in 4 big-endian bytes followed by 12 for the clock. The live flags
  // are worked out again by later updates.
  host::WriteBig<u32>(bytes, mnFlags & kOn);
  TimeCtrl_Save(&mTime, reinterpret_cast<TimeCtrlSave*>(bytes + 4));
  return bytes + 16;
}

void CameraComponent::PersistenceReset() {
  if (mParams.isactive.get() != 0) {
    TurnOn();
  } else {
    TurnOff();
  }
  // Needed even after TurnOn, which does not rewind a camera that already exists.
  AnimSet(0.0f);
}

template class ComponentFactoryOf<CameraComponent, 20>;

// ---- the camera animator ----

#define CAC_FIELD(name, kind) ComponentField(#name, kind, offsetof(CameraAnimatorComponentParams, name))
// The three flag rows share one word and are told apart by their masks 0x1, 0x2 and 0x4.
const ComponentStructDescEntry aCameraAnimatorComponentStructDesc[10] = {
    CAC_FIELD(isactive, FieldWord),
    CAC_FIELD(startmessage, FieldWord),
    CAC_FIELD(stopmessage, FieldWord),
    CAC_FIELD(donemessage, FieldWord),
    ComponentField("isloop", FieldFlag, offsetof(CameraAnimatorComponentParams, flags), 0x1),
    ComponentStructDescEntry{0x6E023A40u, FieldFlag, offsetof(CameraAnimatorComponentParams, flags), 0x2, nullptr, 0},
    ComponentStructDescEntry{0xC4081B46u, FieldFlag, offsetof(CameraAnimatorComponentParams, flags), 0x4, nullptr, 0},
    CAC_FIELD(time, FieldFloat),
    ComponentStructDescEntry{0xD14D703Eu, FieldWord, offsetof(CameraAnimatorComponentParams, usestartpos), 0, nullptr, 0},
    CAC_FIELD(startpos, FieldFloat),
};
#undef CAC_FIELD

CameraAnimatorComponent::CameraAnimatorComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void CameraAnimatorComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void CameraAnimatorComponent::Init() {
  // Looked up once and kept. It stays null on a container without a camera, and the methods here
  // test for that.
  mpCamera = static_cast<CameraComponent*>(GetOwner()->GetComponentByType(CameraComponent::kType));
}

void CameraAnimatorComponent::Start() {
  mnDone = 0;
  if (mpCamera == nullptr) return;
  // The jump goes first so that the play command starts from the new position. With isloop set, a
  // time of 3 means three passes; with only 0x2 set, 0.5 plays to the middle; with neither, 0.5
  // jumps there.
  if (mParams.usestartpos.get() != 0) mpCamera->AnimSet(mParams.startpos);
  const u32 flags = mParams.flags.get();
  if ((flags & 0x1) != 0) {
    mpCamera->AnimPlay(mParams.time);
  } else if ((flags & 0x2) != 0) {
    mpCamera->AnimPlayTo(mParams.time);
  } else {
    mpCamera->AnimSet(mParams.time);
  }
}

void CameraAnimatorComponent::Message(u32 msg) {
  if (msg == 0) return;
  if (msg == mParams.startmessage.get()) {
    Start();
  } else if (msg == mParams.stopmessage.get() && mpCamera != nullptr) {
    mpCamera->AnimStop();
  }
}

void CameraAnimatorComponent::Update(float dt) {
  Component::Update(dt);
  if (mpCamera == nullptr || mpCamera->GetCamGame() == nullptr || mnDone != 0 || mParams.donemessage.get() == 0) return;
  if (mpCamera->AnimIsDone() == 0) return;
  // Set before sending, because the message may restart this animator: Start clears the flag, and
  // setting it afterwards would suppress the next done message.
  mnDone = 1;
  GetOwner()->SendMsg(mParams.donemessage.get(), 0);
}

const void* CameraAnimatorComponent::PersistenceLoad(const void* p) {
  const auto* bytes = static_cast<const u8*>(p);
  // Only the done flag is stored here; the position of the animation is saved with the camera
  // component.
  mnDone = static_cast<s32>(host::ReadBig<u32>(bytes));
  return bytes + 4;
}

void* CameraAnimatorComponent::PersistenceSave(void* p) {
  auto* bytes = static_cast<u8*>(p);
  host::WriteBig<u32>(bytes, static_cast<u32>(mnDone));
  return bytes + 4;
}

void CameraAnimatorComponent::PersistenceReset() {
  if (mParams.isactive.get() != 0) {
    Start();
  } else if (mpCamera != nullptr) {
    mpCamera->AnimStop();
  }
}

template class ComponentFactoryOf<CameraAnimatorComponent>;
