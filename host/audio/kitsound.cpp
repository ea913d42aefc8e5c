// Sounds and streams: opening a file of the disc (a plain sound file or a
// sample bank), decoding samples whole into mixer buffers, and feeding streams
// chunk by chunk while they play.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/audio/kitmemory.h"
#include "host/audio/kitstate.h"
#include "host/audio/samplebankfile.h"
#include "host/discdir.h"
#include "host/os.h"

namespace audiokit {

namespace {

// Any count other than 1 is taken as stereo, so samples must come as one or two interleaved 16-bit
// channels.
ALenum FormatOf(u32 channels) { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

// What an open read and decoded before the kit is locked again to publish it.
struct Opened {
  // Stays FMOD_OK only while every step of the open succeeded; the pointers below may be set even
  // when it holds an error.
  FMOD_RESULT result = FMOD_OK;
  Pcm pcm;                       // a sample
  StreamDecoder* decoder = nullptr;  // a stream
  u32 bankCount = 0;             // a bank: its sounds
  DiscSpan* bankSpans = nullptr;
  u32* bankFlags = nullptr;
  Pcm* bankPcm = nullptr;        // decoded sub-sounds (a bank opened as a sound)
};

// Frees whatever Publish did not hand over to a sound, after a failure as well as after a success.
// The reset at the end leaves no pointer to freed memory behind.
void FreeOpened(Opened& opened) {
  Pcm_Free(&opened.pcm);
  StreamDecoder_Close(opened.decoder);
  if (opened.bankPcm != nullptr) {
    for (u32 i = 0; i < opened.bankCount; ++i) Pcm_Free(&opened.bankPcm[i]);
  }
  KitFree(opened.bankPcm);
  KitFree(opened.bankSpans);
  KitFree(opened.bankFlags);
  opened = Opened();
}

// An explicit loop flag in the mode wins over the fallback, and FMOD_LOOP_NORMAL wins if both are
// set. The fallback is the bank entry's own loop flag in Publish and the current setting in
// setMode.
bool LoopOf(FMOD_MODE mode, bool fallback) {
  if (mode & FMOD_LOOP_NORMAL) return true;
  if (mode & FMOD_LOOP_OFF) return false;
  return fallback;
}

// Reads a bank's table and decodes its sounds when it opens as a sound. Runs
// without the kit's lock.
void ReadBank(const DiscSpan& span, bool stream, bool force3D, Opened* opened, const char* path) {
  SampleBankHeader header;
  opened->result = Disc_Read(span, 0, &header, sizeof header);
  if (opened->result != FMOD_OK) return;
  const u32 count = header.soundCount;
  // The cap is tested first, so the table size is only computed for a count within bounds. The
  // table must then fit the file before memory is allocated for it.
  if (count > kSampleBankMaxSounds || SampleBank_TableSize(count) > span.size) {
    OSReport("Audio: %s refused: %u sounds do not fit its %u bytes\n", path, count, span.size);
    opened->result = FMOD_ERR_FILE_BAD;
    return;
  }
  const u32 tableSize = SampleBank_TableSize(count);
  auto* table = static_cast<u8*>(KitAlloc(tableSize));
  opened->bankSpans = KitNewArray<DiscSpan>(count);
  opened->bankFlags = KitNewArray<u32>(count);
  if (!stream) opened->bankPcm = KitNewArray<Pcm>(count);
  if (table == nullptr || opened->bankSpans == nullptr || opened->bankFlags == nullptr ||
      (!stream && opened->bankPcm == nullptr)) {
    // Only the table is local. The arrays already hang from opened and are freed by FreeOpened
    // when Publish runs.
    KitFree(table);
    opened->result = FMOD_ERR_MEMORY;
    return;
  }
  // Set only once the arrays exist, because FreeOpened and Publish use this count to walk them.
  opened->bankCount = count;
  opened->result = Disc_Read(span, 0, table, tableSize);
  char why[128];
  if (opened->result == FMOD_OK && !SampleBank_Validate(table, tableSize, span.size, why, sizeof why)) {
    OSReport("Audio: %s refused: %s\n", path, why);
    opened->result = FMOD_ERR_FILE_BAD;
  }
  // The first sound that fails ends the loop and fails the whole bank, so a bank never opens with
  // some of its sounds missing.
  for (u32 i = 0; opened->result == FMOD_OK && i < count; ++i) {
    SampleBankEntry entry;
    // A table of i sounds ends where entry i begins, so the size function doubles as the entry's
    // offset. The copy avoids reading the entry through a possibly misaligned pointer.
    std::memcpy(&entry, table + SampleBank_TableSize(i), sizeof entry);
    // Data offsets count from the start of the bank, so the span's own offset is added: a bank at
    // 2048 with a sound at 512 gives 2560.
    opened->bankSpans[i] = {span.entry, span.offset + entry.dataOffset, entry.dataSize};
    opened->bankFlags[i] = entry.flags;
    if (!stream) {
      // OpenAL positions only mono buffers in space, so a sound that is 3-D by the open mode or by
      // its own flag is decoded to one channel.
      const bool mono = force3D || (entry.flags & kSampleFlag3D) != 0;
      opened->result = Decode_Sample(opened->bankSpans[i], mono, &opened->bankPcm[i]);
      if (opened->result == FMOD_ERR_FORMAT) OSReport("Audio: %s: sound %u cannot be decoded\n", path, i);
    }
  }
  KitFree(table);
}

// Uploads decoded samples into a new mixer buffer of the sound.
FMOD_RESULT UploadSample(Kit& kit, SoundImpl* sound, Pcm* pcm) {
  // OpenAL keeps the first error until it is read. Clearing it here means the check below sees
  // only errors of this upload.
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  // Size of the 16-bit data: 1000 stereo frames take 1000 * 2 * 2 = 4000 bytes.
  const u32 bytes = pcm->frames * pcm->channels * static_cast<u32>(sizeof(s16));
  alBufferData(buffer, FormatOf(pcm->channels), pcm->samples, static_cast<ALsizei>(bytes),
               static_cast<ALsizei>(pcm->rate));
  if (alGetError() != AL_NO_ERROR) {
    // On failure the sound is left untouched and the samples still belong to the caller, which has
    // to free them.
    if (buffer != 0) alDeleteBuffers(1, &buffer);
    return FMOD_ERR_MEMORY;
  }
  sound->buffer = buffer;
  sound->bufferBytes = bytes;
  sound->frames = pcm->frames;
  sound->rate = pcm->rate;
  sound->channels = pcm->channels;
  Stats_AddMixerBuffer(kit, bytes);
  // alBufferData has copied the samples, so the decoded memory can go as soon as the buffer is
  // recorded in the sound.
  Pcm_Free(pcm);
  return FMOD_OK;
}

// Gives back the mixer buffers, decoder and decode chunk, but not the sound itself. No source may
// still hold the buffers, since OpenAL refuses to delete a buffer in use; Sounds_Release stops the
// channels first for that reason.
void FreeSoundData(Kit& kit, SoundImpl* sound) {
  if (sound->buffer != 0) {
    alDeleteBuffers(1, &sound->buffer);
    Stats_RemoveMixerBuffer(kit, sound->bufferBytes);
    sound->buffer = 0;
  }
  if (sound->streamBuffers[0] != 0) {
    alDeleteBuffers(kStreamBuffers, sound->streamBuffers);
    // Streams_Prepare counted each chunk at its full size, so the same size is taken off once per
    // chunk.
    for (u32 i = 0; i < kStreamBuffers; ++i) Stats_RemoveMixerBuffer(kit, sound->chunkBytes);
    std::memset(sound->streamBuffers, 0, sizeof sound->streamBuffers);
  }
  StreamDecoder_Close(sound->decoder);
  sound->decoder = nullptr;
  KitFree(sound->chunk);
  sound->chunk = nullptr;
}

// Publishes what an open produced (the kit locked).
void Publish(Kit& kit, SoundImpl* sound, Opened& opened) {
  // Turns the opened data into sub-sounds, a prepared stream or a mixer buffer, and an error at
  // any stage becomes the sound's own open result. Whatever was attached to the sound before the
  // error stays there until Sounds_Release.
  FMOD_RESULT result = opened.result;
  if (result == FMOD_OK && opened.bankCount > 0) {
    sound->subSounds = KitNewArray<SoundImpl*>(opened.bankCount);
    if (sound->subSounds == nullptr) result = FMOD_ERR_MEMORY;
    for (u32 i = 0; result == FMOD_OK && i < opened.bankCount; ++i) {
      SoundImpl* sub = KitNew<SoundImpl>();
      if (sub == nullptr) {
        result = FMOD_ERR_MEMORY;
        break;
      }
      // The sub-sound is attached and counted before its upload, so that Sounds_Release also frees
      // one whose upload failed.
      sound->subSounds[sound->numSubSounds++] = sub;
      sub->parent = sound;
      // The bank's kind is already Bank by now, so streamedBank is what still tells whether the
      // caller asked for a stream.
      sub->kind = sound->streamedBank ? SoundKind::Stream : SoundKind::Sample;
      sub->mode = sound->mode;
      sub->span = opened.bankSpans[i];
      // Fits the 64 bytes at worst: 50 characters of path, the separator, 10 digits and the
      // terminator make 62.
      std::snprintf(sub->path, sizeof sub->path, "%.50s#%u", sound->path, i);
      sub->is3D = (sound->mode & FMOD_3D) != 0 || (opened.bankFlags[i] & kSampleFlag3D) != 0;
      sub->loop = LoopOf(sound->mode, (opened.bankFlags[i] & kSampleFlagLoop) != 0);
      // Sub-sounds of a streamed bank get no decoder here. They count as ready, and
      // Streams_Prepare opens each one when it is first needed.
      if (!sound->streamedBank) result = UploadSample(kit, sub, &opened.bankPcm[i]);
      sub->openState = result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR;
      sub->openResult = result;
    }
    // An initial index outside the bank falls back to the first sound: 5 in a bank of 3 becomes 0.
    if (sound->initialSubSound < 0 || static_cast<u32>(sound->initialSubSound) >= sound->numSubSounds)
      sound->initialSubSound = 0;
  } else if (result == FMOD_OK && opened.decoder != nullptr) {
    sound->decoder = opened.decoder;
    // The sound owns the decoder now; without clearing this pointer FreeOpened would close it
    // under the sound.
    opened.decoder = nullptr;
    result = Streams_Prepare(kit, sound);
  } else if (result == FMOD_OK) {
    result = UploadSample(kit, sound, &opened.pcm);
  }
  FreeOpened(opened);
  sound->openResult = result;
  sound->openState = result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR;
}

// Shared by createSound and createStream. The sound is built and linked into the kit's list, then
// either queued for the layer's thread or opened on the caller.
FMOD_RESULT CreateSound(const char* path, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, FMOD::Sound** out,
                        bool stream) {
  if (out == nullptr || path == nullptr) return FMOD_ERR_INVALID_PARAM;
  *out = nullptr;
  if (exinfo != nullptr && exinfo->cbsize != static_cast<int>(sizeof(FMOD_CREATESOUNDEXINFO)))
    return FMOD_ERR_INVALID_PARAM;
  if (const FMOD_RESULT injected = Faults_Take(host::audio::KitCall::CreateSound)) return injected;
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  Kit& kit = *k.kit;
  DiscSpan span;
  // The file is looked up before a sound exists, so a missing file fails at once even for a
  // non-blocking open.
  if (const FMOD_RESULT found = Disc_Find(path, &span)) return found;
  auto* sound = KitNew<SoundImpl>();
  if (sound == nullptr) return FMOD_ERR_MEMORY;
  sound->kind = stream ? SoundKind::Stream : SoundKind::Sample;
  // Kept apart from the kind, which Sounds_RunOpen changes to Bank when the file turns out to be
  // one.
  sound->streamedBank = stream;
  sound->mode = mode;
  sound->span = span;
  CopyName(sound->path, sizeof sound->path, path);
  sound->is3D = (mode & FMOD_3D) != 0;
  sound->loop = LoopOf(mode, false);
  sound->initialSubSound = exinfo != nullptr ? exinfo->initialsubsound : 0;
  sound->work.kind = WorkKind::OpenSound;
  sound->work.owner = sound;
  sound->nextAll = kit.sounds;
  kit.sounds = sound;
  // A non-blocking open returns a sound still in the loading state, and a later failure shows only
  // through getOpenState. A blocking open returns the failure itself and leaves the caller's
  // pointer null.
  if (mode & FMOD_NONBLOCKING) {
    Work_Queue(kit, &sound->work);
  } else {
    Sounds_RunOpen(kit, k.lock, sound);
    if (sound->openState != FMOD_OPENSTATE_READY) {
      // Copied first, because Sounds_Release frees the sound that holds it.
      const FMOD_RESULT failed = sound->openResult;
      Sounds_Release(kit, k.lock, sound);
      return failed;
    }
  }
  *out = sound;
  return FMOD_OK;
}

// Where the span's file lies on the disc and how long it is: a file that
// changes is decoded anew.
bool FileOf(const DiscSpan& span, u32* start, u32* length) {
  return host::DiscDir_Info(span.entry, start, length);
}

// A match needs the same span and the same place and length of the file. If the file's place
// cannot be found the answer is no, and the open goes on to read it.
bool IsKnownUndecodable(const Kit& kit, const DiscSpan& span) {
  u32 start = 0, length = 0;
  if (!FileOf(span, &start, &length)) return false;
  for (int i = 0; i < kit.numUndecodable; ++i) {
    const Kit::Undecodable& known = kit.undecodable[i];
    if (known.span.entry == span.entry && known.span.offset == span.offset && known.span.size == span.size &&
        known.fileStart == start && known.fileLength == length)
      return true;
  }
  return false;
}

void RememberUndecodable(Kit& kit, const DiscSpan& span) {
  Kit::Undecodable known;
  known.span = span;
  // The list is checked again because the lock was dropped during the decode, and another open of
  // the same file may have recorded it meanwhile.
  if (!FileOf(span, &known.fileStart, &known.fileLength) || IsKnownUndecodable(kit, span)) return;
  if (kit.numUndecodable == Kit::kMaxUndecodable) {
    // With all 32 places taken, entry 0 is dropped, the others move down by one and the new one
    // goes in at index 31.
    for (int i = 1; i < Kit::kMaxUndecodable; ++i) kit.undecodable[i - 1] = kit.undecodable[i];
    --kit.numUndecodable;
  }
  kit.undecodable[kit.numUndecodable++] = known;
}

// Refills one emptied chunk of a playing stream and queues it; false when no
// data came (the end, or a failed read).
bool FillChunk(Kit& kit, SoundImpl* stream, ALuint buffer, ALuint source) {
  FMOD_RESULT failure = FMOD_OK;
  u32 frames = StreamDecoder_Read(stream->decoder, stream->chunk, kStreamChunkFrames, &failure);
  // A looping stream at its end is rewound and read once more. There is just one retry, so a
  // source that yields no frames ends instead of spinning here.
  if (frames == 0 && failure == FMOD_OK && stream->loop && StreamDecoder_Rewind(stream->decoder))
    frames = StreamDecoder_Read(stream->decoder, stream->chunk, kStreamChunkFrames, &failure);
  // A failed read does not set finished, so Streams_Feed tries again on its next pass. The kept
  // result also stops it from clearing starving while reads still fail.
  if (failure != FMOD_OK) {
    stream->openResult = failure;
    stream->starving = true;
  } else {
    stream->openResult = FMOD_OK;
  }
  if (frames == 0) {
    if (failure == FMOD_OK) stream->finished = true;
    return false;
  }
  // Sized by the frames really read, as the last chunk before the end can be short.
  const u32 bytes = frames * stream->channels * static_cast<u32>(sizeof(s16));
  alBufferData(buffer, FormatOf(stream->channels), stream->chunk, static_cast<ALsizei>(bytes),
               static_cast<ALsizei>(stream->rate));
  alSourceQueueBuffers(source, 1, &buffer);
  (void)kit;
  return true;
}

}  // namespace

// Entered and left with the kit locked, but unlocked while the file is read and decoded. The first
// four bytes decide between a bank and a plain file, and Publish then attaches the result under
// the lock.
void Sounds_RunOpen(Kit& kit, std::unique_lock<std::mutex>& lock, SoundImpl* sound) {
  // These values are copied while the lock is held, since a caller that already has the handle of
  // a non-blocking open can change the sound through setMode during the decode.
  const DiscSpan span = sound->span;
  const bool stream = sound->kind == SoundKind::Stream;
  const bool is3D = sound->is3D;
  char path[sizeof sound->path];
  CopyName(path, sizeof path, sound->path);
  Opened opened;
  if (IsKnownUndecodable(kit, span)) {
    opened.result = FMOD_ERR_FORMAT;
    Publish(kit, sound, opened);
    return;
  }
  lock.unlock();
  u32 magic = 0;
  // A file too short for the four-byte mark counts as undecodable. The mark is stored big-endian,
  // hence the conversion before the comparison.
  opened.result = span.size >= 4 ? Disc_Read(span, 0, &magic, 4) : FMOD_ERR_FORMAT;
  if (opened.result == FMOD_OK && host::ReadBig<u32>(&magic) == kSampleBankMagic) {
    ReadBank(span, stream, is3D, &opened, path);
  } else if (opened.result == FMOD_OK && stream) {
    opened.result = StreamDecoder_Open(span, is3D, &opened.decoder);
  } else if (opened.result == FMOD_OK) {
    opened.result = Decode_Sample(span, is3D, &opened.pcm);
  }
  if (opened.result == FMOD_ERR_FORMAT) OSReport("Audio: %s cannot be decoded\n", path);
  lock.lock();
  // Only a format error is remembered. Running out of memory or a failed read may pass, so those
  // files are tried afresh at the next open.
  if (opened.result == FMOD_ERR_FORMAT) RememberUndecodable(kit, span);
  if (opened.result == FMOD_OK && opened.bankCount > 0) sound->kind = SoundKind::Bank;
  Publish(kit, sound, opened);
}

// The sound starts in the loading state with nothing decoded; Sounds_DecodeSampleNow fills it. It
// is not linked into the kit's list, so Sound::release refuses it.
SoundImpl* Sounds_NewSample(Kit&, const DiscSpan& span, const char* path, bool is3D) {
  auto* sound = KitNew<SoundImpl>();
  if (sound == nullptr) return nullptr;
  sound->kind = SoundKind::Sample;
  sound->span = span;
  sound->is3D = is3D;
  CopyName(sound->path, sizeof sound->path, path);
  return sound;
}

FMOD_RESULT Sounds_DecodeSampleNow(Kit& kit, std::unique_lock<std::mutex>& lock, SoundImpl* sound) {
  // Two groups sharing a sound may load at once (one blocking, one on the
  // layer's thread): the second waits for the first's decode.
  kit.changed.wait(lock, [sound] { return !sound->work.running; });
  // Reached after any wait, so a decode finished by another thread is simply reused. If that one
  // failed, this caller goes on to try again itself.
  if (sound->openState == FMOD_OPENSTATE_READY) return FMOD_OK;
  // Holds off a second decode, and makes Work_Withdraw wait so that the sound is not freed while
  // the lock is dropped.
  sound->work.running = true;
  const DiscSpan span = sound->span;
  const bool mono = sound->is3D;
  lock.unlock();
  Pcm pcm;
  const FMOD_RESULT decoded = Decode_Sample(span, mono, &pcm);
  lock.lock();
  FMOD_RESULT result = decoded == FMOD_OK ? UploadSample(kit, sound, &pcm) : decoded;
  Pcm_Free(&pcm);
  sound->openResult = result;
  sound->openState = result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR;
  sound->work.running = false;
  // Wakes the threads waiting above for this decode, which look at the running mark again.
  kit.changed.notify_all();
  return result;
}

void Sounds_Release(Kit& kit, std::unique_lock<std::mutex>& lock, SoundImpl* sound) {
  // Has to come first: until the work is taken back or finished, the layer's thread may still be
  // using the sound. The wait can drop the lock, so the kit's state may have changed afterwards.
  Work_Withdraw(kit, lock, &sound->work);
  // Channels playing the sound or one of its sub-sounds are stopped before anything is freed, as
  // their sources hold its buffers and their slots point to it.
  for (int i = 0; i < kit.numChannels; ++i) {
    const SoundImpl* playing = kit.slots[i].sound;
    if (kit.slots[i].active && playing != nullptr && (playing == sound || playing->parent == sound))
      Channels_Stop(kit, i);
  }
  for (u32 i = 0; i < sound->numSubSounds; ++i) {
    FreeSoundData(kit, sound->subSounds[i]);
    KitDelete(sound->subSounds[i]);
  }
  KitFree(sound->subSounds);
  FreeSoundData(kit, sound);
  // Walks the links rather than the sounds, so the head needs no special case. A sound that is not
  // in the list leaves it unchanged.
  for (SoundImpl** link = &kit.sounds; *link != nullptr; link = &(*link)->nextAll) {
    if (*link == sound) {
      *link = sound->nextAll;
      break;
    }
  }
  KitDelete(sound);
}

// Works in three steps, each skipped when already done: open the decoder, make the chunk buffers,
// fill them from the start. It can therefore be called again before every play.
FMOD_RESULT Streams_Prepare(Kit& kit, SoundImpl* stream) {
  // This is the case for a sub-sound of a streamed bank, which Publish leaves without a decoder.
  if (stream->decoder == nullptr) {
    const FMOD_RESULT opened = StreamDecoder_Open(stream->span, stream->is3D, &stream->decoder);
    if (opened != FMOD_OK) {
      stream->openResult = opened;
      return opened;
    }
  }
  if (stream->chunk == nullptr) {
    stream->channels = StreamDecoder_Channels(stream->decoder);
    stream->rate = StreamDecoder_Rate(stream->decoder);
    const u64 frames = StreamDecoder_Frames(stream->decoder);
    // The length is held in 32 bits, so a longer stream reports the largest value instead of a
    // wrapped one.
    stream->frames = frames > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(frames);
    // A full stereo chunk is 4096 * 2 * 2 = 16384 bytes, so the four chunks of a stream take
    // 65536.
    stream->chunkBytes = kStreamChunkFrames * stream->channels * static_cast<u32>(sizeof(s16));
    stream->chunk = static_cast<s16*>(KitAlloc(stream->chunkBytes));
    if (stream->chunk == nullptr) return FMOD_ERR_MEMORY;
    alGetError();
    alGenBuffers(kStreamBuffers, stream->streamBuffers);
    if (alGetError() != AL_NO_ERROR) {
      std::memset(stream->streamBuffers, 0, sizeof stream->streamBuffers);
      return FMOD_ERR_MEMORY;
    }
    for (u32 i = 0; i < kStreamBuffers; ++i) {
      stream->spare[i] = stream->streamBuffers[i];
      Stats_AddMixerBuffer(kit, stream->chunkBytes);
    }
    stream->spareChunks = kStreamBuffers;
  }
  if (stream->prefilled) return FMOD_OK;
  // From the start: every chunk comes back to the spare list, then the
  // first chunks are decoded ahead.
  for (u32 i = 0; i < stream->readyChunks; ++i) stream->spare[stream->spareChunks++] = stream->ready[i];
  stream->readyChunks = 0;
  stream->finished = false;
  stream->starving = false;
  StreamDecoder_Rewind(stream->decoder);
  // Fills until no chunk is spare or the data ends. If each read comes back full up to the end, a
  // looping stream of 5000 frames fills its chunks with 4096, 904, 4096 and 904 frames, while
  // without the loop it stops after two.
  while (stream->spareChunks > 0 && !stream->finished) {
    FMOD_RESULT failure = FMOD_OK;
    u32 frames = StreamDecoder_Read(stream->decoder, stream->chunk, kStreamChunkFrames, &failure);
    // prefilled stays false here, so the next call collects the filled chunks and starts over.
    if (failure != FMOD_OK) {
      stream->openResult = failure;
      return failure;
    }
    if (frames == 0) {
      // Rewinding is allowed only once some chunk was filled; otherwise a looping source without
      // any frames would keep this loop running for ever.
      if (!stream->loop || stream->readyChunks == 0 || !StreamDecoder_Rewind(stream->decoder)) {
        stream->finished = true;
        break;
      }
      continue;
    }
    const ALuint buffer = stream->spare[--stream->spareChunks];
    alBufferData(buffer, FormatOf(stream->channels), stream->chunk,
                 static_cast<ALsizei>(frames * stream->channels * sizeof(s16)), static_cast<ALsizei>(stream->rate));
    stream->ready[stream->readyChunks++] = buffer;
  }
  // Not one frame came out, so there is nothing to play and the stream counts as undecodable.
  if (stream->readyChunks == 0) {
    stream->openResult = FMOD_ERR_FORMAT;
    return FMOD_ERR_FORMAT;
  }
  stream->openResult = FMOD_OK;
  stream->prefilled = true;
  return FMOD_OK;
}

void Streams_Unqueue(Kit&, SoundImpl* stream, ALuint source) {
  // OpenAL lets a source drop its queue only when it is not playing, so the stop comes before the
  // buffer is set to 0, which detaches all chunks at once.
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, 0);
  // Every chunk is empty now.
  stream->spareChunks = 0;
  // The spare list is rebuilt from the full set of buffers, whichever were queued, ready or spare
  // before. Zero entries are buffers that were never made.
  for (u32 i = 0; i < kStreamBuffers; ++i) {
    if (stream->streamBuffers[i] != 0) stream->spare[stream->spareChunks++] = stream->streamBuffers[i];
  }
  stream->readyChunks = 0;
  // Makes the next Streams_Prepare rewind the decoder and fill the chunks from the start again.
  stream->prefilled = false;
}

// For each playing stream this takes back the chunks the source has finished, refills and requeues
// them, then deals with a source that ran out. It has to run often enough that the four queued
// chunks do not play out in between.
void Streams_Feed(Kit& kit) {
  for (int i = 0; i < kit.numChannels; ++i) {
    ChannelSlot& slot = kit.slots[i];
    SoundImpl* stream = slot.sound;
    // A stream has a single decoder and one set of chunks, so only the channel it names as its own
    // may feed from it.
    if (!slot.active || stream == nullptr || stream->kind != SoundKind::Stream || stream->playingSlot != i) continue;
    ALint processed = 0;
    alGetSourcei(slot.source, AL_BUFFERS_PROCESSED, &processed);
    // The bound keeps the spare list within its array whatever count the source reports.
    while (processed-- > 0 && stream->spareChunks < kStreamBuffers) {
      ALuint buffer = 0;
      alSourceUnqueueBuffers(slot.source, 1, &buffer);
      stream->spare[stream->spareChunks++] = buffer;
    }
    while (stream->spareChunks > 0 && !stream->finished) {
      // The chunk is only looked at here and taken off the list once FillChunk has queued it, so a
      // failed read does not lose it.
      if (!FillChunk(kit, stream, stream->spare[stream->spareChunks - 1], slot.source)) break;
      --stream->spareChunks;
    }
    ALint queued = 0, state = AL_STOPPED;
    alGetSourcei(slot.source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
    // OpenAL stops a source whose queue runs out and does not restart it when new chunks arrive.
    // Before the end of the data that is a gap, not the end of the sound.
    if (state == AL_STOPPED && slot.everPlayed && !stream->finished) {
      // It ran dry: play on once there is data again.
      stream->starving = true;
      if (queued > 0) {
        alSourcePlay(slot.source);
        // Puts the slot's gain, pause and 3-D settings back on the source after the restart.
        Channels_Apply(kit, i);
      }
    } else if (state == AL_PLAYING && stream->openResult == FMOD_OK) {
      stream->starving = false;
    }
  }
}

}  // namespace audiokit

using namespace audiokit;

namespace FMOD {

FMOD_RESULT System::createSound(const char* path, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound) {
  return CreateSound(path, mode, exinfo, sound, false);
}

// Differs from createSound only in the stream flag; a bank opened this way yields sub-sounds that
// are streams.
FMOD_RESULT System::createStream(const char* path, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound) {
  return CreateSound(path, mode, exinfo, sound, true);
}

FMOD_RESULT Sound::release() {
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  auto* sound = static_cast<SoundImpl*>(this);
  // A sub-sound belongs to its bank, and a project's sound to its project.
  if (sound->parent != nullptr) return FMOD_ERR_INVALID_PARAM;
  bool listed = false;
  for (SoundImpl* s = k.kit->sounds; s != nullptr; s = s->nextAll) listed |= s == sound;
  if (!listed) return FMOD_ERR_INVALID_HANDLE;
  Sounds_Release(*k.kit, k.lock, sound);
  return FMOD_OK;
}

FMOD_RESULT Sound::getSubSound(int index, Sound** subsound) {
  if (subsound == nullptr) return FMOD_ERR_INVALID_PARAM;
  *subsound = nullptr;
  if (const FMOD_RESULT injected = Faults_Take(host::audio::KitCall::GetSubSound)) return injected;
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  auto* sound = static_cast<SoundImpl*>(this);
  // This also answers for a bank whose open failed, so the reason has to be asked of getOpenState.
  if (sound->openState != FMOD_OPENSTATE_READY) return FMOD_ERR_NOTREADY;
  // The sign is tested before the cast, which would turn -1 into 4294967295. The sub-sound handed
  // out stays the bank's and is gone once the bank is released.
  if (sound->kind != SoundKind::Bank || index < 0 || static_cast<u32>(index) >= sound->numSubSounds)
    return FMOD_ERR_INVALID_PARAM;
  *subsound = sound->subSounds[index];
  return FMOD_OK;
}

// Needs no finished open: the count is 0 until the bank is published, and stays 0 for a plain
// sound.
FMOD_RESULT Sound::getNumSubSounds(int* count) {
  if (count == nullptr) return FMOD_ERR_INVALID_PARAM;
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  *count = static_cast<int>(static_cast<SoundImpl*>(this)->numSubSounds);
  return FMOD_OK;
}

FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* state, u32* percentBuffered, bool* starving) {
  // An injected fault fills the outputs as a failed open would, so a caller that reads only those
  // sees the error too.
  if (const FMOD_RESULT injected = Faults_Take(host::audio::KitCall::GetOpenState)) {
    if (state != nullptr) *state = FMOD_OPENSTATE_ERROR;
    if (percentBuffered != nullptr) *percentBuffered = 0;
    if (starving != nullptr) *starving = true;
    return injected;
  }
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  auto* sound = static_cast<SoundImpl*>(this);
  u32 percent = sound->openState == FMOD_OPENSTATE_READY ? 100 : 0;
  if (sound->kind == SoundKind::Stream && sound->openState == FMOD_OPENSTATE_READY) {
    if (sound->playingSlot >= 0) {
      ALint queued = 0, processed = 0;
      alGetSourcei(k.kit->slots[sound->playingSlot].source, AL_BUFFERS_QUEUED, &queued);
      alGetSourcei(k.kit->slots[sound->playingSlot].source, AL_BUFFERS_PROCESSED, &processed);
      // Played chunks stay in the queued count until they are unqueued, so they are subtracted: 4
      // queued with 1 processed gives 3 * 100 / 4 = 75.
      percent = static_cast<u32>(queued - processed) * 100 / kStreamBuffers;
    } else {
      // A sub-sound of a streamed bank reports ready with 0 percent until it has been prepared.
      percent = sound->prefilled ? 100 : 0;
    }
  }
  if (state != nullptr) *state = sound->openState;
  if (percentBuffered != nullptr) *percentBuffered = percent;
  if (starving != nullptr) *starving = sound->starving;
  // While loading there is no result to report yet. Afterwards a stream can be ready and still
  // return an error, that of its last read.
  return sound->openState == FMOD_OPENSTATE_LOADING ? FMOD_OK : sound->openResult;
}

FMOD_RESULT Sound::setMode(FMOD_MODE mode) {
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  auto* sound = static_cast<SoundImpl*>(this);
  // Without either loop flag in the new mode, the current setting stays.
  sound->loop = LoopOf(mode, sound->loop);
  if (mode & FMOD_3D) sound->is3D = true;
  if (mode & FMOD_2D) sound->is3D = false;
  // Swaps just the loop and dimension bits. After setMode(FMOD_2D) on a looping sound no loop bit
  // is left here though loop is still true, which is why getMode builds those bits from loop and
  // is3D.
  sound->mode = (sound->mode & ~(FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_2D | FMOD_3D)) |
                (mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_2D | FMOD_3D));
  return FMOD_OK;
}

// The loop and dimension bits come from the settings in effect, so a bank sound that loops by its
// own flag reports FMOD_LOOP_NORMAL even if the open did not ask for it.
FMOD_RESULT Sound::getMode(FMOD_MODE* mode) {
  if (mode == nullptr) return FMOD_ERR_INVALID_PARAM;
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  const auto* sound = static_cast<SoundImpl*>(this);
  *mode = (sound->mode & ~(FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_2D | FMOD_3D)) |
          (sound->loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF) | (sound->is3D ? FMOD_3D : FMOD_2D);
  return FMOD_OK;
}

FMOD_RESULT Sound::set3DMinMaxDistance(float minDistance, float maxDistance) {
  // The finite test is needed for NaN, which would pass both comparisons. Equal distances are
  // accepted.
  if (!std::isfinite(minDistance) || !std::isfinite(maxDistance) || minDistance <= 0.0f || maxDistance < minDistance)
    return FMOD_ERR_INVALID_PARAM;
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  auto* sound = static_cast<SoundImpl*>(this);
  sound->minDistance = minDistance;
  sound->maxDistance = maxDistance;
  return FMOD_OK;
}

// Either pointer may be null when the caller wants only the other value.
FMOD_RESULT Sound::get3DMinMaxDistance(float* minDistance, float* maxDistance) {
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  const auto* sound = static_cast<SoundImpl*>(this);
  if (minDistance != nullptr) *minDistance = sound->minDistance;
  if (maxDistance != nullptr) *maxDistance = sound->maxDistance;
  return FMOD_OK;
}

FMOD_RESULT Sound::getLength(u32* length, u32 lengthType) {
  if (length == nullptr) return FMOD_ERR_INVALID_PARAM;
  *length = 0;
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  const auto* sound = static_cast<SoundImpl*>(this);
  if (sound->openState != FMOD_OPENSTATE_READY) return FMOD_ERR_NOTREADY;
  // A sub-sound of a streamed bank is ready before its decoder exists, and its rate and length are
  // known only after Streams_Prepare.
  if (sound->kind == SoundKind::Stream && sound->rate == 0 && sound->decoder == nullptr) return FMOD_ERR_NOTREADY;
  // A bank has no length of its own, only its sub-sounds do. Refusing a zero rate also protects
  // the division below.
  if (sound->kind == SoundKind::Bank || sound->rate == 0) return FMOD_ERR_INVALID_PARAM;
  // Milliseconds are worked out in 64 bits and rounded down: 5000000 frames at 32000 Hz give
  // 5000000000 / 32000 = 156250, and that product would not fit 32 bits.
  if (lengthType == FMOD_TIMEUNIT_PCM) {
    *length = sound->frames;
  } else if (lengthType == FMOD_TIMEUNIT_MS) {
    *length = static_cast<u32>(static_cast<u64>(sound->frames) * 1000 / sound->rate);
  } else {
    return FMOD_ERR_INVALID_PARAM;
  }
  return FMOD_OK;
}

}  // namespace FMOD
