// The remote libraries over their sources: recorded input files (format,
// errors, frames, connection changes), the WPAD calls' channel behaviour, and
// the mapping that turns keyboard, mouse and controller states into samples.
#include "host/dvd.h"
#include "host/input/pad.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "host/input/debugcamkeymode.h"
#include "host/input/debugcammoves.h"
#include "host/input/kpad.h"
#include "host/input/mousepointer.h"
#include "host/input/padmapping.h"
#include "host/input/recordedpad.h"
#include "host/input/shake.h"
#include "host/input/wpad.h"
#include "host/os.h"

// Bytes this test program asks of operator new while a test counts them (the
// engine itself never replaces the global operator new).
namespace {
// Per thread, so that allocations of other threads aren't counted while a test measures its own.
// gAllocatedBytes needs no lock as long as one thread counts at a time.
thread_local bool tCountAllocations = false;
size_t gAllocatedBytes = 0;
}  // namespace

// Replaces the allocator of the whole test program. It adds up the bytes asked for and takes
// nothing off when a block is freed, so the sum covers short-lived blocks too. A size of 0 asks
// for 1 byte, because malloc(0) may return null and would look like a lack of memory.
void* operator new(size_t size) {
  if (tCountAllocations) gAllocatedBytes += size;
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
// Out of line: inlined into a caller, GCC's optimiser sees free() take a
// block from operator new and warns of a mismatch.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
// The compiler may call this sized form instead of the other, so both must hand the block to free,
// matching the malloc above.
[[gnu::noinline]] void operator delete(void* block, size_t) noexcept { std::free(block); }

namespace {

// The log of the code under test, read back.
class LogCapture {
 public:
  // Sends the log to a file of its own for as long as the object lives. The name depends on the
  // process alone, so two captures must not be alive at once: they would share the file.
  LogCapture() : mPath(testing::TempDir() + "pad_test_log_" + std::to_string(getpid()) + ".txt") {
    host::SetLogFile(mPath.c_str());
  }
  ~LogCapture() {
    // The log goes back to standard error before its file is removed.
    host::SetLogFile(nullptr);
    std::remove(mPath.c_str());
  }
  std::string Text() const {
    // Opened anew for each call, so a test can ask for the text while the log is still being
    // written.
    std::ifstream file(mPath);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  std::string mPath;
};

// One KPADRead with the vector cut to the number of samples it delivered, so an empty vector means
// a channel without samples. On channel 0 a call plays the next frame of the recording, so the
// number of calls matters in the tests below.
std::vector<KPADStatus> Read(s32 chan = 0) {
  std::vector<KPADStatus> samples(KPAD_MAX_SAMPLES);
  samples.resize(static_cast<size_t>(KPADRead(chan, samples.data(), KPAD_MAX_SAMPLES)));
  return samples;
}

// Makes the text the source of the remote calls. The source is chosen before KPADInit, so that the
// start finds it in place.
void Use(const char* recording) {
  ASSERT_TRUE(host::Pad_UseRecordedText(recording, "test"));
  KPADInit();
}

TEST(RecordedInput, LinesThatDoNotReadAreRefusedWithTheirLineNumber) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"x", "unknown button 'x'"},
      {"a+", "a button name is missing after '+'"},
      {"a b", "two button words ('b')"},
      {"stick=2,0", "2 is outside -1 to 1"},
      {"stick=1", "'1' should be 2 numbers separated by commas"},
      {"acc=1,2,3,4", "'1,2,3,4' should be 3 numbers separated by commas"},
      {"acc=1,nan,3", "'nan' is not a number"},
      {"pointer=,", "'' is not a number"},
      {"dev=256", "256 is outside 0 to 255"},
      {"samples=17", "17 is outside 0 to 16"},
      {"connect=4", "4 is outside 0 to 3"},
      {"probe=x", "'x' is not a whole number"},
      {"*0", "0 is outside 1 to 1000000"},
      {"tilt=1", "unknown field 'tilt'"},
      {"shake=sideways", "unknown shake 'sideways'"},
      {"mouse=3", "'3' should be 2 numbers separated by commas"},
      {"mouse=0,-700", "-700 is outside -640 to 640"},
      {"mbuttons=left+thumb", "unknown mouse button 'thumb'"},
      {"connect=1 disconnect=1", "a channel both connects and disconnects"},
      {"0x10000", "0x10000 is outside 0 to 65535"},
      {"drive=12", "12 is outside -1 to 11"},
      {"debugcam=forward+roll", "unknown debug camera move 'roll'"},
      {"type=a\\q", "unknown escape in type="},
      {"type=\xC3", "type= text is not UTF-8"},
      {"type=", "type= needs a text"},
      {"p2=a+x", "unknown button 'x'"},
      {"p2stick=0,-1.5", "-1.5 is outside -1 to 1"},
      {"p2pointer=2.5,0", "2.5 is outside -2 to 2"},
  };
  // A good recording goes in first, to show afterwards that the refused ones didn't replace it.
  Use("a *5\n");
  for (const Case& c : cases) {
    LogCapture log;
    // Comment, blank line and \"b\" come first, so the bad line is number 4: lines that are no
    // frames still count in messages.
    const std::string text = std::string("# a comment\n\nb\n") + c.line + "\n";
    EXPECT_FALSE(host::Pad_UseRecordedText(text.c_str(), "bad.txt")) << c.line;
    EXPECT_NE(log.Text().find(std::string("input file bad.txt, line 4: ") + c.message), std::string::npos)
        << c.line << " gave: " << log.Text();
  }
  // The source in use stays.
  EXPECT_EQ(Read()[0].hold, KPAD_BUTTON_A);

  LogCapture log;
  const char binary[] = {'a', '\n', 'b', '\0', 'c', '\n'};
  host::RecordedPad pad;
  EXPECT_FALSE(pad.Load(binary, sizeof binary, "nul.bin"));
  EXPECT_NE(log.Text().find("line 2: not a text file"), std::string::npos);
  EXPECT_FALSE(host::Pad_UseRecordedFile("/nonexistent/input.txt"));
  EXPECT_NE(log.Text().find("input file /nonexistent/input.txt: cannot be opened"), std::string::npos);
}

TEST(RecordedInput, ARecordingCostsItsTextNotMemoryPerLineAndHasASizeLimit) {
  std::string text;
  // Two lines of two bytes each per round: 250,000 rounds give 1,000,000 bytes and 500,000 frames.
  for (int i = 0; i < 250000; ++i) text += "-\na\n";  // 1 MB, 500,000 frames
  host::RecordedPad pad;
  gAllocatedBytes = 0;
  // Counting covers the Load call alone; building the text above would otherwise swamp the figure.
  tCountAllocations = true;
  const bool loaded = pad.Load(text.data(), text.size(), "long.txt");
  tCountAllocations = false;
  ASSERT_TRUE(loaded);
  EXPECT_EQ(pad.FrameCount(), 500000u);
  // Under 2,000,000 bytes for 500,000 frames leaves less than 4 bytes a frame: room for a copy of
  // the text, not for a decoded frame per line.
  EXPECT_LT(gAllocatedBytes, 2 * text.size());
  host::PadFrame frame{};
  pad.Start();
  for (u32 expected : {0u, u32{KPAD_BUTTON_A}, 0u, u32{KPAD_BUTTON_A}}) {
    pad.Read(&frame);
    EXPECT_EQ(frame.samples[0].hold, expected);
  }

  LogCapture log;
  // One byte over the limit. The text is nothing but blank lines, so its size is what gets it
  // refused.
  const std::string tooLarge(host::kMaxRecordingBytes + 1, '\n');
  EXPECT_FALSE(pad.Load(tooLarge.data(), tooLarge.size(), "huge.txt"));
  EXPECT_NE(log.Text().find("input file huge.txt: larger than the limit of 67108864 bytes"), std::string::npos)
      << log.Text();
}

TEST(RecordedInput, EachLineIsAFrameWithDefaultsForWhatItLeavesOut) {
  host::RecordedPad pad;
  const char* text =
      "# comments and blank lines are not frames\n"
      "\n"
      "A+Plus stick=0.5,-0.25 pointer=0.1,0.2 acc=1,2,3 nacc=-1,0,1 vert=0.5 dev=0 err=-7 *2\n"
      "0x0800 samples=3\n";
  ASSERT_TRUE(pad.Load(text, std::strlen(text), "test"));
  // The first line counts twice for its *2 and the second once. Its three samples belong to a
  // single frame.
  EXPECT_EQ(pad.FrameCount(), 3u);
  Use(text);

  for (int repeat = 0; repeat < 2; ++repeat) {
    const std::vector<KPADStatus> frame = Read();
    ASSERT_EQ(frame.size(), 1u);
    const KPADStatus& s = frame[0];
    EXPECT_EQ(s.hold, KPAD_BUTTON_A | KPAD_BUTTON_PLUS);
    EXPECT_EQ(s.exStick.x, 0.5f);
    EXPECT_EQ(s.exStick.y, -0.25f);
    EXPECT_EQ(s.dpdValid, 1);
    EXPECT_EQ(s.pos.y, 0.2f);
    EXPECT_EQ(s.acc.z, 3.0f);
    EXPECT_EQ(s.exAcc.x, -1.0f);
    EXPECT_EQ(s.accVertical[1], 0.5f);
    EXPECT_EQ(s.devType, WPAD_DEV_REMOTE);
    // The err word goes into the sample alone: the channel still probes as connected.
    EXPECT_EQ(s.wpadErr, WPAD_ERR_CORRUPTED);
    EXPECT_EQ(WPADProbe(0, nullptr), WPAD_ERR_NONE);
  }

  const std::vector<KPADStatus> three = Read();
  ASSERT_EQ(three.size(), 3u);
  for (const KPADStatus& s : three) {
    // The hexadecimal word is the button mask itself, here the bit of A.
    EXPECT_EQ(s.hold, KPAD_BUTTON_A);
    EXPECT_EQ(s.dpdValid, 0);
    EXPECT_EQ(s.acc.y, host::kPadRestAcceleration.y);
    EXPECT_EQ(s.accVertical[1], s.acc.y);  // vert follows acc
    EXPECT_EQ(s.devType, WPAD_DEV_NUNCHUK);
  }

  // After the last line: an idle remote, connected, at rest.
  for (int i = 0; i < 3; ++i) {
    const std::vector<KPADStatus> idle = Read();
    ASSERT_EQ(idle.size(), 1u);
    EXPECT_EQ(idle[0].hold, 0u);
    EXPECT_EQ(idle[0].exStick.x, 0.0f);
  }
  EXPECT_TRUE(host::Pad_IsConnected(0));
}

TEST(RecordedInput, TheDriveStatusChangesBeforeItsFrame) {
  Use("drive=11\n-\ndrive=0\n");
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_RETRY) << "the first line's holds from the start";
  Read();  // line 1
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_RETRY);
  Read();  // line 2
  EXPECT_NE(DVDGetDriveStatus(), DVD_STATE_RETRY);
  // The drive status is global and would otherwise stay for the tests that follow.
  host::DVDSetDriveStatus(DVD_STATE_READY);
}

std::vector<std::string> gHeard;
// Notes a call as text, such as \"0 on\" for channel 0 with result 0, so that order and content
// are compared together.
void Listen(s32 chan, s32 result) { gHeard.push_back(std::to_string(chan) + (result == 0 ? " on" : " off")); }

TEST(RecordedInput, ConnectionChangesReachTheCallbackBeforeTheirFrame) {
  gHeard.clear();
  Use("disconnect=0\n-\nconnect=0 connect=2\n");
  // Installed after the recording has started. Channel 0 is already gone by then, so there is
  // nothing to tell.
  for (int chan = 0; chan < 4; ++chan) WPADSetConnectCallback(chan, Listen);
  EXPECT_TRUE(gHeard.empty()) << "the first line already took the remote away";

  EXPECT_TRUE(Read().empty());  // line 1: nothing while disconnected
  EXPECT_EQ(WPADProbe(0, nullptr), WPAD_ERR_NO_CONTROLLER);
  EXPECT_TRUE(Read().empty());  // line 2
  EXPECT_EQ(gHeard, (std::vector<std::string>{"0 on", "2 on"}));
  EXPECT_EQ(Read().size(), 1u);  // line 3
  EXPECT_EQ(WPADProbe(0, nullptr), WPAD_ERR_NONE);
  EXPECT_EQ(WPADProbe(2, nullptr), WPAD_ERR_NONE);
  EXPECT_EQ(WPADProbe(1, nullptr), WPAD_ERR_NO_CONTROLLER);
  EXPECT_TRUE(Read(2).empty()) << "channels 2 and 3 deliver no samples";
}

// The p2 words play the second remote, which delivers its samples once a
// line has connected it (read after channel 0, it follows the next line's
// connection changes); channel 0's samples and frames are as they were.
TEST(RecordedInput, TheSecondRemotePlaysItsOwnWordsOnceConnected) {
  Use("a p2=b *2\n"
      "- connect=1\n"
      "z stick=1,0 p2=1+a p2stick=-0.5,1 p2pointer=0.25,-0.5 *2\n"
      "disconnect=1 p2=a\n");
  ASSERT_EQ(Read().size(), 1u);
  EXPECT_TRUE(Read(1).empty()) << "not connected yet: the p2 words play nothing";
  EXPECT_EQ(WPADProbe(1, nullptr), WPAD_ERR_NO_CONTROLLER);
  ASSERT_EQ(Read().size(), 1u);
  std::vector<KPADStatus> second = Read(1);
  ASSERT_EQ(second.size(), 1u) << "connected by the next line, as channel 0's frame was read";
  EXPECT_EQ(second[0].hold, KPAD_BUTTON_B);
  EXPECT_EQ(second[0].dpdValid, 0) << "no p2pointer word: its pointer is not seen";
  EXPECT_EQ(WPADProbe(1, nullptr), WPAD_ERR_NONE);
  EXPECT_EQ(Read()[0].hold, 0u);
  EXPECT_EQ(Read(1)[0].hold, 0u);

  for (int frame = 0; frame < 2; ++frame) {
    const KPADStatus first = Read()[0];
    EXPECT_EQ(first.hold, KPAD_BUTTON_Z);
    EXPECT_EQ(first.exStick.x, 1.0f);
    EXPECT_EQ(first.dpdValid, 0) << "the second remote's pointer is its own";
    second = Read(1);
    if (frame == 1) break;  // the next line took the remote away
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].hold, KPAD_BUTTON_1 | KPAD_BUTTON_A);
    EXPECT_EQ(second[0].exStick.x, -0.5f);
    EXPECT_EQ(second[0].exStick.y, 1.0f);
    EXPECT_EQ(second[0].devType, WPAD_DEV_NUNCHUK);
    EXPECT_EQ(second[0].dpdValid, 1);
    EXPECT_EQ(second[0].pos.x, 0.25f);
    EXPECT_EQ(second[0].pos.y, -0.5f);
    EXPECT_EQ(second[0].acc.y, host::kPadRestAcceleration.y);
    // Channel 1 follows the frame that channel 0 is on and doesn't move the recording itself.
    EXPECT_EQ(Read(1).size(), 1u) << "a second read of channel 1 reads the same frame";
  }
  EXPECT_TRUE(second.empty()) << "gone";
  EXPECT_EQ(WPADProbe(1, nullptr), WPAD_ERR_NO_CONTROLLER);
  EXPECT_EQ(Read()[0].hold, 0u);
  EXPECT_TRUE(Read(1).empty());
}

TEST(RecordedInput, DebugCameraMovesHoldForTheirLinesFrames) {
  Use("debugcam=forward+orbit_left+zoom_out *2\ndebugcam=- stick=1,0\ndebugcam=UP\n");
  const u32 expected[] = {host::kCamForward | host::kCamOrbitLeft | host::kCamZoomOut,
                          host::kCamForward | host::kCamOrbitLeft | host::kCamZoomOut, 0, host::kCamUp, 0};
  for (u32 moves : expected) {
    // Reading the pad moves the recording on; the moves asked for next belong to that frame.
    Read();
    EXPECT_EQ(host::Pad_ReadDebugCamMoves(), moves);
  }
}

TEST(RecordedInput, TypedTextComesOnceInItsLinesFirstFrameUntilTaken) {
  Use("type=Ab\\sc\\b *2\n-\ntype=\xE3\x81\x95\xE3\x82\xAF\\n\\e\\\\\n");
  u32 typed[host::kMaxTypedPerFrame];
  // Nothing has been typed before the first frame is read.
  EXPECT_EQ(host::Pad_ReadTypedText(typed, host::kMaxTypedPerFrame), 0);
  Read();
  Read();  // the repeat types nothing more
  // Five codes wait and three are taken, which leaves c and backspace for the next call.
  ASSERT_EQ(host::Pad_ReadTypedText(typed, 3), 3) << "at most what the caller takes";
  EXPECT_EQ(typed[0], u32{'A'});
  EXPECT_EQ(typed[2], u32{' '});
  ASSERT_EQ(host::Pad_ReadTypedText(typed, host::kMaxTypedPerFrame), 2) << "the rest waits";
  EXPECT_EQ(typed[0], u32{'c'});
  EXPECT_EQ(typed[1], host::kTypedBackspace);
  Read();
  Read();
  ASSERT_EQ(host::Pad_ReadTypedText(typed, host::kMaxTypedPerFrame), 5);
  const u32 want[] = {0x3055, 0x30AF, host::kTypedReturn, host::kTypedEscape, '\\'};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(typed[i], want[i]) << i;
}

// DecodeUtf8 gives the number of code points written, or -1 if the text isn't well-formed. An
// empty text is fine and gives 0.
TEST(TypedText, DecodesUtf8AndRefusesWhatIsNotWellFormed) {
  struct Case {
    const char* text;
    int count;
    u32 last;
  };
  const Case kCases[] = {
      {"", 0, 0},
      {"a\xC3\xA9", 2, 0xE9},
      {"\xE3\x83\xBC", 1, 0x30FC},
      {"\xF0\x9F\x98\x80", 1, 0x1F600},
      {"\xC3", -1, 0},              // cut short
      {"\xE3\x81", -1, 0},          // cut short
      {"\x80", -1, 0},              // a continuation byte alone
      {"\xC0\xAF", -1, 0},          // overlong
      {"\xED\xA0\x80", -1, 0},      // a surrogate
      {"\xF4\x90\x80\x80", -1, 0},  // past U+10FFFF
      {"\xFF", -1, 0},
  };
  for (const Case& c : kCases) {
    u32 out[8] = {};
    const int count = host::TypedText::DecodeUtf8(c.text, out, 8);
    EXPECT_EQ(count, c.count) << c.text;
    // With a count of 0 or -1 there is no last code point, and the index would fall before the
    // array.
    if (count > 0) {
      EXPECT_EQ(out[count - 1], c.last) << c.text;
    }
  }
  host::TypedText queue;
  // Five more than fit. The array below has room for them, so the count taken is limited by the
  // queue and not by the caller.
  for (int i = 0; i < host::TypedText::kCapacity + 5; ++i) queue.Push(static_cast<u32>(i));
  u32 out[host::TypedText::kCapacity + 5];
  EXPECT_EQ(queue.Take(out, host::TypedText::kCapacity + 5), host::TypedText::kCapacity) << "the rest is dropped";
}

TEST(RecordedInput, ShakesRunOnWhileConsecutiveLinesKeepThem) {
  Use("shake=remote,nunchuk-back *20\nshake=remote\n");
  std::vector<Vec> remote, nunchuk;
  for (int i = 0; i < 21; ++i) {
    const KPADStatus s = Read()[0];
    remote.push_back(s.acc);
    nunchuk.push_back(s.exAcc);
  }
  for (int i = 0; i < 21; ++i) {
    const Vec expected = host::Shake_Acceleration(i, false);
    EXPECT_FLOAT_EQ(remote[i].x, expected.x) << i;
    EXPECT_FLOAT_EQ(remote[i].z, expected.z) << i;
  }
  // The backward shake mirrors x.
  EXPECT_FLOAT_EQ(nunchuk[4].x, -host::Shake_Acceleration(4, false).x);
  EXPECT_EQ(nunchuk[20].x, host::kPadRestAcceleration.x);  // stopped on line 2
}

TEST(Shake, StartsAtRestAndSwingsRoundTheXZPlane) {
  const Vec start = host::Shake_Acceleration(0, false);
  EXPECT_EQ(start.x, host::kPadRestAcceleration.x);
  EXPECT_EQ(start.z, host::kPadRestAcceleration.z);
  // A quarter of the way round, x and z have both reached the full radius while y stays at rest:
  // the swing lies in the XZ plane.
  const Vec quarter = host::Shake_Acceleration(host::kShakeFramesPerTurn / 4, false);
  EXPECT_NEAR(quarter.x, host::kShakeRadius, 1e-5f);
  EXPECT_NEAR(quarter.z, host::kShakeRadius, 1e-5f);
  EXPECT_EQ(quarter.y, host::kPadRestAcceleration.y);
  EXPECT_NEAR(host::Shake_Acceleration(host::kShakeFramesPerTurn / 4, true).x, -host::kShakeRadius, 1e-5f);
  // Steps past a whole turn wrap round, so a long shake repeats: three steps after a full turn
  // match step 3.
  const Vec again = host::Shake_Acceleration(host::kShakeFramesPerTurn + 3, false);
  EXPECT_FLOAT_EQ(again.x, host::Shake_Acceleration(3, false).x);
}

int gDrops = 0;
// Drops every remote that connects, as a game with one player does.
void DropOthers(s32 chan, s32 result) {
  // Counted before the disconnect, because WPADDisconnect calls this function again from within.
  // That second call has another result, which ends the nesting.
  ++gDrops;
  if (result == WPAD_ERR_NONE) WPADDisconnect(chan);
}

TEST(Wpad, ChannelsConnectDisconnectRumbleAndTakeSpeakerData) {
  host::Pad_Shutdown();  // no connection or callback left by another test
  // Channel 1 is connected from the first line on, so the callback installed next finds a remote
  // there.
  Use("connect=1\n");
  EXPECT_EQ(WPADSetConnectCallback(1, DropOthers), nullptr);
  // Installing the callback reports the connected remote at once (1); dropping it reports the loss
  // (2).
  EXPECT_EQ(gDrops, 2) << "told of the remote, which it drops: told once more, not again";
  EXPECT_FALSE(host::Pad_IsConnected(1));
  EXPECT_EQ(host::Pad_DisconnectCount(1), 1u);
  WPADDisconnect(1);
  // Disconnecting a channel without a remote changes nothing and isn't counted.
  EXPECT_EQ(host::Pad_DisconnectCount(1), 1u);
  EXPECT_EQ(WPADSetConnectCallback(1, nullptr), DropOthers);
  // There is no channel 7: the call takes no callback and returns null.
  EXPECT_EQ(WPADSetConnectCallback(7, DropOthers), nullptr);

  WPADControlMotor(1, WPAD_MOTOR_RUMBLE);
  EXPECT_FALSE(host::Pad_IsMotorOn(1)) << "no remote, no motor";
  WPADControlMotor(0, WPAD_MOTOR_RUMBLE);
  EXPECT_TRUE(host::Pad_IsMotorOn(0));
  WPADControlMotor(0, WPAD_MOTOR_STOP);
  EXPECT_FALSE(host::Pad_IsMotorOn(0));

  // Static, so that the lambda below can use it without a capture.
  static std::vector<u8> heard;
  host::Pad_SetSpeakerSink([](int chan, const u8* data, int length) {
    heard.assign(data, data + length);
    // The channel goes on the end, so one comparison covers the data, its length and the channel:
    // three bytes, then 0.
    heard.push_back(static_cast<u8>(chan));
  });
  const u8 data[4] = {1, 2, 3, 4};
  EXPECT_EQ(WPADSendStreamData(0, data, 3), WPAD_ERR_NONE);
  EXPECT_EQ(heard, (std::vector<u8>{1, 2, 3, 0}));
  EXPECT_EQ(WPADSendStreamData(1, data, 4), WPAD_ERR_NO_CONTROLLER);
  // What was sent to the missing remote wasn't kept either.
  EXPECT_EQ(host::Pad_LastSpeakerData(1, nullptr, 0), 0);
  host::Pad_SetSpeakerSink(nullptr);

  WPADControlMotor(0, WPAD_MOTOR_RUMBLE);
  WPADDisconnect(0);
  EXPECT_FALSE(host::Pad_IsMotorOn(0)) << "the motor goes with its remote";
  EXPECT_EQ(WPADProbe(0, nullptr), WPAD_ERR_NO_CONTROLLER);
}

TEST(Kpad, ThePointerSensorSwitchAndTheReadLength) {
  // Three frames of five samples, one for each of the three reads on channel 0 below.
  Use("pointer=0.5,0.5 samples=5 *3\n");
  KPADDisableDPD(0);
  // Switching the sensor off hides the recording's pointer, and the next frame shows it again once
  // it is back on.
  EXPECT_EQ(Read()[0].dpdValid, 0);
  KPADEnableDPD(0);
  EXPECT_EQ(Read()[0].dpdValid, 1);
  KPADStatus two[2];
  // Five samples are there, but the caller's array has room for two, and the length is what limits
  // the read.
  EXPECT_EQ(KPADRead(0, two, 2), 2);
  EXPECT_EQ(KPADRead(9, two, 2), 0);

  KPADSetPosParam(2, 0.5f, 0.25f);
  EXPECT_EQ(host::Pad_GetTuning(2).pos.sensitivity, 0.25f);
  KPADSetObjInterval(0.3f);
  EXPECT_EQ(host::Pad_GetObjInterval(), 0.3f);
}

TEST(Kpad, HeadlessRunsGetAnIdleRemote) {
  host::Pad_Shutdown();  // a source another case chose would stand in for the headless one
  host::SetHeadless(true);
  // Headless has to be set before this call, which picks the source when none is in use.
  KPADInit();
  EXPECT_TRUE(host::Pad_IsConnected(0));
  for (int i = 0; i < 3; ++i) {
    const std::vector<KPADStatus> frame = Read();
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].hold, 0u);
    EXPECT_EQ(frame[0].devType, WPAD_DEV_NUNCHUK);
    EXPECT_EQ(frame[0].acc.y, host::kPadRestAcceleration.y);
  }
  host::SetHeadless(false);
  // Drops the idle source, so that a later test doesn't start with it.
  host::Pad_Shutdown();
}

// ---- The mapping of keyboard, mouse and controllers ----

host::PadDevices Keys(std::initializer_list<int> scancodes) {
  host::PadDevices devices;
  for (int code : scancodes) devices.keys[code] = true;
  return devices;
}

// SDL scancodes and controller buttons the tests use.
constexpr int kKeyA = 4, kKeyD = 7, kKeyE = 8, kKeyF = 9, kKeyR = 21, kKeyW = 26, kKeySpace = 44, kKeyEscape = 41;
constexpr int kKeyLeftShift = 225, kKeyUp = 82;
constexpr int kPadA = 0, kPadStart = 6, kPadLeftShoulder = 9;

TEST(PadMapping, DefaultKeysAndButtonsPlayTheRemoteAndNunchuk) {
  const host::PadMapping mapping;
  // Counters of the running shakes. The mapping is const and keeps none itself, so the caller
  // holds them from frame to frame and passes them to each Sample.
  int shakes[4] = {};
  struct Case {
    host::PadDevices devices;
    u32 hold;
  };
  host::PadDevices pad;
  pad.controllerButtons[kPadA] = true;
  pad.controllerButtons[kPadStart] = true;
  pad.controllerButtons[kPadLeftShoulder] = true;
  // Triggers are analogue; at 0.6 and 0.9 they both count as pressed.
  host::PadDevices triggers;
  triggers.leftTrigger = 0.6f;
  triggers.rightTrigger = 0.9f;
  host::PadDevices mouse;
  mouse.mouseButtons = 1u << 2;  // right button
  const Case cases[] = {
      {Keys({kKeySpace, kKeyUp}), KPAD_BUTTON_A | KPAD_BUTTON_UP},
      {Keys({kKeyF, kKeyE, kKeyLeftShift, kKeyEscape}), KPAD_BUTTON_B | KPAD_BUTTON_C | KPAD_BUTTON_Z | KPAD_BUTTON_HOME},
      {pad, KPAD_BUTTON_A | KPAD_BUTTON_PLUS | KPAD_BUTTON_C},
      {triggers, KPAD_BUTTON_Z | KPAD_BUTTON_B},
      {mouse, KPAD_BUTTON_B},
      {host::PadDevices{}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(mapping.Sample(c.devices, shakes).hold, c.hold);
}

TEST(PadMapping, TheStickFollowsKeysOrTheControllerPushedFurthest) {
  const host::PadMapping mapping;
  int shakes[4] = {};
  KPADStatus s = mapping.Sample(Keys({kKeyW, kKeyD}), shakes);
  // Two keys give (1, 1), which is scaled to length 1: 1 / sqrt(2) = 0.7071 on each axis.
  EXPECT_NEAR(s.exStick.x, 0.7071f, 1e-4f);  // a corner, not past the edge
  EXPECT_NEAR(s.exStick.y, 0.7071f, 1e-4f);
  // Opposite keys cancel out.
  EXPECT_EQ(mapping.Sample(Keys({kKeyA, kKeyD}), shakes).exStick.x, 0.0f);

  host::PadDevices devices = Keys({kKeyA});
  // (0.5, 0.5) has a length of 0.71, less than the key's 1, so the key wins and the controller's
  // share isn't mixed in.
  devices.leftX = 0.5f;
  devices.leftY = 0.5f;  // down on the controller
  s = mapping.Sample(devices, shakes);
  EXPECT_EQ(s.exStick.x, -1.0f) << "the key pushes further";
  // (0.9, 0.9) has a length of 1.27 and beats the key. Its values pass through unscaled, with y
  // turned over, because down is positive on the controller.
  devices.leftX = 0.9f;
  devices.leftY = 0.9f;
  s = mapping.Sample(devices, shakes);
  EXPECT_EQ(s.exStick.x, 0.9f);
  EXPECT_EQ(s.exStick.y, -0.9f) << "up is positive on the nunchuk";
}

TEST(PadMapping, ThePointerComesFromThePushedRightStickElseTheMouse) {
  const host::PadMapping mapping;
  int shakes[4] = {};
  host::PadDevices devices;
  // With no mouse in the window and the stick at rest nothing points, so the sample has no valid
  // position.
  EXPECT_EQ(mapping.Sample(devices, shakes).dpdValid, 0);
  devices.mouseInWindow = true;
  devices.mouseX = -0.5f;
  devices.mouseY = 0.25f;
  KPADStatus s = mapping.Sample(devices, shakes);
  EXPECT_EQ(s.dpdValid, 1);
  EXPECT_EQ(s.pos.x, -0.5f);
  devices.rightX = 0.1f;  // inside the stick's dead zone
  EXPECT_EQ(mapping.Sample(devices, shakes).pos.x, -0.5f);
  devices.rightX = 0.8f;
  // The right stick's y is taken as it is, unlike the left stick's: the pointer counts downwards
  // as the controller does.
  devices.rightY = -0.4f;
  s = mapping.Sample(devices, shakes);
  EXPECT_EQ(s.pos.x, 0.8f);
  EXPECT_EQ(s.pos.y, -0.4f);
}

// A mouse left resting over a menu takes no row: it points only from the
// frame it moves or clicks in the window, until a key or a controller button
// goes down. A click that brings the pointer back presses A a frame later,
// once the pointer is there; a click while it points presses A at once.
// Frame after frame of one player.
TEST(MousePointer, TheMousePointsOnceItMovesOrClicksUntilAKeyIsPressed) {
  const host::PadMapping mapping;
  int shakes[4] = {};
  // Remembers the mouse and the keys from one frame to the next, so one object has to see the
  // frames below in order.
  host::MousePointer pointer;
  struct Frame {
    const char* what;
    bool inWindow;
    f32 x;
    u32 mouseButtons;
    int key;  // held, -1 none
    bool padA;
    bool points;
    bool a;  // the remote's A held
  };
  constexpr u32 kLeft = 1u;
  // Each row depends on those before it: whether the mouse points, and whether a click is still
  // owed its A, carry over. A click on a resting mouse gives A one row later, even if the button
  // is up again by then.
  const Frame frames[] = {
      {"resting where the window opened", true, 0.2f, 0, -1, false, false, false},
      {"Space pressed", true, 0.2f, 0, kKeySpace, false, false, true},
      {"Space held", true, 0.2f, 0, kKeySpace, false, false, true},
      {"moved", true, 0.25f, 0, kKeySpace, false, true, true},
      {"resting after the move", true, 0.25f, 0, -1, false, true, false},
      {"Space pressed again", true, 0.25f, 0, kKeySpace, false, false, true},
      {"resting", true, 0.25f, 0, -1, false, false, false},
      {"clicked where it rests: the pointer comes first", true, 0.25f, kLeft, -1, false, true, false},
      {"held: the click follows", true, 0.25f, kLeft, -1, false, true, true},
      {"let go", true, 0.25f, 0, -1, false, true, false},
      {"clicked while pointing", true, 0.25f, kLeft, -1, false, true, true},
      {"a controller's A", true, 0.25f, 0, -1, true, false, true},
      {"a click shorter than a frame brings the pointer back", true, 0.25f, kLeft, -1, false, true, false},
      {"its press follows, let go at once", true, 0.25f, 0, -1, false, true, true},
      {"nothing held", true, 0.25f, 0, -1, false, true, false},
      {"moved as a key goes down", true, 0.3f, 0, kKeyW, false, true, false},
      {"out of the window", false, 0.0f, 0, -1, false, false, false},
      {"back in elsewhere", true, -0.4f, 0, -1, false, true, false},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    host::PadDevices devices = f.key >= 0 ? Keys({f.key}) : host::PadDevices{};
    devices.mouseInWindow = f.inWindow;
    devices.mouseX = f.x;
    // Constant, so that a change of x is the only movement.
    devices.mouseY = -0.3f;
    devices.mouseButtons = f.mouseButtons;
    devices.controllerButtons[kPadA] = f.padA;
    // Runs before Sample and edits the devices: it hides a mouse that isn't pointing and holds
    // back the click, so the mapping needs to know nothing of it.
    pointer.Update(&devices);
    const KPADStatus s = mapping.Sample(devices, shakes);
    EXPECT_EQ(s.dpdValid, f.points ? 1 : 0);
    // The position means something just while the pointer is valid.
    if (f.points) {
      EXPECT_EQ(s.pos.x, f.x);
    }
    EXPECT_EQ((s.hold & KPAD_BUTTON_A) != 0, f.a);
  }
}

TEST(PadMapping, AHeldShakeKeyRunsTheShakeFromItsStart) {
  const host::PadMapping mapping;
  int shakes[4] = {};
  const host::PadDevices shaking = Keys({kKeyR});
  for (int frame = 0; frame < 6; ++frame) {
    // Each call moves the shake on by a step through the counters, so frame n of the held key
    // gives step n.
    const KPADStatus s = mapping.Sample(shaking, shakes);
    EXPECT_FLOAT_EQ(s.acc.x, host::Shake_Acceleration(frame, false).x) << frame;
    EXPECT_EQ(s.exAcc.x, host::kPadRestAcceleration.x);
  }
  // One frame without the key puts the counter back to 0, so the next press starts the swing over
  // instead of going on at step 6.
  EXPECT_EQ(mapping.Sample(host::PadDevices{}, shakes).acc.x, host::kPadRestAcceleration.x);
  EXPECT_EQ(shakes[0], 0);
  EXPECT_FLOAT_EQ(mapping.Sample(shaking, shakes).acc.x, host::Shake_Acceleration(0, false).x);
}

TEST(PadMapping, TheUsersFileRebindsControlsAndSkipsWhatItCannotRead) {
  host::PadMapping mapping;
  LogCapture log;
  // Gives the number of lines refused. A bad line is logged with its number and skipped, and
  // reading goes on with the next.
  const int refused = mapping.Apply(
      "# my controls\n"
      "a = key:Left Ctrl, pad:x   # both\n"
      "b =\n"
      "rumble = 0.25\n"
      "jump = key:J\n"
      "c = key:NoSuchKey\n"
      "z = mouse:sideways\n"
      "1 = pad:lefttrigger\n"
      "rumble = 2\n"
      "just words\n",
      "input.cfg");
  EXPECT_EQ(refused, 5);
  const std::string text = log.Text();
  EXPECT_NE(text.find("mapping file input.cfg, line 5: no control is called 'jump'"), std::string::npos) << text;
  EXPECT_NE(text.find("line 6: 'key:NoSuchKey' is not a key"), std::string::npos) << text;
  EXPECT_NE(text.find("line 9: rumble wants a strength from 0 to 1"), std::string::npos) << text;
  EXPECT_NE(text.find("line 10: expected CONTROL = BINDINGS"), std::string::npos) << text;

  int shakes[4] = {};
  // Left Ctrl is the new A, Space the old one, F the old B and E the default C.
  host::PadDevices devices = Keys({224 /* Left Ctrl */, kKeySpace, kKeyF, kKeyE});
  // One trigger presses two controls: 1 by the file, and Z because the refused line left its
  // default binding as it was.
  devices.leftTrigger = 1.0f;
  const KPADStatus s = mapping.Sample(devices, shakes);
  EXPECT_EQ(s.hold, KPAD_BUTTON_A | KPAD_BUTTON_C | KPAD_BUTTON_1 | KPAD_BUTTON_Z)
      << "Space no longer presses A, B is unbound, C keeps E, the trigger still presses Z";
  // The later rumble = 2 was refused, so the accepted 0.25 stays.
  EXPECT_EQ(mapping.RumbleStrength(), 0.25f);
  // An empty right side is no error: it leaves the control with no bindings.
  EXPECT_EQ(mapping.Bindings(host::PadControl::B).size(), 0u);
}

// The switch turns the key mode over on its press; while the mode is on the
// camera's keys give moves and the remote does not see them.
TEST(DebugCamKeys, TheSwitchGivesTheCameraKeysAndTakesThemFromTheRemote) {
  constexpr int kKeyF1 = 58, kKeyS = 22, kKeyQ = 20, kKeyEquals = 46;
  const host::PadMapping mapping;
  host::DebugCamKeyMode mode;
  LogCapture log;
  int shakes[4] = {};
  struct Frame {
    const char* what;
    std::initializer_list<int> keys;
    u32 moves;
    bool stick;  // the remote's stick is pushed
    u32 hold;
  };
  // The mode carries over from row to row. The switch turns it on in row 2, is still down in row 3
  // without effect, and has to be released before the press in the last row turns it off.
  const Frame frames[] = {
      {"off: the keys are the game's", {kKeyW, kKeyUp}, 0, true, KPAD_BUTTON_UP},
      {"the switch goes down", {kKeyF1, kKeyW}, host::kCamForward, false, 0},
      {"held, it does not switch again", {kKeyF1, kKeyS}, host::kCamBack, false, 0},
      {"orbit and up; Space stays the game's", {kKeyUp, kKeyE, kKeySpace}, host::kCamOrbitUp | host::kCamUp, false,
       KPAD_BUTTON_A},
      {"shake key on Q: the camera's", {kKeyQ, kKeyEquals, kKeyA}, host::kCamDown | host::kCamZoomIn | host::kCamLeft,
       false, 0},
      {"released", {}, 0, false, 0},
      {"pressed again: off", {kKeyF1, kKeyW, kKeyE}, 0, true, KPAD_BUTTON_C},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    host::PadDevices devices = Keys(f.keys);
    // Gives the moves and clears the camera's keys in devices, so it has to come before Sample:
    // the other way round W would fly the camera and push the stick at once.
    EXPECT_EQ(mode.Update(mapping, &devices), f.moves);
    const KPADStatus s = mapping.Sample(devices, shakes);
    EXPECT_EQ(s.exStick.y != 0.0f || s.exStick.x != 0.0f, f.stick);
    // Space isn't a camera key, so it still presses A while the mode is on.
    EXPECT_EQ(s.hold, f.hold);
    EXPECT_EQ(s.exAcc.x, host::kPadRestAcceleration.x) << "Q shakes the nunchuk only while the mode is off";
  }
  EXPECT_FALSE(mode.On());
  const std::string text = log.Text();
  EXPECT_NE(text.find("debug camera: the keys fly it"), std::string::npos) << text;
  EXPECT_NE(text.find("debug camera: the keys are the game's again"), std::string::npos) << text;
}

TEST(DebugCamKeys, TheUsersFileRebindsTheSwitchAndTheMoves) {
  constexpr int kKeyF1 = 58, kKeyTab = 43, kKeyI = 12;
  host::PadMapping mapping;
  // All three lines are accepted: a new switch, a move with a key and a controller button, and a
  // move left without bindings.
  EXPECT_EQ(mapping.Apply("debugcam = key:Tab\ncam_forward = key:I, pad:dpup\ncam_left =\n", "input.cfg"), 0);
  host::DebugCamKeyMode mode;
  int shakes[4] = {};
  host::PadDevices devices = Keys({kKeyF1});
  EXPECT_EQ(mode.Update(mapping, &devices), 0u);
  EXPECT_FALSE(mode.On()) << "F1 no longer switches";
  devices = Keys({kKeyTab});
  // The moves don't matter here; the call is made for the press of the new switch.
  mode.Update(mapping, &devices);
  EXPECT_TRUE(mode.On());
  EXPECT_EQ(mapping.Sample(devices, shakes).hold, 0u) << "the switch is withheld from minus";
  devices = Keys({kKeyI, kKeyA, kKeyW});
  // Held together with I, the other binding of the same move, so the result is still just the
  // forward bit.
  devices.controllerButtons[11] = true;  // d-pad up
  // A and W are held too but give no move: cam_left is unbound and cam_forward has left W.
  EXPECT_EQ(mode.Update(mapping, &devices), host::kCamForward);
  const KPADStatus s = mapping.Sample(devices, shakes);
  EXPECT_LT(s.exStick.x, 0.0f) << "A, unbound from the camera, pushes the stick";
  EXPECT_GT(s.exStick.y, 0.0f) << "W, no longer the camera's, pushes the stick";
  EXPECT_EQ(s.hold & KPAD_BUTTON_UP, 0u) << "the camera's controller button is withheld";
}

TEST(PadMapping, TheConfigFolderFollowsXdgConfigHome) {
  setenv("XDG_CONFIG_HOME", "/tmp/config-home", 1);
  EXPECT_EQ(host::Pad_ConfigDir(), "/tmp/config-home/brisvane");
  // A relative path in XDG_CONFIG_HOME is ignored, and the folder under HOME is used as if it were
  // unset.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  setenv("HOME", "/home/player", 1);
  EXPECT_EQ(host::Pad_ConfigDir(), "/home/player/.config/brisvane");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(host::Pad_ConfigDir(), "/home/player/.config/brisvane");
  host::PadMapping mapping;
  // A missing mapping file is no error: nothing is refused, so the count is 0.
  EXPECT_EQ(mapping.ReadFile("/nonexistent/input.cfg"), 0);
}

}  // namespace
