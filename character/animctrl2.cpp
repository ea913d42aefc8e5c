/*
 * Plays the animation tracks of an instance on one clock and turns them into a position, rotation,
 * scale and matrix. AnimStateRom_InitRomInstance gathers the tracks and their common interval, and
 * Init takes over those pointers without copying the keys, so the track data must outlive the
 * controller. Update advances the clock, samples each track by its kind, then rebuilds the matrix
 * if mbDirty is set. Note tracks call back into NoteTrackCB during that same pass. The playback
 * commands only change the clock, so the pose follows at the next Update.
 */
#include "character/animctrl2.h"

#include <cmath>

#include "character/animkeys.h"
#include "character/animtrack.h"
#include "character/notetrack.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/instancerecord.h"
#include "host/os.h"
#include "sound/soundemitter.h"
#include "sound/soundinfo.h"
#include "sound/soundmgr.h"

using Halvoran::Sound::SoundEmitter;
using Halvoran::Sound::SoundInfo;
using Halvoran::Sound::SoundMgr;

namespace {

// The instance's track entries the controller plays, by their index among
// the record's track words.
constexpr int kTrackWords[ANIMSTATE_MAX_TRACKS] = {0, 1, 2, 4};

enum TrackKind { kNone, kPosition, kRotation, kScale, kNotes };

TrackKind KindOf(const AnimTrack* track) {
  switch (track->keyType) {
    case ANIMKEY_LINV:
    case ANIMKEY_BEZV:
    case ANIMKEY_STPV:
    case 7:  // a position type without interpolator: sampled as nothing
      return kPosition;
    case ANIMKEY_LINQ:
    case ANIMKEY_LINQV:
    case ANIMKEY_TCBQ:
    case ANIMKEY_LINQ16:
    case ANIMKEY_LINQ8:
    case ANIMKEY_LINQ14:
      return kRotation;
    case ANIMKEY_LINV12:
    case ANIMKEY_BEZV13:
      return kScale;
    case ANIMKEY_NOTE:
      return kNotes;
    default:
      return kNone;
  }
}

// The mode before the range sits in the low bits and the one after it is shifted up; either being
// 1 counts.
bool RangeModeIsRepeat1(const AnimTrack* track) {
  return (track->flags & ANIMTRACK_BEFORE_MASK) == 1 ||
         ((track->flags & ANIMTRACK_AFTER_MASK) >> ANIMTRACK_AFTER_SHIFT) == 1;
}

}  // namespace

int AnimStateRom_InitRomInstance(const RomInstance* instance, AnimStateRom* out) {
  *out = AnimStateRom{};
  out->instanceId = instance->id;
  // An inverted interval, so the first keyed track replaces both ends. Tracks over 0 to 100 and 20
  // to 160 give 0 to 160.
  out->start = 1e6f;
  out->end = -1e6f;
  for (int word : kTrackWords) {
    const auto* track = reinterpret_cast<const AnimTrack*>(instance->tracks[word].get());
    if (track == nullptr) continue;
    // A track of the record's own entry stream comes from outside: it must
    // lie within its entry before anything evaluates it.
    u32 bytes = 0;
    const be_u32* entry =
        RomInstance_FindStreamEntry(instance, ROMINSTANCE_ENTRY_FIRST_TRACK + static_cast<u32>(word), &bytes);
    const char* why = nullptr;
    // The check needs the entry's byte size, so it runs only when the track is the entry that was
    // found.
    if (reinterpret_cast<const void*>(entry) == reinterpret_cast<const void*>(track) &&
        !AnimTrack_Check(track, bytes, &why)) {
      OSReport("AnimStateRom: instance %08x: track entry %u refused: %s\n", instance->id.get(),
               ROMINSTANCE_ENTRY_FIRST_TRACK + static_cast<u32>(word), why != nullptr ? why : "bad track");
      continue;
    }
    // Tracks are packed: with only words 0 and 4 present, the notes land in slot 1. A slot
    // therefore says nothing about the kind; KindOf does.
    out->tracks[out->count++] = track;
    const u32 keys = track->numKeys;
    if (keys > 0) {
      const f32 first = AnimTrack_KeyTime(track, 0), last = AnimTrack_KeyTime(track, keys - 1);
      if (first < out->start) out->start = first;
      if (last > out->end) out->end = last;
    }
    if (RangeModeIsRepeat1(track)) out->loop = 1;
  }
  // Tracks without keys leave the interval inverted at 1e6 to -1e6; it becomes an empty one at 0.
  if (out->count == 0 || out->end < out->start) out->start = out->end = 0.0f;
  return out->count;
}

AnimCtrl2::AnimCtrl2(const AnimStateRom* state, const V_t* position, const Q_t* rotation) {
  Init(state, position, rotation);
}

AnimCtrl2::~AnimCtrl2() { StopEmitter(); }

void AnimCtrl2::Init(const AnimStateRom* state, const V_t* position, const Q_t* rotation) {
  mvCount = state->count;
  for (int i = 0; i < ANIMSTATE_MAX_TRACKS; ++i) {
    mapTracks[i] = i < mvCount ? state->tracks[i] : nullptr;
    maCursors[i] = 0;
  }
  TimeCtrl_Init(&mTimeCtrl, state->start, state->end);
  mTimeCtrl.flags |= TIMECTRL_PAUSED;
  mTimeCtrl.loops = state->loop ? 0.0f : 1.0f;
  mPosition = position != nullptr ? *position : V_t{0, 0, 0};
  mRotation = rotation != nullptr ? *rotation : Q_t{0, 0, 0, 1};
  mScale = V_t{1, 1, 1};
  Mtx_QV(&mMatrix, &mRotation, &mPosition);
  mvNoteFlags = 0;
  mpEmitter = nullptr;
  mbEmitterOwned = 0;
  mpOwner = nullptr;
  mvSpeed = 1.0f;
  mbDirty = 1;
  // The clock is paused but mbDirty is set, so this samples the pose at the start and makes the
  // matrix valid before the first Play. Notes do not fire.
  Update(0.0f);
}

void AnimCtrl2::StopEmitter() {
  if (mpEmitter == nullptr) return;
  SoundEmitter* emitter = mpEmitter;
  // The pointer is cleared and the callback unhooked before Stop, so the emitter's end cannot call
  // back into this controller.
  mpEmitter = nullptr;
  emitter->SetDeleteCallback(nullptr, nullptr);
  emitter->Stop();
  if (SoundMgr* mgr = SoundMgr::GetIfCreated()) mgr->ReleaseEmitter(emitter);
}

void AnimCtrl2::Update(f32 dt) {
  mvNoteFlags = 0;
  // Taken before the clock moves: an update in which the clock reaches its end and pauses still
  // fires its last notes.
  const bool wasPaused = (mTimeCtrl.flags & TIMECTRL_PAUSED) != 0;
  if (!wasPaused) {
    const f32 before = mTimeCtrl.time;
    TimeCtrl_Update(&mTimeCtrl, dt * mvSpeed);
    const bool reverse = (mTimeCtrl.flags & TIMECTRL_REVERSE) != 0;
    // A wrap: the looping sound started on an earlier pass is no longer ours to stop.
    if ((!reverse && mTimeCtrl.time < before) || (reverse && mTimeCtrl.time > before)) mbEmitterOwned = 0;
    if ((mTimeCtrl.flags & TIMECTRL_PAUSED) != 0) {
      StopEmitter();
      // The clock has just paused; without this the sampling below would be skipped and the final
      // pose missed.
      mbDirty = 1;
    }
  } else {
    // Also ends a looping sound that the notes of the final running update started.
    StopEmitter();
  }

  const bool paused = (mTimeCtrl.flags & TIMECTRL_PAUSED) != 0;
  bool scaled = false;
  if (!paused || mbDirty) {
    for (int i = 0; i < mvCount; ++i) {
      const AnimTrack* track = mapTracks[i];
      // A track without keys has nothing to say: the object keeps what it has
      // (sampled, it would give a zero position, rotation or scale).
      if (track->numKeys == 0) continue;
      // The clock counts from the start of the interval, while keys use track time: start 20 and
      // time 5 sample at 25.
      f32 time = mTimeCtrl.start + mTimeCtrl.time;
      f32 out[16] = {};
      switch (KindOf(track)) {
        case kPosition:
          // Leaves before sampling, so the position from Init stays instead of becoming zero.
          if (track->keyType == 7) break;
          AnimTrack_Interp(track, &maCursors[i], &time, out);
          mPosition = V_t{out[0], out[1], out[2]};
          mbDirty = 1;
          break;
        case kRotation:
          AnimTrack_Interp(track, &maCursors[i], &time, out);
          mRotation = Q_t{out[0], out[1], out[2], out[3]};
          mbDirty = 1;
          break;
        case kScale:
          AnimTrack_Interp(track, &maCursors[i], &time, out);
          mScale = V_t{out[0], out[1], out[2]};
          scaled = true;
          mbDirty = 1;
          break;
        case kNotes:
          if (!wasPaused) {
            const int reverse = (mTimeCtrl.flags & TIMECTRL_REVERSE) != 0 ? 1 : 0;
            int flags = 0;
            // Passes the previous and current time, so notes between two updates are found.
            // mMatrix is rebuilt only after this loop, so a spawning note uses the matrix from
            // before this update.
            Notetrack_Interp(track, mTimeCtrl.start + mTimeCtrl.time, mTimeCtrl.start + mTimeCtrl.prevTime,
                             mTimeCtrl.length, &flags, NoteTrackCB, this, reverse);
            mvNoteFlags |= flags;
          }
          break;
        case kNone:
          break;
      }
    }
  }
  if (mbDirty) {
    Mtx_QV(&mMatrix, &mRotation, &mPosition);
    if (scaled) {
      // Each axis row takes its scale, so a turned object scales along its own axes.
      const f32 s[3] = {mScale.x, mScale.y, mScale.z};
      // Row 3, the translation, is left alone. A scale of 2, 1, 1 doubles only row 0, the object's
      // own x axis.
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) mMatrix.m[r][c] *= s[r];
      }
      mMatrix.m[3][3] = 1.0f;
    }
    mbDirty = 0;
  }
  if (mpEmitter != nullptr) mpEmitter->SetPosition(Halvoran::Math::Vector3(mPosition));
}

void AnimCtrl2::Play(f32 loops) { TimeCtrl_Cmd(&mTimeCtrl, TIMECTRL_PLAY, loops); }
void AnimCtrl2::PlayTo(f32 fraction) { TimeCtrl_Cmd(&mTimeCtrl, TIMECTRL_PLAYTO, fraction); }

void AnimCtrl2::Set(f32 fraction) {
  TimeCtrl_Cmd(&mTimeCtrl, TIMECTRL_SET, fraction);
  // A paused controller samples only when dirty, so the new time would otherwise not show.
  mbDirty = 1;
}

void AnimCtrl2::Stop() {
  TimeCtrl_Cmd(&mTimeCtrl, TIMECTRL_STOP, 0.0f);
  StopEmitter();
}

void AnimCtrl2::SetAnimSpeed(f32 speed) {
  TimeCtrl_Cmd(&mTimeCtrl, TIMECTRL_SPEED, speed);
  // The sign goes to the clock with the command; Update multiplies dt by the magnitude alone. A
  // speed of -2 stores 2.
  mvSpeed = std::fabs(speed);
}

// Key type 7 counts as a position track here, though Update never samples it.
const AnimTrack* AnimCtrl2::GetTrackPosition() const {
  for (int i = 0; i < mvCount; ++i) {
    if (KindOf(mapTracks[i]) == kPosition) return mapTracks[i];
  }
  return nullptr;
}

// Drops the pointer to an emitter that is going away, so the next looping note can create a new
// one.
void AnimCtrl2::EmitterDeleteCB(void* controller) { static_cast<AnimCtrl2*>(controller)->mpEmitter = nullptr; }

// The script call of a note is queued by the note track itself.
void AnimCtrl2::NoteTrackCB(const KeyNote* note, void* controller) {
  // Spawn and message come first because the sound part returns early when there is no sound,
  // manager or sound info.
  auto* c = static_cast<AnimCtrl2*>(controller);
  if (note->spawn != 0) {
    ComponentContainer* spawned = ComponentContainerMgr::CreateContainer(&c->mMatrix, note->spawn, 0, 0, 0, nullptr);
    if (spawned != nullptr) spawned->Release();
  }
  if (note->message != 0 && c->mpOwner != nullptr) c->mpOwner->SendMsg(note->message, 0);
  if (note->sound == 0) return;
  SoundMgr* mgr = SoundMgr::GetIfCreated();
  if (mgr == nullptr) return;
  SoundInfo* info = mgr->GetSoundInfo(Halvoran::Crc32::FromValue(note->sound.get()));
  if (info == nullptr) return;
  const Halvoran::Math::Vector3 at(c->mPosition);
  if (info->IsLoop()) {
    // Looping notes toggle: one starts the sound and the next in the same pass stops it. After a
    // wrap mbEmitterOwned is 0, so a lone looping note met again on each pass leaves its sound
    // running.
    if (c->mpEmitter == nullptr) {
      c->mpEmitter = mgr->CreateEmitter(Halvoran::Crc32::FromValue(note->sound.get()), at, EmitterDeleteCB, c, 0);
      if (c->mpEmitter != nullptr) {
        c->mpEmitter->Start();
        c->mbEmitterOwned = 1;
      }
    } else if (c->mbEmitterOwned) {
      c->StopEmitter();
    }
  } else {
    mgr->Play(Halvoran::Crc32::FromValue(note->sound.get()), at);
  }
}
