// Channels and channel groups: each channel is one OpenAL source. Its gain is
// its own volume times its event's and its layer's, times the volume of every
// group from its own up to the master group; it is paused while it, its event
// or any of those groups is paused. The listener and the 3-D settings.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/audio/kitmemory.h"
#include "host/audio/kitstate.h"

namespace audiokit {

namespace {

// Turns the state of channels and groups into settings on OpenAL sources. The setters resolve
// their handle under a KitLock, change a field and push the result out: Channels_Apply for one
// channel, Channels_ApplyAll where a group or the rolloff may touch many. Playing a sound runs
// Channels_Acquire, fills in the slot, then runs Channels_Start; Channels_Stop detaches the source
// and frees the slot for reuse. The Channels_ and Groups_ functions work on the Kit they are given
// and take no KitLock of their own.
float ChainVolume(const ChannelGroupImpl* group) {
  float volume = 1.0f;
  for (; group != nullptr; group = group->parent) volume *= group->volume;
  return volume;
}

// One paused ancestor is enough. The channels' own flags are not touched, so resuming a group
// leaves a channel that was paused by itself still paused.
bool ChainPaused(const ChannelGroupImpl* group) {
  for (; group != nullptr; group = group->parent) {
    if (group->paused) return true;
  }
  return false;
}

// A channel without an event, or not routed to a remote speaker, takes 1 for that factor. Channel
// 0.5, layer 0.8, event 1 and a group at 0.5 under a master at 1 give 0.2.
float MixedGain(const ChannelSlot& slot) {
  const float eventVolume = slot.event != nullptr ? slot.event->attributes.volume : 1.0f;
  const float bus = slot.speakerMask != 0 ? Remotes_BusVolume() : 1.0f;
  return slot.volume * slot.layerVolume * eventVolume * ChainVolume(slot.group) * bus;
}

bool MixedPaused(const ChannelSlot& slot) {
  return slot.paused || (slot.event != nullptr && slot.event->attributes.paused) || ChainPaused(slot.group);
}

// The kit's frame is left-handed, as the console's sound kit's (x right, y
// up, z forward); OpenAL's is right-handed. Every position, velocity and
// direction changes the sign of z on its way to OpenAL, so that what stands
// on the listener's right is heard on the right.
void ToOpenAL(const FMOD_VECTOR& v, ALfloat out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

// Walks the links rather than the groups, so the first child needs no special case. Only the tree
// changes: the group stays on the kit's nextAll list, and its own children stay under it.
void Unlink(ChannelGroupImpl* group) {
  ChannelGroupImpl* parent = group->parent;
  if (parent == nullptr) return;
  for (ChannelGroupImpl** link = &parent->firstChild; *link != nullptr; link = &(*link)->nextSibling) {
    if (*link == group) {
      *link = group->nextSibling;
      break;
    }
  }
  group->parent = nullptr;
  group->nextSibling = nullptr;
}

// The group must already be out of its old parent's list, because its nextSibling is overwritten
// here.
void LinkUnder(ChannelGroupImpl* parent, ChannelGroupImpl* group) {
  group->parent = parent;
  group->nextSibling = parent->firstChild;
  parent->firstChild = group;
}

// The kit's group at that address, or null (a released or foreign group).
ChannelGroupImpl* FindGroup(Kit& kit, const FMOD::ChannelGroup* handle) {
  // Only addresses are compared, so the handle itself is never read and may point to a group
  // already freed.
  for (ChannelGroupImpl* group = kit.groups; group != nullptr; group = group->nextAll) {
    if (group == handle) return group;
  }
  return nullptr;
}

// A group counts as inside itself. This is what lets addGroup refuse both a group added to itself
// and a parent added below its own child, either of which would make the parent walks endless.
bool Inside(const ChannelGroupImpl* group, const ChannelGroupImpl* ancestor) {
  for (; group != nullptr; group = group->parent) {
    if (group == ancestor) return true;
  }
  return false;
}

// Runs fn(kit, slot, index) for the channel of a handle that is still valid.
template <class Fn>
FMOD_RESULT WithChannel(const FMOD::Channel* handle, Fn fn) {
  // The KitLock lives until fn has returned, so the slot is looked up and used under the same
  // lock.
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  const int i = Channels_FromHandle(*k.kit, handle);
  if (i < 0) return FMOD_ERR_INVALID_HANDLE;
  return fn(*k.kit, k.kit->slots[i], i);
}

template <class Fn>
FMOD_RESULT WithGroup(const FMOD::ChannelGroup* handle, Fn fn) {
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  ChannelGroupImpl* group = FindGroup(*k.kit, handle);
  if (group == nullptr) return FMOD_ERR_INVALID_HANDLE;
  return fn(*k.kit, *group);
}

}  // namespace

// A handle is an address in an array with one row of numChannels elements per generation; nothing
// is stored there for the lookup. With 100 channels, slot 7 in generation 2 gets element 207.
FMOD::Channel* Channels_Handle(Kit& kit, int slot) {
  const u32 generation = kit.slots[slot].generation % kChannelGenerations;
  return &kit.channelHandles[generation * static_cast<u32>(kit.numChannels) + static_cast<u32>(slot)];
}

int Channels_FromHandle(Kit& kit, const FMOD::Channel* handle) {
  if (handle == nullptr || kit.channelHandles == nullptr) return -1;
  // The addresses are compared as integers because a foreign pointer need not belong to this
  // array, and ordering unrelated pointers has no defined result.
  const auto base = reinterpret_cast<std::uintptr_t>(kit.channelHandles);
  const auto at = reinterpret_cast<std::uintptr_t>(handle);
  const std::uintptr_t count = static_cast<std::uintptr_t>(kit.numChannels) * kChannelGenerations;
  if (at < base || at - base >= count * sizeof(FMOD::Channel)) return -1;
  const std::uintptr_t index = (at - base) / sizeof(FMOD::Channel);
  // Reverses Channels_Handle: with 100 channels, element 207 gives slot 7 and generation 2.
  const int slot = static_cast<int>(index % static_cast<std::uintptr_t>(kit.numChannels));
  const u32 generation = static_cast<u32>(index / static_cast<std::uintptr_t>(kit.numChannels));
  const ChannelSlot& s = kit.slots[slot];
  // A handle from an earlier use of the slot carries another generation and is turned away, even
  // though the slot is active again.
  return s.active && s.generation % kChannelGenerations == generation ? slot : -1;
}

// Takes the first free slot, or else stops the channel that started longest ago and takes its
// slot. With all slots active and start serials 12, 5 and 9, slot 1 is taken. The result is -1
// only when the kit has no channels.
int Channels_Acquire(Kit& kit) {
  int chosen = -1;
  for (int i = 0; i < kit.numChannels; ++i) {
    if (!kit.slots[i].active) {
      chosen = i;
      break;
    }
    // This is only a candidate: the search goes on, and a free slot found later replaces it.
    if (chosen < 0 || kit.slots[i].startSerial < kit.slots[chosen].startSerial) chosen = i;
  }
  if (chosen < 0) return -1;
  if (kit.slots[chosen].active) Channels_Stop(kit, chosen);
  ChannelSlot& slot = kit.slots[chosen];
  // The source and the generation must outlive the reset below: the slot keeps its OpenAL source
  // for the next sound, and the raised generation invalidates handles to the previous one.
  const ALuint source = slot.source;
  const u32 generation = slot.generation + 1;
  slot = ChannelSlot();
  slot.source = source;
  slot.generation = generation;
  slot.active = true;
  // The caller still has to set the sound and its settings before Channels_Start, which reads
  // slot.sound without a check.
  slot.group = kit.master;
  return chosen;
}

// Expects a slot from Channels_Acquire with its sound filled in. On failure the slot stays active,
// and the caller must give it back with Channels_Stop, as playSound does.
FMOD_RESULT Channels_Start(Kit& kit, int i, bool paused) {
  ChannelSlot& slot = kit.slots[i];
  SoundImpl* sound = slot.sound;
  // Clears any older error, so that the check further down sees only what was raised since here.
  alGetError();
  if (sound->kind == SoundKind::Stream) {
    const FMOD_RESULT prepared = Streams_Prepare(kit, sound);
    if (prepared != FMOD_OK) return prepared;
    // A looping source would repeat its queue and never give buffers back as processed, so a
    // stream's source never loops, whatever slot.loop says.
    alSourcei(slot.source, AL_LOOPING, AL_FALSE);
    // The chunks decoded ahead, in the order they were decoded.
    alSourceQueueBuffers(slot.source, static_cast<ALsizei>(sound->readyChunks), sound->ready);
    // The chunks now sit in the source's queue; clearing the count keeps them from being queued a
    // second time. playingSlot ties the stream to this one channel, so that Channels_Stop knows to
    // empty the queue.
    sound->readyChunks = 0;
    sound->prefilled = false;
    sound->starving = false;
    sound->playingSlot = i;
  } else {
    // Several sources may share one buffer, so unlike a stream such a sound can play on many
    // channels at once.
    alSourcei(slot.source, AL_BUFFER, static_cast<ALint>(sound->buffer));
    alSourcei(slot.source, AL_LOOPING, slot.loop ? AL_TRUE : AL_FALSE);
  }
  if (alGetError() != AL_NO_ERROR) return FMOD_ERR_MEMORY;
  // Set before Channels_Apply, which starts the source unless something holds it paused. A channel
  // begun paused is therefore not heard before its caller has set volume and position.
  slot.paused = paused;
  // Channels_Acquire compares these serials to find the oldest channel.
  slot.startSerial = kit.nextSerial++;
  Channels_Apply(kit, i);
  return FMOD_OK;
}

// Does nothing on a free slot, so it may be called twice. It also cleans up after a Channels_Start
// that failed halfway.
void Channels_Stop(Kit& kit, int i) {
  ChannelSlot& slot = kit.slots[i];
  if (!slot.active) return;
  // Must come first: OpenAL gives back a source's queued buffers only once they are processed,
  // which stopping makes them, and refuses to change AL_BUFFER on a playing or paused source.
  alSourceStop(slot.source);
  SoundImpl* sound = slot.sound;
  // playingSlot differs from i when the start failed before the stream was tied to this channel;
  // then there is no queue to empty.
  if (sound != nullptr && sound->kind == SoundKind::Stream && sound->playingSlot == i) {
    Streams_Unqueue(kit, sound, slot.source);
    sound->playingSlot = -1;
  }
  // Detaches the buffer, since OpenAL will not delete one that a source still uses.
  alSourcei(slot.source, AL_BUFFER, 0);
  // Back to the initial state, so that the next sound on it starts.
  alSourceRewind(slot.source);
  if (EventInstance* event = slot.event) {
    // The last entry fills the gap, so the order is not kept: stopping 7 in 3, 7, 9 and 12 leaves
    // 3, 12 and 9.
    for (u32 k = 0; k < event->numSlots; ++k) {
      if (event->slots[k] == i) {
        event->slots[k] = event->slots[--event->numSlots];
        break;
      }
    }
  }
  // Being inactive is enough to make current handles fail; the generation rises only when the slot
  // is next acquired.
  slot.active = false;
  slot.sound = nullptr;
  slot.group = nullptr;
  slot.event = nullptr;
}

// Sends the whole state of the slot each time, so it can be repeated after any change without
// knowing which field changed.
void Channels_Apply(Kit& kit, int i) {
  ChannelSlot& slot = kit.slots[i];
  if (!slot.active) return;
  const ALuint source = slot.source;
  alSourcef(source, AL_GAIN, MixedGain(slot));
  if (slot.is3D) {
    // Rolloff is a property of each source in OpenAL, not of the listener, which is why
    // set3DSettings has to reapply all channels.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    ALfloat position[3], velocity[3];
    ToOpenAL(slot.position, position);
    ToOpenAL(slot.velocity, velocity);
    alSourcefv(source, AL_POSITION, position);
    alSourcefv(source, AL_VELOCITY, velocity);
    alSourcef(source, AL_REFERENCE_DISTANCE, slot.minDistance);
    alSourcef(source, AL_MAX_DISTANCE, slot.maxDistance);
    alSourcef(source, AL_ROLLOFF_FACTOR, kit.rolloffScale);
  } else {
    // A 2-D sound sits on the listener, moves with it and has no rolloff, so neither distance nor
    // Doppler shift alters it.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
  }
  ALint state = AL_INITIAL;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  if (MixedPaused(slot)) {
    // A source that has not begun needs no pause; it simply stays unstarted until an unpaused
    // apply.
    if (state == AL_PLAYING) alSourcePause(source);
  } else if (state == AL_PAUSED || (state == AL_INITIAL && !slot.everPlayed)) {
    // Reached only from the paused state or before the first play. Playing a source that already
    // plays would restart it from the beginning, and one that has ended must stay stopped so that
    // it can be reaped.
    alSourcePlay(source);
    slot.everPlayed = true;
  }
}

void Channels_ApplyAll(Kit& kit) {
  for (int i = 0; i < kit.numChannels; ++i) Channels_Apply(kit, i);
}

bool Channels_IsPlaying(Kit& kit, int i) {
  const ChannelSlot& slot = kit.slots[i];
  if (!slot.active) return false;
  ALint state = AL_STOPPED;
  alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
  // Paused and not yet started sources count as playing, which keeps Channels_Reap from freeing a
  // channel that was begun paused.
  if (state != AL_STOPPED) return true;
  // A stream that ran dry is still playing until its decoder reaches the end.
  const SoundImpl* sound = slot.sound;
  return sound != nullptr && sound->kind == SoundKind::Stream && !sound->finished;
}

// Frees the slots of sounds that have ended, after which their handles are no longer valid.
void Channels_Reap(Kit& kit) {
  for (int i = 0; i < kit.numChannels; ++i) {
    if (kit.slots[i].active && !Channels_IsPlaying(kit, i)) Channels_Stop(kit, i);
  }
}

ChannelGroupImpl* Groups_New(Kit& kit, const char* name, bool ownedByEvent) {
  auto* group = KitNew<ChannelGroupImpl>();
  if (group == nullptr) return nullptr;
  CopyName(group->name, sizeof group->name, name);
  group->ownedByEvent = ownedByEvent;
  // With no master yet, the new group stays without a parent, which is how a root comes about.
  if (kit.master != nullptr) LinkUnder(kit.master, group);
  group->nextAll = kit.groups;
  kit.groups = group;
  return group;
}

// Follows the list of all groups, so the tree needs no unlinking. The slots' group pointers are
// not cleared; no channel may be applied with its old group afterwards.
void Groups_ReleaseAll(Kit& kit) {
  while (ChannelGroupImpl* group = kit.groups) {
    kit.groups = group->nextAll;
    KitDelete(group);
  }
  kit.master = nullptr;
}

// Resets an event instance's group for its next user: under the master
// group, at full volume, not paused.
void Groups_Reset(Kit& kit, ChannelGroupImpl* group) {
  // Only the group changes here; channels in it take the new gain and pause state at their next
  // Channels_Apply.
  Unlink(group);
  LinkUnder(kit.master, group);
  group->volume = 1.0f;
  group->paused = false;
}

}  // namespace audiokit

using namespace audiokit;

namespace FMOD {

FMOD_RESULT System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) {
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  // distanceFactor must be above zero because it scales the speed of sound, which OpenAL accepts
  // only when positive.
  if (!std::isfinite(dopplerScale) || !std::isfinite(distanceFactor) || !std::isfinite(rolloffScale) ||
      dopplerScale < 0.0f || distanceFactor <= 0.0f || rolloffScale < 0.0f)
    return FMOD_ERR_INVALID_PARAM;
  Kit& kit = *k.kit;
  kit.dopplerScale = dopplerScale;
  kit.distanceFactor = distanceFactor;
  kit.rolloffScale = rolloffScale;
  alDopplerFactor(dopplerScale);
  // OpenAL wants the speed in the game's units per second: with 100 units to the metre it becomes
  // 100 times kSpeedOfSound.
  alSpeedOfSound(kSpeedOfSound * distanceFactor);
  Channels_ApplyAll(kit);
  return FMOD_OK;
}

FMOD_RESULT System::get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale) {
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  if (dopplerScale != nullptr) *dopplerScale = k.kit->dopplerScale;
  if (distanceFactor != nullptr) *distanceFactor = k.kit->distanceFactor;
  if (rolloffScale != nullptr) *rolloffScale = k.kit->rolloffScale;
  return FMOD_OK;
}

FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                            const FMOD_VECTOR* forward, const FMOD_VECTOR* up) {
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  if (listener != 0) return FMOD_ERR_INVALID_PARAM;
  const FMOD_VECTOR* given[4] = {pos, vel, forward, up};
  // All vectors are checked before one is stored, so a refused call leaves the listener as it was.
  // A null vector keeps its earlier value.
  for (const FMOD_VECTOR* v : given) {
    if (v != nullptr && !Finite(*v)) return FMOD_ERR_INVALID_PARAM;
  }
  Kit& kit = *k.kit;
  for (int i = 0; i < 4; ++i) {
    if (given[i] != nullptr) kit.listener[i] = *given[i];
  }
  // OpenAL takes the orientation as six floats, forward first and then up.
  ALfloat position[3], velocity[3], orientation[6];
  ToOpenAL(kit.listener[0], position);
  ToOpenAL(kit.listener[1], velocity);
  ToOpenAL(kit.listener[2], orientation);
  ToOpenAL(kit.listener[3], orientation + 3);
  alListenerfv(AL_POSITION, position);
  alListenerfv(AL_VELOCITY, velocity);
  alListenerfv(AL_ORIENTATION, orientation);
  return FMOD_OK;
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                            FMOD_VECTOR* up) {
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  if (listener != 0) return FMOD_ERR_INVALID_PARAM;
  FMOD_VECTOR* out[4] = {pos, vel, forward, up};
  for (int i = 0; i < 4; ++i) {
    if (out[i] != nullptr) *out[i] = k.kit->listener[i];
  }
  return FMOD_OK;
}

FMOD_RESULT System::playSound(int channelIndex, Sound* sound, bool paused, Channel** channel) {
  // Cleared before anything can fail, so the caller never keeps an old handle after an error.
  if (channel != nullptr) *channel = nullptr;
  if (const FMOD_RESULT injected = Faults_Take(host::audio::KitCall::PlaySound)) return injected;
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  if (sound == nullptr || channelIndex != FMOD_CHANNEL_FREE) return FMOD_ERR_INVALID_PARAM;
  Kit& kit = *k.kit;
  auto* impl = static_cast<SoundImpl*>(sound);
  // Playing a bank plays its initial sub-sound, which must itself be ready as well.
  if (impl->kind == SoundKind::Bank) {
    if (impl->openState != FMOD_OPENSTATE_READY || impl->numSubSounds == 0) return FMOD_ERR_NOTREADY;
    impl = impl->subSounds[impl->initialSubSound];
  }
  if (impl->openState != FMOD_OPENSTATE_READY) return FMOD_ERR_NOTREADY;
  // A stream can feed only one channel, so playing it again ends the earlier playback. Doing this
  // before Channels_Acquire frees that slot first and spares another channel from being displaced.
  if (impl->kind == SoundKind::Stream && impl->playingSlot >= 0) Channels_Stop(kit, impl->playingSlot);
  const int i = Channels_Acquire(kit);
  if (i < 0) return FMOD_ERR_CHANNEL_ALLOC;
  // The slot takes copies of the sound's settings, and they must be in place before Channels_Start
  // applies them.
  ChannelSlot& slot = kit.slots[i];
  slot.sound = impl;
  slot.is3D = impl->is3D;
  slot.loop = impl->loop;
  slot.minDistance = impl->minDistance;
  slot.maxDistance = impl->maxDistance;
  const FMOD_RESULT started = Channels_Start(kit, i, paused);
  if (started != FMOD_OK) {
    Channels_Stop(kit, i);
    return started;
  }
  if (channel != nullptr) *channel = Channels_Handle(kit, i);
  return FMOD_OK;
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** group) {
  if (group == nullptr) return FMOD_ERR_INVALID_PARAM;
  *group = nullptr;
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  ChannelGroupImpl* created = Groups_New(*k.kit, name, false);
  if (created == nullptr) return FMOD_ERR_MEMORY;
  *group = created;
  return FMOD_OK;
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** group) {
  if (group == nullptr) return FMOD_ERR_INVALID_PARAM;
  KitLock k;
  *group = k.status == FMOD_OK ? k.kit->master : nullptr;
  return k.status;
}

FMOD_RESULT System::getChannelsPlaying(int* channels) {
  if (channels == nullptr) return FMOD_ERR_INVALID_PARAM;
  *channels = 0;
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  // Each playing channel adds 1. Paused channels and streams waiting for data are counted too.
  for (int i = 0; i < k.kit->numChannels; ++i) *channels += Channels_IsPlaying(*k.kit, i);
  return FMOD_OK;
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* group) {
  return WithChannel(this, [group](Kit& kit, ChannelSlot& slot, int i) {
    // A null group means the master group; a pointer that is not one of the kit's groups is
    // refused.
    ChannelGroupImpl* impl = group != nullptr ? FindGroup(kit, group) : kit.master;
    if (impl == nullptr) return FMOD_ERR_INVALID_HANDLE;
    slot.group = impl;
    Channels_Apply(kit, i);
    return FMOD_OK;
  });
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** group) {
  if (group == nullptr) return FMOD_ERR_INVALID_PARAM;
  *group = nullptr;
  return WithChannel(this, [group](Kit&, ChannelSlot& slot, int) {
    *group = slot.group;
    return FMOD_OK;
  });
}

FMOD_RESULT Channel::setPaused(bool paused) {
  return WithChannel(this, [paused](Kit& kit, ChannelSlot& slot, int i) {
    // Clearing the flag resumes the source only if the event and all groups above are unpaused
    // too.
    slot.paused = paused;
    Channels_Apply(kit, i);
    return FMOD_OK;
  });
}

FMOD_RESULT Channel::getPaused(bool* paused) {
  if (paused == nullptr) return FMOD_ERR_INVALID_PARAM;
  // Reports the channel's own flag, not whether a group or event holds it paused.
  return WithChannel(this, [paused](Kit&, ChannelSlot& slot, int) {
    *paused = slot.paused;
    return FMOD_OK;
  });
}

FMOD_RESULT Channel::isPlaying(bool* playing) {
  if (playing == nullptr) return FMOD_ERR_INVALID_PARAM;
  const FMOD_RESULT result = WithChannel(this, [playing](Kit& kit, ChannelSlot&, int i) {
    *playing = Channels_IsPlaying(kit, i);
    return FMOD_OK;
  });
  // A handle whose channel has ended and been reused gives an error, yet the caller still reads
  // false.
  if (result != FMOD_OK) *playing = false;
  return result;
}

FMOD_RESULT Channel::stop() {
  return WithChannel(this, [](Kit& kit, ChannelSlot&, int i) {
    Channels_Stop(kit, i);
    return FMOD_OK;
  });
}

FMOD_RESULT Channel::setVolume(float volume) {
  if (!std::isfinite(volume)) return FMOD_ERR_INVALID_PARAM;
  return WithChannel(this, [volume](Kit& kit, ChannelSlot& slot, int i) {
    // Negative volumes become 0; values above 1 are kept.
    slot.volume = volume < 0.0f ? 0.0f : volume;
    Channels_Apply(kit, i);
    return FMOD_OK;
  });
}

FMOD_RESULT Channel::getVolume(float* volume) {
  if (volume == nullptr) return FMOD_ERR_INVALID_PARAM;
  return WithChannel(this, [volume](Kit&, ChannelSlot& slot, int) {
    *volume = slot.volume;
    return FMOD_OK;
  });
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel) {
  if ((pos != nullptr && !Finite(*pos)) || (vel != nullptr && !Finite(*vel))) return FMOD_ERR_INVALID_PARAM;
  return WithChannel(this, [pos, vel](Kit& kit, ChannelSlot& slot, int i) {
    // A null vector leaves that value alone. On a 2-D channel the values are stored but not sent
    // to OpenAL.
    if (pos != nullptr) slot.position = *pos;
    if (vel != nullptr) slot.velocity = *vel;
    Channels_Apply(kit, i);
    return FMOD_OK;
  });
}

FMOD_RESULT Channel::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel) {
  return WithChannel(this, [pos, vel](Kit&, ChannelSlot& slot, int) {
    if (pos != nullptr) *pos = slot.position;
    if (vel != nullptr) *vel = slot.velocity;
    return FMOD_OK;
  });
}

FMOD_RESULT Channel::getAudibleVolume(float* volume) {
  if (volume == nullptr) return FMOD_ERR_INVALID_PARAM;
  // This is the gain given to the source, before OpenAL's distance attenuation, and 0 while
  // anything holds the channel paused.
  return WithChannel(this, [volume](Kit&, ChannelSlot& slot, int) {
    *volume = MixedPaused(slot) ? 0.0f : MixedGain(slot);
    return FMOD_OK;
  });
}

FMOD_RESULT ChannelGroup::release() {
  return WithGroup(this, [](Kit& kit, ChannelGroupImpl& group) {
    if (&group == kit.master || group.ownedByEvent) return FMOD_ERR_INVALID_PARAM;
    // Takes the first child each time, since unlinking it changes the list being walked.
    while (ChannelGroupImpl* child = group.firstChild) {
      Unlink(child);
      LinkUnder(kit.master, child);
    }
    // Channels move to the master group before the delete; otherwise their slots would point to
    // freed memory.
    for (int i = 0; i < kit.numChannels; ++i) {
      if (kit.slots[i].active && kit.slots[i].group == &group) kit.slots[i].group = kit.master;
    }
    Unlink(&group);
    // Once off this list, the handle is no longer found by FindGroup.
    for (ChannelGroupImpl** link = &kit.groups; *link != nullptr; link = &(*link)->nextAll) {
      if (*link == &group) {
        *link = group.nextAll;
        break;
      }
    }
    KitDelete(&group);
    // Moved channels and child groups now have a shorter chain, so gains and pauses may have
    // changed.
    Channels_ApplyAll(kit);
    return FMOD_OK;
  });
}

FMOD_RESULT ChannelGroup::setVolume(float volume) {
  if (!std::isfinite(volume)) return FMOD_ERR_INVALID_PARAM;
  return WithGroup(this, [volume](Kit& kit, ChannelGroupImpl& group) {
    group.volume = volume < 0.0f ? 0.0f : volume;
    // Groups nest, so a change here can reach channels several levels down.
    Channels_ApplyAll(kit);
    return FMOD_OK;
  });
}

FMOD_RESULT ChannelGroup::getVolume(float* volume) {
  if (volume == nullptr) return FMOD_ERR_INVALID_PARAM;
  return WithGroup(this, [volume](Kit&, ChannelGroupImpl& group) {
    *volume = group.volume;
    return FMOD_OK;
  });
}

FMOD_RESULT ChannelGroup::setPaused(bool paused) {
  return WithGroup(this, [paused](Kit& kit, ChannelGroupImpl& group) {
    group.paused = paused;
    Channels_ApplyAll(kit);
    return FMOD_OK;
  });
}

FMOD_RESULT ChannelGroup::getPaused(bool* paused) {
  if (paused == nullptr) return FMOD_ERR_INVALID_PARAM;
  return WithGroup(this, [paused](Kit&, ChannelGroupImpl& group) {
    *paused = group.paused;
    return FMOD_OK;
  });
}

FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* child) {
  return WithGroup(this, [child](Kit& kit, ChannelGroupImpl& group) {
    ChannelGroupImpl* impl = FindGroup(kit, child);
    if (impl == nullptr) return FMOD_ERR_INVALID_HANDLE;
    // The master group stays the root, and no group may end up inside itself.
    if (impl == kit.master || Inside(&group, impl)) return FMOD_ERR_INVALID_PARAM;
    // Unlinking must come first, as LinkUnder overwrites the sibling link that the old parent's
    // list depends on.
    Unlink(impl);
    LinkUnder(&group, impl);
    Channels_ApplyAll(kit);
    return FMOD_OK;
  });
}

FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** parent) {
  if (parent == nullptr) return FMOD_ERR_INVALID_PARAM;
  *parent = nullptr;
  return WithGroup(this, [parent](Kit&, ChannelGroupImpl& group) {
    *parent = group.parent;
    return FMOD_OK;
  });
}

FMOD_RESULT ChannelGroup::getName(char* name, int length) {
  if (name == nullptr || length <= 0) return FMOD_ERR_INVALID_PARAM;
  return WithGroup(this, [name, length](Kit&, ChannelGroupImpl& group) {
    CopyName(name, static_cast<std::size_t>(length), group.name);
    return FMOD_OK;
  });
}

}  // namespace FMOD
