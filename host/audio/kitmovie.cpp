// The movie player's sound (host/thp.h): each frame's sound, as the player
// shows the frame, is queued on a source of its own outside every channel
// group, so that pausing the game's sounds for a movie leaves it heard.
#include "host/audio/kitstate.h"
#include "host/thp.h"

namespace audiokit {

namespace {

// A movie shown faster than it is heard (frames as fast as the machine goes)
// queues no more than this many frames' sound; later ones are dropped.
constexpr ALint kMaxQueuedFrames = 64;

void Play(const s16* samples, u32 frames, u32 channels, u32 rate) {
  KitLock k;
  if (k.status != FMOD_OK || samples == nullptr || frames == 0 || (channels != 1 && channels != 2) || rate == 0) return;
  Kit& kit = *k.kit;
  const ALuint source = kit.movie.source;
  if (source == 0) return;
  QueuedSource_Reclaim(kit, source);
  ALint queued = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  if (queued >= kMaxQueuedFrames) return;
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  const u32 bytes = frames * channels * static_cast<u32>(sizeof(s16));
  alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples, static_cast<ALsizei>(bytes),
               static_cast<ALsizei>(rate));
  alSourceQueueBuffers(source, 1, &buffer);
  if (alGetError() != AL_NO_ERROR) {
    if (buffer != 0) alDeleteBuffers(1, &buffer);
    return;
  }
  Stats_AddMixerBuffer(kit, bytes);
  kit.movie.framesHeard += frames;
  ALint state = AL_STOPPED;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) alSourcePlay(source);
}

void SetVolume(float volume) {
  KitLock k;
  if (k.status != FMOD_OK || k.kit->movie.source == 0) return;
  alSourcef(k.kit->movie.source, AL_GAIN, volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume);
}

void StopAndReclaim(Kit& kit) {
  if (kit.movie.source == 0) return;
  alSourceStop(kit.movie.source);
  QueuedSource_Reclaim(kit, kit.movie.source);
}

void Stop() {
  KitLock k;
  if (k.status == FMOD_OK) StopAndReclaim(*k.kit);
}

const host::MovieSoundSink kSink = {Play, SetVolume, Stop};

}  // namespace

void Movie_Open(Kit& kit) {
  kit.movie = MovieVoice();
  alGetError();
  alGenSources(1, &kit.movie.source);
  if (alGetError() != AL_NO_ERROR) {
    kit.movie.source = 0;  // movies are silent
    return;
  }
  alSourcei(kit.movie.source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcef(kit.movie.source, AL_ROLLOFF_FACTOR, 0.0f);
  host::THP_SetSoundSink(&kSink);
}

// Called with the kit locked: the player's stop comes back into the kit, so
// the sink goes first.
void Movie_Close(Kit& kit) {
  if (kit.movie.source == 0) return;
  host::THP_SetSoundSink(nullptr);
  StopAndReclaim(kit);
  alDeleteSources(1, &kit.movie.source);
  kit.movie = MovieVoice();
}

}  // namespace audiokit
