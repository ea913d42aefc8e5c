// The audio kit's reading and decoding: bytes from the disc (host/discdir.h,
// failing with FMOD_ERR_DISK_EJECTED while the drive reports an error) and
// 16-bit PCM from Ogg Vorbis or WAV through libsndfile, either whole or in
// chunks for streams. Safe on the layer's thread; touches no kit state.
#pragma once

#include "host/audio/audiokit.h"
#include "host/types.h"

namespace audiokit {

// A span of a file of the disc.
struct DiscSpan {
  s32 entry = -1;
  u32 offset = 0;
  u32 size = 0;
};

// The whole file at path (a plain relative path of the disc).
FMOD_RESULT Disc_Find(const char* path, DiscSpan* span);
// Reads size bytes at offset within the span.
FMOD_RESULT Disc_Read(const DiscSpan& span, u32 offset, void* out, u32 size);

// Decoded sound: frames × channels samples, interleaved, in pool memory.
struct Pcm {
  s16* samples = nullptr;
  u32 frames = 0;
  u32 channels = 0;
  u32 rate = 0;
};
// Reads and decodes the span whole; mono mixes every channel into one (sounds
// placed in 3-D), and more than two channels are always mixed to one.
FMOD_RESULT Decode_Sample(const DiscSpan& span, bool mono, Pcm* out);
void Pcm_Free(Pcm* pcm);

struct StreamDecoder;
// Opens a decoder over the span (reading the disc as it decodes).
FMOD_RESULT StreamDecoder_Open(const DiscSpan& span, bool mono, StreamDecoder** out);
u32 StreamDecoder_Channels(const StreamDecoder* decoder);
u32 StreamDecoder_Rate(const StreamDecoder* decoder);
u64 StreamDecoder_Frames(const StreamDecoder* decoder);
// Decodes up to `frames` frames into out; returns how many. 0 with *failure
// FMOD_OK is the end; a failed read gives what was decoded before it and the
// failure, and the next read starts again where it stopped.
u32 StreamDecoder_Read(StreamDecoder* decoder, s16* out, u32 frames, FMOD_RESULT* failure);
// Back to the first frame; false when that fails (the next read retries).
bool StreamDecoder_Rewind(StreamDecoder* decoder);
void StreamDecoder_Close(StreamDecoder* decoder);

// Decoders open now (their libsndfile state lies outside the pool).
u32 Decoders_Open();

}  // namespace audiokit
