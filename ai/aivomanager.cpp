/*
 * Plays spoken lines through a fixed set of slots, each found by its speaker's address. Play and
 * QueuePlay find or claim a slot, ask a script function for the sound and hand it to PlayVOSound,
 * which makes the emitter, shows the subtitle and tells the observers. Update moves a running
 * emitter with its speaker and, once it falls silent, starts the next queued line or frees the
 * slot. Create must come first, as lines are refused without the instance; the observer list lives
 * outside it and outlasts Destroy.
 */
#include "ai/aivomanager.h"

#include "ai/aihooks.h"
#include "core/crc32.h"
#include "core/snipheap.h"
#include "script/interpreter.h"
#include "script/talmyrobject.h"
#include "script/vm.h"
#include "sound/soundemitter.h"
#include "sound/soundinfo.h"
#include "sound/soundmgr.h"

using Halvoran::Sound::SoundEmitter;
using Halvoran::Sound::SoundMgr;

namespace {

struct Instance : HeapAllocated {
  AiVoManager::VOInfo slots[AiVoManager::kSlots];
  // The speaker whose line showed the latest subtitle. StopSubtitleOf compares against it, so that
  // the end of another speaker's line does not take this subtitle down.
  const V_t* subtitleOwner = nullptr;
};

Instance* spInstance = nullptr;
AiVoManager::LineStartedFn sapLineStarted[AiVoManager::kMaxObservers] = {};

void StartSubtitle(u32 id) {
  if (const auto start = Ai_GameHooks().subtitleStart) start(id);
}

void StopSubtitle() {
  if (const auto stop = Ai_GameHooks().subtitleStop) stop();
}

}  // namespace

void AiVoManager::Create() {
  if (spInstance == nullptr) spInstance = new Instance;
}

void AiVoManager::Destroy() {
  if (spInstance == nullptr) return;
  for (VOInfo& slot : spInstance->slots) {
    ReleaseEmitter(&slot);
    slot.inactive = 1;
    slot.speaker = nullptr;
  }
  // Gives back the lock on each callback without calling it.
  for (VOInfo& slot : spInstance->slots) SetDone(&slot, nullptr);
  delete spInstance;
  spInstance = nullptr;
}

void AiVoManager::Flush() {
  if (spInstance == nullptr) return;
  for (VOInfo& slot : spInstance->slots) {
    ReleaseEmitter(&slot);
    slot.inactive = 1;
    slot.speaker = nullptr;
    slot.queued = 0;
    // A callback kept here would be called for the next speaker of the slot
    // (perhaps a function of a mission that has ended): it is dropped.
    SetDone(&slot, nullptr);
  }
  if (spInstance->subtitleOwner != nullptr) {
    spInstance->subtitleOwner = nullptr;
    StopSubtitle();
  }
}

// The whole list is searched for fn before a free place is taken, because removal leaves gaps:
// filling the first gap at once could enter a function twice when it already stands further on.
void AiVoManager::AddLineStartedObserver(LineStartedFn fn) {
  for (LineStartedFn& slot : sapLineStarted) {
    if (slot == fn) return;
  }
  for (LineStartedFn& slot : sapLineStarted) {
    if (slot == nullptr) {
      slot = fn;
      return;
    }
  }
}

void AiVoManager::RemoveLineStartedObserver(LineStartedFn fn) {
  for (LineStartedFn& slot : sapLineStarted) {
    if (slot == fn) slot = nullptr;
  }
}

const AiVoManager::VOInfo* AiVoManager::Slot(int i) {
  return spInstance != nullptr && i >= 0 && i < kSlots ? &spInstance->slots[i] : nullptr;
}

const V_t* AiVoManager::SubtitleOwner() { return spInstance != nullptr ? spInstance->subtitleOwner : nullptr; }

// ---- slots ----

AiVoManager::VOInfo* AiVoManager::Find(const V_t* speaker) {
  if (spInstance == nullptr) return nullptr;
  for (VOInfo& slot : spInstance->slots) {
    // Free slots hold a null speaker, so a null argument can match one; such a slot is inactive,
    // and Play and QueuePlay then refuse the line.
    if (slot.speaker == speaker) return &slot;
  }
  return nullptr;
}

// Claims the first slot that has neither a playing emitter nor queued lines, even if it still
// names another speaker whose line has ended. Queued lines protect a silent slot, since Update or
// the speaker's next line has yet to get to them. Null when no slot qualifies.
AiVoManager::VOInfo* AiVoManager::AddInfo(const V_t* speaker, bool inactive) {
  if (spInstance == nullptr) return nullptr;
  for (VOInfo& slot : spInstance->slots) {
    const bool busy = slot.speaker != nullptr && slot.emitter != nullptr && slot.emitter->IsPlaying() != 0;
    if (busy || slot.queued != 0) continue;
    ReleaseEmitter(&slot);  // a finished line of another speaker
    slot.inactive = inactive ? 1 : 0;
    slot.speaker = speaker;
    // The slot's last speaker's callback is not the new speaker's to hear.
    SetDone(&slot, nullptr);
    return &slot;
  }
  return nullptr;
}

void AiVoManager::ReleaseEmitter(VOInfo* slot) {
  SoundEmitter* emitter = slot->emitter;
  if (emitter == nullptr) return;
  // The slot lets go of the emitter and the delete callback is taken off before Stop and Release;
  // otherwise the deletion could call back later and null the pointer to a newer emitter in the
  // same slot.
  slot->emitter = nullptr;
  emitter->SetDeleteCallback(nullptr, nullptr);
  emitter->Stop();
  emitter->Release();
}

// Runs when an emitter is deleted other than through ReleaseEmitter, so that the slot does not
// keep a dangling pointer.
void AiVoManager::EmitterDeleteCB(void* slot) { static_cast<VOInfo*>(slot)->emitter = nullptr; }

// The slot holds one lock on its callback, and the new object is locked before the old one is let
// go. Passing the object already held changes nothing, which Update relies on when it hands
// slot.done back in.
void AiVoManager::SetDone(VOInfo* slot, VM::VMObject* done) {
  if (done == slot->done) return;
  if (done != nullptr) VM::LockObject(done);
  if (slot->done != nullptr && VM::IsCreated()) VM::UnlockObject(slot->done);
  slot->done = done;
}

void AiVoManager::CallDone(VOInfo* slot) {
  VM::VMObject* done = slot->done;
  if (done == nullptr) return;
  // Cleared before the call, so that a script which plays or stops a line of this speaker from its
  // callback cannot have it called or unlocked a second time. The lock is held until the call
  // returns.
  slot->done = nullptr;
  if (VM::IsCreated()) {
    VM::Call(done, VM::mnSafeStackIndex, 0, -1);
    VM::UnlockObject(done);
  }
}

void AiVoManager::StopSubtitleOf(const V_t* speaker) {
  if (spInstance == nullptr || speaker == nullptr || spInstance->subtitleOwner != speaker) return;
  spInstance->subtitleOwner = nullptr;
  StopSubtitle();
}

// ---- lines ----

AiVoManager::SoundInfo AiVoManager::GetSoundInfo(VM::VMObject* lookup, TalmyrObject* owner, u32 line,
                                                 bool positional) {
  SoundInfo info;
  info.positional = positional;
  if (!VM::IsCreated()) return info;
  // The line id goes in at base, the owner's table (or an empty value) at base + 1, and the answer
  // is read from base + 2, which is cleared beforehand so that no old stack value can pass for a
  // sound.
  const int base = VM::mnSafeStackIndex;
  VM::SetUserdata(&VM::mpStack[base], line);
  VM::VMObject* table = owner != nullptr ? owner->GetTalmyrTable() : nullptr;
  if (table != nullptr) {
    VM::SetTable(&VM::mpStack[base + 1], table);
  } else {
    VM::mpStack[base + 1] = VM::VarType{};
  }
  VM::mpStack[base + 2] = VM::VarType{};
  VM::Call(lookup, base, 2, base + 2);
  const VM::VarType& result = VM::mpStack[base + 2];
  if (result.type == VM::TYPE_NIL || result.value == kIgnored) return info;
  info.sound = result.value;
  return info;
}

void AiVoManager::PlayVOSound(VOInfo* slot, const SoundInfo& info, VM::VMObject* done) {
  ReleaseEmitter(slot);
  if (SoundMgr* mgr = SoundMgr::GetIfCreated()) {
    const Halvoran::Crc32 name = Halvoran::Crc32::FromValue(info.sound);
    SoundEmitter* emitter =
        info.positional && slot->speaker != nullptr
            ? mgr->CreateEmitter(name, Halvoran::Math::Vector3(*slot->speaker), EmitterDeleteCB, slot, 0)
            : mgr->CreateEmitter(name, EmitterDeleteCB, slot, 0);
    slot->emitter = emitter;
    slot->positional = info.positional;
    if (emitter != nullptr) {
      emitter->Start();
      const u32 subtitle = emitter->GetSoundInfo().GetSubtitle().Value();
      if (subtitle != 0 && spInstance != nullptr) {
        StartSubtitle(subtitle);
        spInstance->subtitleOwner = slot->speaker;
      }
      for (LineStartedFn observer : sapLineStarted) {
        if (observer != nullptr) observer(slot->speaker, info.sound, subtitle);
      }
    }
  }
  SetDone(slot, done);
}

int AiVoManager::Play(const V_t* speaker, TalmyrObject* owner, VM::VMObject* lookup, u32 line, VM::VMObject* done,
                      bool positional) {
  if (lookup == nullptr) return 0;
  VOInfo* slot = Find(speaker);
  if (slot == nullptr) slot = AddInfo(speaker, false);
  if (slot == nullptr || slot->inactive != 0) return 0;
  const SoundInfo info = GetSoundInfo(lookup, owner, line, positional);
  if (info.sound == 0) return 1;  // nothing to say for this speaker
  // Must come before PlayVOSound, whose SetDone would unlock the old callback without calling it.
  CallDone(slot);                 // the line it belonged to is cut
  PlayVOSound(slot, info, done);
  return 1;
}

int AiVoManager::QueuePlay(const V_t* speaker, TalmyrObject* owner, VM::VMObject* lookup, u32 line, bool) {
  if (lookup == nullptr) return 0;
  VOInfo* slot = Find(speaker);
  if (slot == nullptr) slot = AddInfo(speaker, false);
  if (slot == nullptr || slot->inactive != 0) return 0;
  const SoundInfo info = GetSoundInfo(lookup, owner, line, true);
  if (info.sound == 0) return 0;
  // An emitter that has finished but has not yet been seen by Update still counts as running; the
  // line joins the queue and Update starts it.
  if (slot->emitter != nullptr) {
    if (slot->queued < kQueueSize) slot->queue[slot->queued++] = info;
    return 1;
  }
  SetDone(slot, nullptr);
  // Lines left waiting by Stop keep their places and follow this one.
  PlayVOSound(slot, info, nullptr);
  return 1;
}

void AiVoManager::FlushQueue(const V_t* speaker) {
  if (VOInfo* slot = Find(speaker)) slot->queued = 0;
}

void AiVoManager::Stop(const V_t* speaker) {
  VOInfo* slot = Find(speaker);
  if (slot == nullptr) return;
  ReleaseEmitter(slot);
  SetDone(slot, nullptr);
  StopSubtitleOf(speaker);
}

int AiVoManager::IsVoPlaying(const V_t* speaker) {
  const VOInfo* slot = Find(speaker);
  return slot != nullptr && slot->emitter != nullptr && slot->emitter->IsPlaying() != 0 ? 1 : 0;
}

void AiVoManager::Remove(const V_t* speaker) {
  VOInfo* slot = Find(speaker);
  if (slot == nullptr) return;
  StopSubtitleOf(speaker);
  ReleaseEmitter(slot);
  slot->inactive = 1;
  slot->speaker = nullptr;
  slot->queued = 0;
  // Last, when the slot is already free: the callback may start a new line for the same speaker,
  // and that line must not be torn down here.
  CallDone(slot);
}

void AiVoManager::Update(float) {
  if (spInstance == nullptr) return;
  for (VOInfo& slot : spInstance->slots) {
    if (slot.inactive != 0 || (slot.emitter == nullptr && slot.queued == 0)) continue;
    // A slot with queued lines but no emitter waits for the speaker's next line.
    if (slot.emitter == nullptr || slot.emitter->IsStarted() == 0) continue;
    // Positional lines follow the speaker.
    if (slot.positional && slot.speaker != nullptr) slot.emitter->SetPosition(Halvoran::Math::Vector3(*slot.speaker));
    if (slot.emitter->IsPlaying() == 0) {
      ReleaseEmitter(&slot);
      StopSubtitleOf(slot.speaker);
      if (slot.queued != 0) {
        // Copied out because the shift overwrites the first place: with three lines queued, places
        // 1 and 2 move to 0 and 1 and the count drops to 2.
        const SoundInfo next = slot.queue[0];
        for (u32 i = 1; i < slot.queued; ++i) slot.queue[i - 1] = slot.queue[i];
        --slot.queued;
        // The same callback is carried over to the next line, so it is heard after the last queued
        // line and not between lines.
        PlayVOSound(&slot, next, slot.done);
      } else {
        Remove(slot.speaker);
      }
    }
  }
}
