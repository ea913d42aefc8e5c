/*
 * Plays one movie at a time from a single global player. The calls build on each other: init,
 * open, set the work buffer, preload, then decode repeatedly until done, and close. Each decode
 * compares the clock with the frames already shown, reads the due frame's picture and sound in one
 * piece, fills the planes and hands the sound to the sink. A failed read or decode clears the
 * loading flag, which the decode and done calls both test.
 */
#include "host/thp.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/discdir.h"
#include "host/moviefile.h"
#include "host/moviejpeg.h"
#include "host/os.h"

namespace {

constexpr u32 kAlign = 32;

// Works because kAlign is a power of two: 33 becomes 64, while 32 stays 32.
u32 RoundUp(u32 n) { return (n + kAlign - 1) & ~(kAlign - 1); }

struct Player {
  bool initialized = false;
  bool open = false;
  bool preloaded = false;
  bool loading = false;  // frames are still read
  bool timing = false;   // the clock runs from the first decode
  std::string path;
  s32 entry = -1;
  u32 fileSize = 0;
  host::MovieInfo info;
  std::vector<host::MovieFrameEntry> index;
  u8* planes[3] = {};
  u8* frameData = nullptr;  // one frame's picture and sound
  u8* scratch = nullptr;
  // One past the newest frame shown, counting skipped frames too; decoded counts only the pictures
  // really decoded.
  u32 shown = 0;            // frames put in the planes
  // The time since the first decode, in ticks, kept in 64 bits: the tick
  // counter wraps after about 71 seconds, longer than many movies.
  u64 elapsedTicks = 0;
  u32 lastTick = 0;
  s32 volume = THP_MAX_VOLUME;
  bool audioPlaying = false;
  u32 decoded = 0;
};

Player sPlayer;
const host::MovieSoundSink* sSoundSink = nullptr;

float SinkVolume() { return static_cast<float>(sPlayer.volume) / static_cast<float>(THP_MAX_VOLUME); }

void StopSound() {
  if (sPlayer.audioPlaying && sSoundSink != nullptr) sSoundSink->stop();
  sPlayer.audioPlaying = false;
}

// The sound of the frame in the frame buffer goes to the audio layer, as
// 16-bit samples of this machine's order.
void SendSound(u32 frame) {
  const host::MovieFrameEntry& e = sPlayer.index[frame];
  if (!sPlayer.audioPlaying || sSoundSink == nullptr || e.audioBytes == 0 || sPlayer.info.audioChannels == 0) return;
  const u32 count = e.audioBytes / 2;
  std::vector<s16> samples(count);
  // The sound lies directly behind the picture in the frame buffer, so this must run before
  // another frame is read over it.
  const u8* bytes = sPlayer.frameData + e.pictureBytes.get();
  // The file's samples are big-endian: bytes 0x12, 0x34 become 0x1234.
  for (u32 i = 0; i < count; ++i) samples[i] = static_cast<s16>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  // The sink counts sample frames, not samples: 3200 bytes of stereo are 1600 samples and 800
  // frames.
  sSoundSink->play(samples.data(), count / sPlayer.info.audioChannels, sPlayer.info.audioChannels,
                   sPlayer.info.audioRate);
}

u32 PlaneBytes(int plane) {
  const host::MovieInfo& info = sPlayer.info;
  // The two colour planes have half the width and half the height: at 640x480, plane 0 takes
  // 307200 bytes and planes 1 and 2 take 76800 each.
  return plane == 0 ? info.width * info.height : (info.width / 2) * (info.height / 2);
}

// A frame that cannot be had ends the movie.
void EndWithError(const std::string& why) {
  OSReport("movie %s: %s; the movie ends\n", sPlayer.path.c_str(), why.c_str());
  sPlayer.loading = false;
}

bool ReadAndDecode(u32 frame) {
  const host::MovieFrameEntry& e = sPlayer.index[frame];
  const u32 bytes = e.pictureBytes + e.audioBytes;
  if (host::DiscDir_Read(sPlayer.entry, sPlayer.frameData, static_cast<s32>(bytes), static_cast<s32>(e.offset.get())) !=
      static_cast<s32>(bytes)) {
    EndWithError("frame " + std::to_string(frame) + " cannot be read");
    return false;
  }
  std::string why;
  if (!host::MovieJpeg_Decode(sPlayer.frameData, e.pictureBytes, sPlayer.info.width, sPlayer.info.height,
                              sPlayer.scratch, sPlayer.planes[0], sPlayer.planes[1], sPlayer.planes[2], &why)) {
    EndWithError("frame " + std::to_string(frame) + " does not decode: " + why);
    return false;
  }
  // Set only after a successful decode. Jumping from frame 3 to frame 7 makes this 8, so the
  // frames between are never asked for again.
  sPlayer.shown = frame + 1;
  ++sPlayer.decoded;
  return true;
}

// Seconds since the first decode, as frames (whole frames due). The clock is
// asked at least once a frame, so no step between two asks wraps.
u32 FramesDue() {
  const u32 now = OSGetTick();
  // The unsigned difference stays right across a wrap of the counter: from 0xFFFFFFF0 to 0x10 is
  // 0x20 ticks.
  sPlayer.elapsedTicks += static_cast<u32>(now - sPlayer.lastTick);
  sPlayer.lastTick = now;
  const double seconds = static_cast<double>(sPlayer.elapsedTicks) / static_cast<double>(OS_TIMER_CLOCK);
  // The rate is in thousandths of a frame a second: at 29970, two seconds give 59.94, so 59 whole
  // frames are due.
  const double frames = seconds * static_cast<double>(sPlayer.info.fpsMilli) / 1000.0;
  // A hair over, so that a frame due on an exact tick is not lost to rounding.
  const double due = frames + 1e-6;
  // Converting a double too large for u32 is undefined, so the count stops at the largest value.
  return due >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<u32>(due);
}

}  // namespace

int THPIsInitialized() { return sPlayer.initialized ? 1 : 0; }

int THPSimpleInit(int) {
  // A second init leaves a movie that is already open untouched.
  if (!sPlayer.initialized) {
    sPlayer = Player{};
    sPlayer.initialized = true;
  }
  return 1;
}

void THPSimpleQuit() {
  THPSimpleClose();
  sPlayer.initialized = false;
}

int THPSimpleOpen(const char* path) {
  if (!sPlayer.initialized || sPlayer.open || path == nullptr) return 0;
  sPlayer.path = path;
  const s32 entry = host::DiscDir_Find(path);
  u32 start = 0, length = 0;
  if (entry < 0 || !host::DiscDir_Info(entry, &start, &length)) {
    OSReport("movie %s: no such file on the disc\n", path);
    return 0;
  }
  host::MovieHeader header;
  std::string why;
  host::MovieInfo info;
  const bool headerRead =
      length >= sizeof header && host::DiscDir_Read(entry, &header, sizeof header, 0) == sizeof header;
  // A header that could not be read whole is passed with size 0, so the parser refuses it and
  // supplies the reason.
  if (!host::Movie_ParseHeader(&header, headerRead ? sizeof header : 0, length, &info, &why)) {
    OSReport("movie %s: refused: %s\n", path, why.c_str());
    return 0;
  }
  std::vector<host::MovieFrameEntry> index(info.frameCount);
  const s32 indexBytes = static_cast<s32>(info.frameCount * sizeof(host::MovieFrameEntry));
  // The index is parsed only after a full read, so a failed read leaves why empty and the message
  // below supplies its own reason.
  if (host::DiscDir_Read(entry, index.data(), indexBytes, static_cast<s32>(info.indexOffset)) != indexBytes ||
      !host::Movie_ParseIndex(index.data(), length, &info, &why)) {
    OSReport("movie %s: refused: %s\n", path, why.empty() ? "its frame index cannot be read" : why.c_str());
    return 0;
  }
  // Entry, info and index reach the player only once header and index have both passed, so a
  // refused movie leaves it closed.
  sPlayer.entry = entry;
  sPlayer.fileSize = length;
  sPlayer.info = info;
  sPlayer.index = std::move(index);
  sPlayer.open = true;
  sPlayer.decoded = 0;
  sPlayer.volume = THP_MAX_VOLUME;
  return 1;
}

int THPSimpleClose() {
  // Must come before the reset, which clears the flag that StopSound tests.
  StopSound();
  const bool wasOpen = sPlayer.open;
  const bool initialized = sPlayer.initialized;
  // Forgets the pointers into the caller's work buffer without freeing it; only the initialized
  // flag is carried over.
  sPlayer = Player{};
  sPlayer.initialized = initialized;
  return wasOpen ? 1 : 0;
}

int THPSimpleGetVideoInfo(THPVideoInfo* info) {
  if (!sPlayer.open) return 0;
  *info = THPVideoInfo{sPlayer.info.width, sPlayer.info.height, 0};
  return 1;
}

int THPSimpleGetAudioInfo(THPAudioInfo* info) {
  if (!sPlayer.open) return 0;
  *info = THPAudioInfo{sPlayer.info.audioChannels, sPlayer.info.audioRate, sPlayer.info.totalAudioSamples,
                       sPlayer.info.audioRate != 0 ? 1u : 0u};
  return 1;
}

u32 THPSimpleCalcNeedMemory() {
  if (!sPlayer.open) return 0;
  // The terms must match the pieces THPSimpleSetBuffer carves, each rounded up so that the next
  // one starts aligned. The frame's share uses the largest picture plus the largest sound, so any
  // frame fits.
  return RoundUp(PlaneBytes(0)) + 2 * RoundUp(PlaneBytes(1)) +
         RoundUp(sPlayer.info.maxPictureBytes + sPlayer.info.maxAudioBytes) +
         RoundUp(static_cast<u32>(host::MovieJpeg_ScratchBytes(sPlayer.info.width)));
}

int THPSimpleSetBuffer(u8* buffer) {
  if (!sPlayer.open || buffer == nullptr) return 0;
  u8* p = buffer;
  for (int i = 0; i < 3; ++i) {
    sPlayer.planes[i] = p;
    p += RoundUp(PlaneBytes(i));
  }
  sPlayer.frameData = p;
  p += RoundUp(sPlayer.info.maxPictureBytes + sPlayer.info.maxAudioBytes);
  sPlayer.scratch = p;
  return 1;
}

int THPSimplePreLoad(int) {
  if (!sPlayer.open || sPlayer.frameData == nullptr) return 0;
  // Set before the decode because a failure clears it again; setting it afterwards would hide the
  // error.
  sPlayer.loading = true;
  if (!ReadAndDecode(0)) return 0;
  sPlayer.preloaded = true;
  sPlayer.timing = false;
  return 1;
}

int THPSimpleAudioStart() {
  // Before the preload this returns 0; when the sound is already started it returns 1 and changes
  // nothing.
  if (!sPlayer.preloaded || sPlayer.audioPlaying) return sPlayer.audioPlaying ? 1 : 0;
  sPlayer.audioPlaying = true;
  if (sSoundSink != nullptr) sSoundSink->setVolume(SinkVolume());
  return 1;
}

int THPSimpleAudioStop() {
  StopSound();
  return 1;
}

int THPSimpleLoadStop() {
  sPlayer.loading = false;
  StopSound();
  return 1;
}

int THPSimpleDecode(int) {
  if (!sPlayer.preloaded || !sPlayer.loading) return 1;
  if (!sPlayer.timing) {
    // The first frame, decoded by the preload, is due at once.
    sPlayer.timing = true;
    // The clock starts here and not at the preload, so a pause between the two does not make
    // frames late.
    sPlayer.lastTick = OSGetTick();
    sPlayer.elapsedTicks = 0;
    SendSound(0);
    return 0;
  }
  // The cap keeps the index valid once the clock has passed the end of the movie.
  const u32 due = std::min(FramesDue(), sPlayer.info.frameCount - 1);
  // With shown at 3, frames 0 to 2 are past: due 2 has nothing new, while due 5 skips frames 3 and
  // 4.
  if (due < sPlayer.shown) return 1;
  // A player that falls behind skips to the frame due (and its sound).
  if (!ReadAndDecode(due)) return 1;
  SendSound(due);
  return 0;
}

u8* THPSimpleGetBuffer(int plane) {
  if (plane < 0 || plane > 2) return nullptr;
  return sPlayer.planes[plane];
}

int THPSimpleIsDone() {
  if (!sPlayer.open) return 1;
  if (!sPlayer.loading) return 1;
  // The last frame also gets its full time: in a movie of 100 frames, frame 99 brings shown to
  // 100, but the movie is done only when 100 frames are due.
  return sPlayer.timing && sPlayer.shown == sPlayer.info.frameCount && FramesDue() >= sPlayer.info.frameCount ? 1 : 0;
}

int THPSimpleSetVolume(s32 volume, s32) {
  // The volume is kept even while no sound plays; THPSimpleAudioStart passes it to the sink.
  sPlayer.volume = std::clamp(volume, 0, THP_MAX_VOLUME);
  if (sPlayer.audioPlaying && sSoundSink != nullptr) sSoundSink->setVolume(SinkVolume());
  return 1;
}

s32 THPSimpleGetVolume() { return sPlayer.volume; }

s32 THPSimpleGetTotalFrame() { return sPlayer.open ? static_cast<s32>(sPlayer.info.frameCount) : 0; }

namespace host {
u32 THP_DecodedFrames() { return sPlayer.decoded; }

// Only the pointer is kept, so the sink must outlive its use here; null makes the movie silent.
void THP_SetSoundSink(const MovieSoundSink* sink) { sSoundSink = sink; }
}  // namespace host
