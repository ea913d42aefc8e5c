// The remotes' speakers. A PC's controllers have no speaker, so what the game
// sends to one plays through the normal output on the remote bus, at a lower
// volume than everything else: channels routed to a remote, and the speaker
// data the controller layer is given (one source per remote, fed chunk by
// chunk as the data arrives).
#include <cstring>

#include "host/audio/kitstate.h"
#include "host/input/pad.h"

namespace audiokit {

namespace {

// A remote's speaker is small and near the player: its bus plays at half
// the volume of the rest.
constexpr float kRemoteBusVolume = 0.5f;
// Speaker data waiting to be heard is bounded: beyond this many chunks a
// remote drops what it is sent, as a remote out of range would.
constexpr ALint kMaxQueuedChunks = 32;
constexpr int kMaxChunkBytes = 256;

bool ValidController(int controller) { return controller >= 0 && controller < FMOD_WII_CONTROLLERS; }

// The controller layer's speaker data: signed 8-bit samples.
void PlaySpeakerData(int controller, const u8* data, int length) {
  KitLock k;
  if (k.status != FMOD_OK || !ValidController(controller) || data == nullptr || length <= 0) return;
  Kit& kit = *k.kit;
  RemoteSpeaker& remote = kit.remotes[controller];
  if (remote.source == 0) return;
  QueuedSource_Reclaim(kit, remote.source);
  ALint queued = 0;
  alGetSourcei(remote.source, AL_BUFFERS_QUEUED, &queued);
  if (queued >= kMaxQueuedChunks) return;
  const int n = length < kMaxChunkBytes ? length : kMaxChunkBytes;
  s16 samples[kMaxChunkBytes];
  for (int i = 0; i < n; ++i) samples[i] = static_cast<s16>(static_cast<s8>(data[i]) * 256);
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  const u32 bytes = static_cast<u32>(n) * sizeof(s16);
  alBufferData(buffer, AL_FORMAT_MONO16, samples, static_cast<ALsizei>(bytes),
               static_cast<ALsizei>(host::audio::kRemoteSpeakerDataRate));
  alSourceQueueBuffers(remote.source, 1, &buffer);
  if (alGetError() != AL_NO_ERROR) {
    if (buffer != 0) alDeleteBuffers(1, &buffer);
    return;
  }
  Stats_AddMixerBuffer(kit, bytes);
  remote.dataBytes += static_cast<u32>(n);
  ALint state = AL_STOPPED;
  alGetSourcei(remote.source, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) alSourcePlay(remote.source);
}

}  // namespace

void QueuedSource_Reclaim(Kit& kit, ALuint source) {
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source, 1, &buffer);
    ALint bytes = 0;
    alGetBufferi(buffer, AL_SIZE, &bytes);
    alDeleteBuffers(1, &buffer);
    Stats_RemoveMixerBuffer(kit, static_cast<u32>(bytes));
  }
}

float Remotes_BusVolume() { return kRemoteBusVolume; }

void Remotes_Open(Kit& kit) {
  for (RemoteSpeaker& remote : kit.remotes) {
    remote = RemoteSpeaker();
    alGetError();
    alGenSources(1, &remote.source);
    if (alGetError() != AL_NO_ERROR) {
      remote.source = 0;  // this remote's speaker data is dropped
      continue;
    }
    alSourcei(remote.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(remote.source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(remote.source, AL_GAIN, kRemoteBusVolume);
  }
  host::Pad_SetSpeakerSink(PlaySpeakerData);
}

void Remotes_Close(Kit& kit) {
  host::Pad_SetSpeakerSink(nullptr);
  for (RemoteSpeaker& remote : kit.remotes) {
    if (remote.source == 0) continue;
    alSourceStop(remote.source);
    QueuedSource_Reclaim(kit, remote.source);
    alDeleteSources(1, &remote.source);
    remote = RemoteSpeaker();
  }
}

}  // namespace audiokit

using namespace audiokit;

FMOD_RESULT FMOD_Wii_Controller_Command(int controller, int command) {
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  if (!ValidController(controller)) return FMOD_ERR_INVALID_PARAM;
  if (command != FMOD_WII_CONTROLLER_SPEAKER_ON && command != FMOD_WII_CONTROLLER_SPEAKER_OFF)
    return FMOD_ERR_INVALID_PARAM;
  k.kit->remotes[controller].on = command == FMOD_WII_CONTROLLER_SPEAKER_ON;
  return FMOD_OK;
}

FMOD_RESULT FMOD_Channel_SetControllerSpeaker(FMOD::Channel* channel, u32 speakerMask) {
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  if ((speakerMask & ~0xFu) != 0) return FMOD_ERR_INVALID_PARAM;
  const int i = Channels_FromHandle(*k.kit, channel);
  if (i < 0) return FMOD_ERR_INVALID_HANDLE;
  k.kit->slots[i].speakerMask = static_cast<u8>(speakerMask);
  Channels_Apply(*k.kit, i);
  return FMOD_OK;
}

namespace host::audio {

float RemoteBusVolume() { return kRemoteBusVolume; }

RemoteSpeakerState GetRemoteSpeaker(int controller) {
  RemoteSpeakerState state = {};
  KitLock k;
  if (k.status != FMOD_OK || !ValidController(controller)) return state;
  Kit& kit = *k.kit;
  state.on = kit.remotes[controller].on;
  state.dataBytes = kit.remotes[controller].dataBytes;
  for (int i = 0; i < kit.numChannels; ++i) {
    if ((kit.slots[i].speakerMask & (1u << controller)) != 0 && Channels_IsPlaying(kit, i)) ++state.channels;
  }
  return state;
}

}  // namespace host::audio
