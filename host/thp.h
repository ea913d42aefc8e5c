// The console's movie player (THP) as the movie code calls it, over the movie
// container of this platform (host/moviefile.h). One movie at a time.
//
// The player reads a frame from the disc when its time comes, decodes its
// picture into three planes at fixed addresses inside the caller's work
// buffer (host/moviejpeg.h has their layout) and keeps the time on the OS
// tick counter from the first decode, so a run with a fixed time step sees
// the same frames every time (the time is kept in 64 bits, so a movie longer
// than the tick counter's 71 seconds plays to its end). While the sound is
// started, each frame's sound goes to the audio layer as it is shown, at the
// player's volume. A frame that cannot be read or decoded ends the movie
// with a message.
#pragma once

#include "host/types.h"

struct THPVideoInfo {
  u32 xSize;
  u32 ySize;
  u32 videoType;
};

struct THPAudioInfo {
  u32 sndChannels;
  u32 sndFrequency;
  u32 sndNumSamples;
  u32 sndNumTracks;
};

constexpr s32 THP_MAX_VOLUME = 127;

// 1 while the player is set up (between THPSimpleInit and THPSimpleQuit).
int THPIsInitialized();
// Sets the player up; the argument (the audio system) is not used. 1.
int THPSimpleInit(int audioSystem);
void THPSimpleQuit();
// Opens a movie of the disc by its path (already remapped). 1 on success; 0,
// after a message naming the file, for a missing file or one whose header or
// frame index does not check out.
int THPSimpleOpen(const char* path);
int THPSimpleClose();
int THPSimpleGetVideoInfo(THPVideoInfo* info);
int THPSimpleGetAudioInfo(THPAudioInfo* info);
// Bytes of the work buffer for the open movie: its planes, one frame's data
// and the decoder's scratch; 0 when none is open.
u32 THPSimpleCalcNeedMemory();
// The work buffer (THPSimpleCalcNeedMemory bytes, 32-byte aligned) that the
// caller keeps until THPSimpleClose.
int THPSimpleSetBuffer(u8* buffer);
// Reads and decodes the first frame. loop is not supported: movies play once.
// 0 (after a message) when the first frame cannot be had.
int THPSimplePreLoad(int loop);
int THPSimpleAudioStart();
int THPSimpleAudioStop();
// Stops reading: the movie is done from now on.
int THPSimpleLoadStop();
// Decodes the frame due now into the planes. 0 when a new picture is in the
// planes, 1 when there is nothing new to draw (not yet time, done, stopped).
int THPSimpleDecode(int track);
// Plane 0 (luminance), 1 (Cb) or 2 (Cr); null without a work buffer.
u8* THPSimpleGetBuffer(int plane);
// 1 once the last frame has been shown for its time, or loading was stopped.
int THPSimpleIsDone();
// volume 0 to 127; the change is immediate (time is not used).
int THPSimpleSetVolume(s32 volume, s32 timeMs);
s32 THPSimpleGetVolume();
s32 THPSimpleGetTotalFrame();

namespace host {
// Pictures decoded since the movie was opened (for tests).
u32 THP_DecodedFrames();

// Where a movie's sound is heard: the audio layer installs it while its
// output runs (the player sits below the audio layer). play gets the sound of
// one frame: frames x channels interleaved samples at rate a second; stop
// drops whatever is still to be heard. A layer that removes its sink stops
// its own sound.
struct MovieSoundSink {
  void (*play)(const s16* samples, u32 frames, u32 channels, u32 rate);
  void (*setVolume)(float volume);  // 0 to 1
  void (*stop)();
};
void THP_SetSoundSink(const MovieSoundSink* sink);
}  // namespace host
