/*
 * Plays small note tracks built in memory through Notetrack_Interp and checks which notes fire,
 * the flag bits it returns and the script call it queues. Fired wraps the call and gathers the
 * sound numbers through the callback, so an expected result reads as a string such as "13". Script
 * notes also need a DScriptMgr, created before the function is registered and run by hand to
 * release the delayed call.
 */
#include "character/notetrack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "script/dscriptmgr.h"
#include "tests/character/anim_fixture.h"
#include "tests/core/nameid.h"

namespace {

using testnames::Id;

// Notes at 0, 50 and 100 ticks, flagged 1 << 20, 1 << 21 and 1 << 22.
std::vector<u8> ThreeNotes() {
  discwriter::AnimTrackWriter writer(ANIMKEY_NOTE);
  for (int i = 0; i < 3; ++i) {
    discwriter::NoteFields note;
    // Each note has its own flag bit and sound number, so the returned flags and the callback can
    // be checked separately against the same expectation.
    note.flags = 1u << (20 + i);
    note.sound = static_cast<u32>(i + 1);
    EXPECT_TRUE(writer.AddNote(50.0f * i, note));
  }
  return writer.Bytes();
}

// The sounds (1, 2, 3) of the notes that fired, in order.
std::string Fired(const AnimTrack* track, f32 time, f32 prevTime, f32 length, int reverse, int* flags) {
  std::string fired;
  Notetrack_Interp(
      track, time, prevTime, length, flags,
      [](const KeyNote* note, void* user) { *static_cast<std::string*>(user) += std::to_string(note->sound.get()); },
      &fired, reverse);
  return fired;
}

// One end of the window is open, so two successive updates that share a boundary fire a note on it
// once. Wrapped backwards from 10 to 90 the window is (-10, 10]: the notes at 0 and 100 - 100 are
// inside, the one at 50 fits neither as it is nor shifted to -50.
TEST(NotetrackTest, NotesFireInsideThePlayedWindow) {
  std::vector<u8> bytes = ThreeNotes();
  const AnimTrack* track = animtest::AsTrack(bytes);
  struct {
    f32 prevTime, time;
    int reverse;
    const char* fired;
  } cases[] = {
      {50, 80, 0, "2"},    // a note at prevTime fires
      {20, 50, 0, ""},     // one at time does not
      {0, 100, 0, "12"},
      {90, 10, 0, "13"},   // wrapped: the note at 0 fires through 0 + length, the one at 100 as it is
      {80, 40, 1, "2"},    // backwards: (time, prevTime]
      {60, 50, 1, ""},
      {50, 20, 1, "2"},
      {10, 90, 1, "13"},   // wrapped backwards: the note at 100 fires through 100 - length
  };
  for (const auto& c : cases) {
    // Starts with all bits set, so a call that fires nothing must still write 0.
    int flags = -1;
    EXPECT_EQ(Fired(track, c.time, c.prevTime, 100, c.reverse, &flags), c.fired)
        << c.prevTime << " to " << c.time << (c.reverse ? " backwards" : "");
    int want = 0;
    // Turns the expected sounds into bits: "13" gives 1 << 20 and 1 << 22.
    for (const char* s = c.fired; *s; ++s) want |= 1 << (20 + (*s - '1'));
    EXPECT_EQ(flags, want);
  }
}

TEST(NotetrackTest, TracksOfOtherKeysFireNothing) {
  std::vector<u8> bytes = animtest::TrackBytes(ANIMKEY_LINV, {{0, {0, 0, 0}}, {10, {0, 0, 0}}});
  int flags = 7;
  EXPECT_EQ(Fired(animtest::AsTrack(bytes), 20, 0, 10, 0, &flags), "");
  EXPECT_EQ(flags, 0);
}

TEST(NotetrackTest, ScriptNotesQueueADelayedCall) {
  Mem_InitCoreHeaps();
  DScriptMgr::Create();
  static int calls = 0;
  // The static is initialised once per process, so a repeated run needs the count cleared here. It
  // is static so that the lambda can reach it without a capture.
  calls = 0;
  DScriptMgr::AddFunction("notefired", 0, [](int, int) { ++calls; }, nullptr);
  discwriter::AnimTrackWriter writer(ANIMKEY_NOTE);
  discwriter::NoteFields note;
  note.flags = NOTE_FLAG_SCRIPT;
  note.script = Id("notefired");
  writer.AddNote(10, note);
  std::vector<u8> bytes = writer.Bytes();
  int flags = 0;
  // No callback is passed: the script call and the flags do not depend on one.
  Notetrack_Interp(animtest::AsTrack(bytes), 20, 0, 100, &flags, nullptr, nullptr, 0);
  EXPECT_EQ(calls, 0) << "the call waits for the script update";
  DScriptMgr::ExecuteDelayedCalls();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(flags, static_cast<int>(NOTE_FLAG_SCRIPT));
  DScriptMgr::Destroy();
}

TEST(NotetrackTest, NamedNotesHaveTheirBits) {
  EXPECT_EQ(Notetrack_GetNoteFlag(static_cast<int>(Id("rumble"))), 1 << 11);
  EXPECT_EQ(Notetrack_GetNoteFlag(0x2B3D4BB0), 1 << 7);
  // Bit 31 is the sign bit of the returned int, hence the comparison as unsigned.
  EXPECT_EQ(static_cast<u32>(Notetrack_GetNoteFlag(0x75992237)), 1u << 31);
  EXPECT_EQ(Notetrack_GetNoteFlag(static_cast<int>(Id("not a note"))), 0);
}

}  // namespace
