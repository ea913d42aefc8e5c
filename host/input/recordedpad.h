// A recorded input file as the source of the remotes: headless runs
// (`--input FILE`) and tests. The words below play the first remote (channel
// 0) but for the p2 words, which play the second (channel 1).
//
// Format: text, one line per frame (one read of the remote); '#' starts a
// comment, blank lines are skipped. A line is a list of words:
//
//   BUTTONS   held buttons: "-" for none, or names joined by '+':
//             left right up down a b 1 2 plus minus home (remote), z c
//             (nunchuk); case does not matter. A number (0x0800) is a raw
//             hold mask. Leaving the word out holds nothing.
//   stick=X,Y      nunchuk stick, -1 to 1 each, up positive (default 0,0)
//   pointer=X,Y    pointer on the screen, -2 to 2 each (-1 to 1 spans the
//                  screen), y down; without it the pointer is not seen
//   acc=X,Y,Z      remote acceleration in g, -8 to 8 (default 0,-1,0: at rest)
//   nacc=X,Y,Z     nunchuk acceleration (default 0,-1,0)
//   vert=V         vertical acceleration value (default: the y of acc)
//   shake=WHICH    synthetic shake replacing acc or nacc (host/input/shake.h):
//                  remote, remote-back, nunchuk, nunchuk-back, comma-separated;
//                  each runs on from frame 0 while consecutive lines keep it
//   p2=BUTTONS     held buttons of the second remote, named as BUTTONS
//                  (default none)
//   p2stick=X,Y    the second remote's nunchuk stick (default 0,0)
//   p2pointer=X,Y  the second remote's pointer, as pointer=X,Y (default not
//                  seen)
//   dev=N          device type of the samples, 0 to 255 (default 1: nunchuk)
//   probe=N        what WPADProbe says this frame, -128 to 127 (default 0, or
//                  -1 while channel 0 is disconnected)
//   err=N          the samples' error byte, -128 to 127 (default 0; -7: corrupt)
//   samples=N      samples delivered this frame, 0 to 16 (default 1, or 0
//                  while channel 0 is disconnected); all alike
//   connect=C      a remote connects on channel C (0 to 3) before this frame
//   disconnect=C   the remote on channel C goes away before this frame
//   mouse=DX,DY    the mouse moves by DX, DY picture pixels this frame, -640
//                  to 640 each, y down (default 0,0); it starts at 0,0
//   mbuttons=B     mouse buttons held: "-" or left, middle, right joined by
//                  '+' (default none)
//   debugcam=M     the debug camera's moves held, as its keys give them while
//                  its key mode is on: "-" or forward back left right up
//                  down orbit_left orbit_right orbit_up orbit_down zoom_in
//                  zoom_out joined by '+' (default none)
//   drive=S        from this frame on the disc drive reports status S: 0
//                  ready, 4 no disc, 6 wrong disc, 11 retry, -1 fatal
//   type=TEXT      the PC keyboard types TEXT (UTF-8) in the line's first
//                  frame (host/input/pad.h); \s types a space, \b Backspace,
//                  \n Return, \e Escape and \\ a backslash
//   *N             the line stands for N frames (1 to 1000000)
//
// A file is at most kMaxRecordingBytes (64 MB); a larger one is refused. The
// recording keeps its text and reads each line as its frame comes, so it
// costs its size in memory however many lines it has.
//
// Channel 0 is connected at the start, channel 1 once a line connects it
// (connect=1); while it is connected it delivers one sample a frame, a
// nunchuk at rest with the p2 words' buttons, stick and pointer. A
// line's connection changes are made as the frame before it is read on
// channel 0, so channel 1, read after channel 0, follows them in that frame.
// After the last line the remotes stay as the connections left them, idle:
// no buttons, sticks centred, at rest.
// Example: an A press held for half a second with the stick pushed right, then
// a short shake, then a second remote that connects and presses A:
//
//   a stick=1,0 *30
//   - shake=remote *16
//   - connect=1 *10
//   - p2=a *2
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/input/padsource.h"
#include "host/input/shake.h"
#include "host/input/typedtext.h"
#include "host/input/wpad.h"

namespace host {

constexpr size_t kMaxRecordingBytes = size_t{64} << 20;

class RecordedPad : public PadSource {
 public:
  // Reads a recording; false, with a message naming the file and the line,
  // when it does not read cleanly (nothing of it is kept then).
  bool Load(const char* text, size_t size, const char* name);
  bool LoadFile(const char* path);

  void Start() override;
  void Read(PadFrame* frame) override;
  void ReadChannel(int chan, PadFrame* frame) override;
  void ReadMouse(MouseFrame* frame) override;
  u32 ReadDebugCamMoves() override { return mCamMoves; }
  int TakeTyped(u32* out, int max) override { return mTyped.Take(out, max); }

  // Frames the recording holds (repeats counted).
  u64 FrameCount() const;

  enum ShakeBits : u8 { kShakeRemote = 1, kShakeRemoteBack = 2, kShakeNunchuk = 4, kShakeNunchukBack = 8 };

  struct Line {
    u32 hold = 0;
    KPADVec2 stick{0.0f, 0.0f};
    u32 hold2 = 0;  // the second remote's
    KPADVec2 stick2{0.0f, 0.0f};
    bool pointer2 = false;  // the second remote's pointer is seen, at pos2
    KPADVec2 pos2{0.0f, 0.0f};
    bool pointer = false;
    KPADVec2 pos{0.0f, 0.0f};
    Vec acc = kPadRestAcceleration;
    Vec nacc = kPadRestAcceleration;
    bool hasVert = false;
    f32 vert = 0.0f;
    u8 shakes = 0;
    u8 devType = WPAD_DEV_NUNCHUK;
    bool hasProbe = false;
    s32 probe = 0;
    s8 err = 0;
    bool hasSamples = false;
    int samples = 1;
    f32 mouseDx = 0.0f, mouseDy = 0.0f;
    u32 mouseButtons = 0;  // kMouseLeft, kMouseMiddle, kMouseRight
    u32 camMoves = 0;      // host/input/debugcammoves.h
    u8 connects = 0;     // bit per channel
    u8 disconnects = 0;  // bit per channel
    bool hasDrive = false;
    s32 drive = 0;       // DVD_STATE_*
    std::string_view typed;  // the type= word's text as written (escapes kept)
    u32 repeat = 1;
  };

 private:
  bool LoadText(std::string text, const char* name);
  // Reads the frame line at mNext into mLine; false after the last.
  bool NextLine();
  // The line's connection changes and drive status, before its frame is read.
  void ApplyConnections(const Line& line);
  void Fill(const Line& line, PadFrame* frame);
  void FillSecond(const Line& line);

  std::string mText;     // the whole recording, checked at the load
  size_t mNext = 0;      // where the text after mLine starts
  Line mLine;            // the frame line being played
  bool mHasLine = false;
  u64 mFrames = 0;       // frames the recording holds
  u32 mRepeatDone = 0;   // frames of mLine already read
  int mShakeFrames[4] = {};  // frames each shake has run
  KPADStatus mSecond = Pad_RestSample();  // channel 1's sample of the last frame read
  MouseFrame mMouse{true, 0.0f, 0.0f, 0};  // after the last frame read
  u32 mCamMoves = 0;                       // of the last frame read
  TypedText mTyped;                        // typed by the lines read, not yet taken
};

}  // namespace host
