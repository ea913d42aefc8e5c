/*
 * Reads spans of disc files and turns them into 16-bit PCM through libsndfile's virtual I/O
 * callbacks. The callbacks work on a DecodeSource, which serves bytes from memory for
 * Decode_Sample and through a one-block disc buffer for a StreamDecoder. To libsndfile a failed
 * disc read is just a short one, so the error is kept in the source, where the stream functions
 * look for it. Decoded frames pass in chunks through a temporary buffer, from which MixFrames
 * copies or mixes them into the output. The count of open decoders is the one state that separate
 * decoders share.
 */
#include "host/audio/kitdecode.h"

#include <sndfile.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "host/audio/kitmemory.h"
#include "host/discdir.h"
#include "host/dvd.h"

namespace audiokit {

// Where libsndfile reads from: bytes in memory, or a span of the disc read a
// block at a time. A failed disc read is remembered for the caller. Not in the
// anonymous namespace: a StreamDecoder holds one.
struct DecodeSource {
  const u8* memory = nullptr;
  DiscSpan span;
  u8* block = nullptr;
  // The block holds the span's bytes from blockStart up to, but not including, blockStart +
  // blockLength; a length of 0 means it holds nothing.
  u32 blockStart = 0;
  u32 blockLength = 0;
  sf_count_t position = 0;
  FMOD_RESULT failure = FMOD_OK;
};

namespace {

// A sound longer than this (about 20 minutes at 48 kHz) is taken for a
// damaged header rather than decoded whole.
constexpr u64 kMaxSampleFrames = 64u * 1024 * 1024;
constexpr u32 kDecodeFrames = 1024;    // frames libsndfile decodes at a time
constexpr u32 kReadBlock = 16 * 1024;  // bytes a stream reads from the disc at a time

std::atomic<u32> sOpenDecoders{0};

sf_count_t Size(void* user) { return static_cast<DecodeSource*>(user)->span.size; }

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* source = static_cast<DecodeSource*>(user);
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to += source->position;
  if (whence == SEEK_END) to += source->span.size;
  // The end itself is a valid position: in a span of 100 bytes, 100 is accepted and 101 refused. A
  // refused seek leaves the position where it was.
  if (to < 0 || to > static_cast<sf_count_t>(source->span.size)) return -1;
  source->position = to;
  return to;
}

sf_count_t Tell(void* user) { return static_cast<DecodeSource*>(user)->position; }

sf_count_t Write(const void*, sf_count_t, void*) { return 0; }

sf_count_t Read(void* out, sf_count_t count, void* user) {
  auto* source = static_cast<DecodeSource*>(user);
  const sf_count_t left = static_cast<sf_count_t>(source->span.size) - source->position;
  if (count > left) count = left;
  if (count <= 0) return 0;
  if (source->memory != nullptr) {
    std::memcpy(out, source->memory + source->position, static_cast<size_t>(count));
    source->position += count;
    return count;
  }
  sf_count_t done = 0;
  while (done < count) {
    const u32 at = static_cast<u32>(source->position);
    // A refill starts at the wanted byte, not at a multiple of the block size, and is cut at the
    // span's end: at 30000 in a span of 40000 bytes it reads 10000 bytes, not 16384.
    if (at < source->blockStart || at >= source->blockStart + source->blockLength) {
      const u32 length = source->span.size - at < kReadBlock ? source->span.size - at : kReadBlock;
      // Emptied before the read, so that a buffer left half overwritten by a failure is not taken
      // for good data next time.
      source->blockLength = 0;
      const FMOD_RESULT result = Disc_Read(source->span, at, source->block, length);
      if (result != FMOD_OK) {
        source->failure = result;
        break;
      }
      source->blockStart = at;
      source->blockLength = length;
    }
    const u32 inBlock = source->blockStart + source->blockLength - at;
    const u32 take = static_cast<u32>(count - done < inBlock ? count - done : inBlock);
    std::memcpy(static_cast<u8*>(out) + done, source->block + (at - source->blockStart), take);
    done += take;
    source->position += take;
  }
  return done;
}

SF_VIRTUAL_IO kVirtualIo = {Size, Seek, Read, Write, Tell};

SNDFILE* OpenSource(DecodeSource* source, SF_INFO* info) {
  // libsndfile wants the format field zero when it opens a file for reading and is to detect the
  // format itself.
  std::memset(info, 0, sizeof *info);
  source->position = 0;
  SNDFILE* file = sf_open_virtual(&kVirtualIo, SFM_READ, info, source);
  if (file == nullptr) return nullptr;
  // The limit of 8 channels is what the temporary buffers are sized for (kDecodeFrames * 8
  // samples); raising it here means raising it there too.
  if (info->channels < 1 || info->channels > 8 || info->samplerate < 1000 || info->samplerate > 192000) {
    sf_close(file);
    return nullptr;
  }
  ++sOpenDecoders;
  return file;
}

void CloseSource(SNDFILE* file) {
  if (file == nullptr) return;
  sf_close(file);
  --sOpenDecoders;
}

u32 OutputChannels(int sourceChannels, bool mono) {
  return mono || sourceChannels > 2 ? 1u : static_cast<u32>(sourceChannels);
}

// Frames of `in` (sourceChannels interleaved) into `out` (outChannels).
void MixFrames(const s16* in, u32 frames, u32 sourceChannels, s16* out, u32 outChannels) {
  if (outChannels == sourceChannels) {
    std::memcpy(out, in, sizeof(s16) * frames * outChannels);
    return;
  }
  // Reached with outChannels 1, as OutputChannels gives either the file's own count or 1. The
  // average stays within 16 bits and the sum within 32: samples 1000 and -200 give 800 / 2 = 400.
  for (u32 f = 0; f < frames; ++f) {
    s32 sum = 0;
    for (u32 c = 0; c < sourceChannels; ++c) sum += in[f * sourceChannels + c];
    out[f] = static_cast<s16>(sum / static_cast<s32>(sourceChannels));
  }
}

}  // namespace

struct StreamDecoder {
  DecodeSource source;
  SNDFILE* file = nullptr;
  SF_INFO info = {};
  bool mono = false;
  u32 outChannels = 0;
  // Frames handed to the caller since the start of the file; a reopened decoder seeks here.
  u64 position = 0;
  bool broken = false;  // a read failed: reopen and seek before the next one
  s16* temp = nullptr;  // kDecodeFrames frames of the file's channels
};

FMOD_RESULT Disc_Find(const char* path, DiscSpan* span) {
  *span = {};
  if (path == nullptr) return FMOD_ERR_INVALID_PARAM;
  const s32 entry = host::DiscDir_Find(path);
  u32 start = 0, length = 0;
  if (entry < 0 || !host::DiscDir_Info(entry, &start, &length)) return FMOD_ERR_FILE_NOTFOUND;
  *span = {entry, 0, length};
  return FMOD_OK;
}

FMOD_RESULT Disc_Read(const DiscSpan& span, u32 offset, void* out, u32 size) {
  // Added in 64 bits, as a large offset plus size could wrap in 32 and pass the test.
  if (static_cast<u64>(offset) + size > span.size) return FMOD_ERR_FILE_BAD;
  if (size == 0) return FMOD_OK;
  if (host::DVDIsErrorStatus(DVDGetDriveStatus())) return FMOD_ERR_DISK_EJECTED;
  const u64 at = static_cast<u64>(span.offset) + offset;
  // DiscDir_Read takes signed 32-bit numbers, so larger values are refused before the casts.
  if (at > 0x7FFFFFFF || size > 0x7FFFFFFF) return FMOD_ERR_FILE_BAD;
  const s32 read = host::DiscDir_Read(span.entry, out, static_cast<s32>(size), static_cast<s32>(at));
  return read == static_cast<s32>(size) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT Decode_Sample(const DiscSpan& span, bool mono, Pcm* out) {
  *out = {};
  if (span.size == 0) return FMOD_ERR_FORMAT;
  auto* bytes = static_cast<u8*>(KitAlloc(span.size));
  auto* temp = static_cast<s16*>(KitAlloc(sizeof(s16) * kDecodeFrames * 8));
  if (bytes == nullptr || temp == nullptr) {
    KitFree(bytes);
    KitFree(temp);
    return FMOD_ERR_MEMORY;
  }
  FMOD_RESULT result = Disc_Read(span, 0, bytes, span.size);
  DecodeSource source;
  source.memory = bytes;
  source.span = span;
  SF_INFO info;
  SNDFILE* file = result == FMOD_OK ? OpenSource(&source, &info) : nullptr;
  if (result == FMOD_OK && file == nullptr) result = FMOD_ERR_FORMAT;
  if (file != nullptr) {
    const u32 channels = OutputChannels(info.channels, mono);
    const u64 frames = info.frames > 0 ? static_cast<u64>(info.frames) : 0;
    // Checked before the allocation, whose size comes from the frame count the header claims.
    if (frames == 0 || frames > kMaxSampleFrames) {
      result = FMOD_ERR_FORMAT;
    } else {
      out->samples = static_cast<s16*>(KitAlloc(sizeof(s16) * frames * channels));
      if (out->samples == nullptr) result = FMOD_ERR_MEMORY;
    }
    u64 done = 0;
    while (result == FMOD_OK && done < frames) {
      const sf_count_t want = frames - done < kDecodeFrames ? static_cast<sf_count_t>(frames - done) : kDecodeFrames;
      const sf_count_t got = sf_readf_short(file, temp, want);
      // A file that ends early keeps what was decoded: out->frames is set from done, not from the
      // header's count. Only a file that gives no frame at all is an error.
      if (got <= 0) break;
      MixFrames(temp, static_cast<u32>(got), static_cast<u32>(info.channels), out->samples + done * channels, channels);
      done += static_cast<u64>(got);
    }
    if (result == FMOD_OK && done == 0) result = FMOD_ERR_FORMAT;
    if (result == FMOD_OK) {
      out->frames = static_cast<u32>(done);
      out->channels = channels;
      out->rate = static_cast<u32>(info.samplerate);
    }
    // Closed before bytes is freed, since the open file reads from it.
    CloseSource(file);
  }
  KitFree(temp);
  KitFree(bytes);
  if (result != FMOD_OK) Pcm_Free(out);
  return result;
}

void Pcm_Free(Pcm* pcm) {
  KitFree(pcm->samples);
  *pcm = {};
}

FMOD_RESULT StreamDecoder_Open(const DiscSpan& span, bool mono, StreamDecoder** out) {
  *out = nullptr;
  auto* decoder = KitNew<StreamDecoder>();
  u8* block = static_cast<u8*>(KitAlloc(kReadBlock));
  auto* temp = static_cast<s16*>(KitAlloc(sizeof(s16) * kDecodeFrames * 8));
  if (decoder == nullptr || block == nullptr || temp == nullptr) {
    KitDelete(decoder);
    KitFree(block);
    KitFree(temp);
    return FMOD_ERR_MEMORY;
  }
  // From here the decoder owns both buffers, and StreamDecoder_Close frees them with it.
  // libsndfile keeps a pointer to decoder->source, so the decoder must stay at its address while
  // the file is open.
  decoder->source.span = span;
  decoder->source.block = block;
  decoder->temp = temp;
  decoder->mono = mono;
  decoder->file = OpenSource(&decoder->source, &decoder->info);
  if (decoder->file == nullptr) {
    // Tells a disc that could not be read from data that libsndfile could not open.
    const FMOD_RESULT result = decoder->source.failure != FMOD_OK ? decoder->source.failure : FMOD_ERR_FORMAT;
    StreamDecoder_Close(decoder);
    return result;
  }
  decoder->outChannels = OutputChannels(decoder->info.channels, mono);
  *out = decoder;
  return FMOD_OK;
}

u32 StreamDecoder_Channels(const StreamDecoder* decoder) { return decoder->outChannels; }
u32 StreamDecoder_Rate(const StreamDecoder* decoder) { return static_cast<u32>(decoder->info.samplerate); }
u64 StreamDecoder_Frames(const StreamDecoder* decoder) {
  return decoder->info.frames > 0 ? static_cast<u64>(decoder->info.frames) : 0;
}

u32 StreamDecoder_Read(StreamDecoder* decoder, s16* out, u32 frames, FMOD_RESULT* failure) {
  *failure = FMOD_OK;
  if (decoder->broken) {
    // After a failed read the decoder's state is not to be trusted: open the
    // file again and go back to where the good data ended.
    CloseSource(decoder->file);
    decoder->source.failure = FMOD_OK;
    // Drops the buffered block as well, so the reopened file is read afresh from the disc. If the
    // reopening or the seek fails, broken stays set and the next call tries again.
    decoder->source.blockLength = 0;
    SF_INFO info;
    decoder->file = OpenSource(&decoder->source, &info);
    if (decoder->file == nullptr ||
        sf_seek(decoder->file, static_cast<sf_count_t>(decoder->position), SEEK_SET) < 0) {
      *failure = decoder->source.failure != FMOD_OK ? decoder->source.failure : FMOD_ERR_FILE_BAD;
      return 0;
    }
    decoder->broken = false;
  }
  const u32 sourceChannels = static_cast<u32>(decoder->info.channels);
  u32 done = 0;
  while (done < frames) {
    const u32 want = frames - done < kDecodeFrames ? frames - done : kDecodeFrames;
    const sf_count_t got = sf_readf_short(decoder->file, decoder->temp, want);
    // Tested before got, because a failed read looks like the end of the file to libsndfile. The
    // whole chunk is dropped: if 2500 frames are asked for and the second chunk fails, 1024 are
    // returned and position moves on by 1024, where the next call resumes.
    if (decoder->source.failure != FMOD_OK) {
      decoder->broken = true;
      *failure = decoder->source.failure;
      break;
    }
    if (got <= 0) break;
    MixFrames(decoder->temp, static_cast<u32>(got), sourceChannels, out + done * decoder->outChannels,
              decoder->outChannels);
    done += static_cast<u32>(got);
    decoder->position += static_cast<u64>(got);
  }
  return done;
}

bool StreamDecoder_Rewind(StreamDecoder* decoder) {
  // Set before anything can fail, so that a broken decoder is reopened at the first frame by the
  // next read.
  decoder->position = 0;
  if (decoder->broken) return false;
  if (sf_seek(decoder->file, 0, SEEK_SET) < 0) {
    decoder->broken = true;
    return false;
  }
  return true;
}

void StreamDecoder_Close(StreamDecoder* decoder) {
  if (decoder == nullptr) return;
  // The file goes first, as its callbacks use the source and block freed after it.
  CloseSource(decoder->file);
  KitFree(decoder->source.block);
  KitFree(decoder->temp);
  KitDelete(decoder);
}

u32 Decoders_Open() { return sOpenDecoders.load(); }

}  // namespace audiokit
