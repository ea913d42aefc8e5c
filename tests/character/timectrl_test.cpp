/*
 * Drives a TimeCtrl through init, command, update, save and load, and checks its time, target,
 * remaining passes and flags after them. A table runs single commands from one deliberately odd
 * state; the later tests then step a controller through whole plays. Init comes first, a command
 * sets where to go, and updates move the time there, returning 1 when a pass ends.
 */
#include "character/timectrl.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/character/anim_fixture.h"

namespace {

// A controller over [0, 100] ticks at a time, after a command.
struct CmdCase {
  const char* what;
  f32 time;
  // Time and command go in with value; the fields from target on are what must come out.
  int command;
  f32 value;
  f32 target, loops;
  u32 flags;
  f32 timeAfter;
};

// REVERSE is expected just where the target lies below the resulting time. Playing back 0.25 from
// 50 aims at 50 - 0.25 * 100 = 25, so it is set; the unknown command at 90 keeps target 77 and
// gets it too.
const CmdCase kCmdCases[] = {
    {"play endlessly", 20, TIMECTRL_PLAY, 0, 100, 0, 0, 20},
    {"play twice", 20, TIMECTRL_PLAY, 2, 100, 2, 0, 20},
    {"play to a fraction", 20, TIMECTRL_PLAYTO, 0.5f, 50, 1, 0, 20},
    {"play to a fraction behind", 80, TIMECTRL_PLAYTO, 0.5f, 50, 1, TIMECTRL_REVERSE, 80},
    {"play forward by a fraction", 20, TIMECTRL_PLAYFWD, 0.25f, 45, 1, 0, 20},
    {"play back by a fraction", 50, TIMECTRL_PLAYBACK, 0.25f, 25, 1, TIMECTRL_REVERSE, 50},
    {"set", 80, TIMECTRL_SET, 0.3f, 30, 1, 0, 30},
    {"stop", 20, TIMECTRL_STOP, 0, 77, 5, TIMECTRL_PAUSED, 20},
    {"speed backwards", 20, TIMECTRL_SPEED, -1, 0, 5, TIMECTRL_REVERSE, 20},
    {"speed forwards", 20, TIMECTRL_SPEED, 2, 100, 5, 0, 20},
    {"speed 0 only clears", 20, TIMECTRL_SPEED, 0, 77, 5, 0, 20},
    {"an unknown command only clears", 90, 9, 0, 77, 5, TIMECTRL_REVERSE, 90},
};

class TimeCtrlCmdTest : public testing::TestWithParam<CmdCase> {};

TEST_P(TimeCtrlCmdTest, SetsTargetPassesAndFlags) {
  const CmdCase& c = GetParam();
  TimeCtrl tc;
  TimeCtrl_Init(&tc, 0, 100);
  tc.time = c.time;
  // 77 and 5 are markers: a row expecting either says the command leaves that field alone.
  tc.target = 77;
  tc.loops = 5;
  // All three flags start set, so one a command fails to clear shows up.
  tc.flags = TIMECTRL_PAUSED | TIMECTRL_REVERSE | TIMECTRL_FINISHED;
  TimeCtrl_Cmd(&tc, c.command, c.value);
  EXPECT_FLOAT_EQ(tc.target, c.target);
  EXPECT_FLOAT_EQ(tc.loops, c.loops);
  EXPECT_EQ(tc.flags, c.flags);
  EXPECT_FLOAT_EQ(tc.time, c.timeAfter);
}

INSTANTIATE_TEST_SUITE_P(Commands, TimeCtrlCmdTest, testing::ValuesIn(kCmdCases),
                         [](const testing::TestParamInfo<CmdCase>& info) { return animtest::CaseName(info.param.what); });

TEST(TimeCtrlTest, StartsPausedAndStaysWhilePaused) {
  TimeCtrl tc;
  // A start other than 0 tells length (4800) from target (4810); time still begins at 0.
  TimeCtrl_Init(&tc, 10, 4810);
  EXPECT_EQ(tc.flags, TIMECTRL_PAUSED);
  EXPECT_EQ(tc.time, 0.0f);
  EXPECT_EQ(tc.length, 4800.0f);
  EXPECT_EQ(tc.target, 4810.0f);
  EXPECT_EQ(tc.loops, 0.0f);
  EXPECT_EQ(TimeCtrl_Update(&tc, 0.5f), 0);
  EXPECT_EQ(tc.time, 0.0f);
}

TEST(TimeCtrlTest, EndlessPlayWraps) {
  TimeCtrl tc;
  TimeCtrl_Init(&tc, 0, 4800);
  TimeCtrl_Cmd(&tc, TIMECTRL_PLAY, 0);
  EXPECT_EQ(TimeCtrl_Update(&tc, 0.5f), 0);
  EXPECT_FLOAT_EQ(tc.time, 2400);
  // 2400 + 3600 = 6000 passes the end, and the 1200 left over carries into the next pass.
  EXPECT_EQ(TimeCtrl_Update(&tc, 0.75f), 1);
  EXPECT_FLOAT_EQ(tc.time, 1200);
  EXPECT_FLOAT_EQ(tc.prevTime, 2400);
  EXPECT_FLOAT_EQ(tc.target, 4800);
  EXPECT_EQ(tc.flags, 0u);
}

TEST(TimeCtrlTest, CountedPlayStopsFinishedAtTheTarget) {
  TimeCtrl tc;
  TimeCtrl_Init(&tc, 0, 4800);
  TimeCtrl_Cmd(&tc, TIMECTRL_PLAY, 2);
  EXPECT_EQ(TimeCtrl_Update(&tc, 1.25f), 1) << "first pass";
  EXPECT_FLOAT_EQ(tc.time, 1200);
  EXPECT_FLOAT_EQ(tc.loops, 1);
  // The last pass stops at the target: 1200 + 4800 = 6000 is cut to 4800, with no remainder kept.
  EXPECT_EQ(TimeCtrl_Update(&tc, 1.0f), 1) << "second pass";
  EXPECT_FLOAT_EQ(tc.time, 4800);
  EXPECT_EQ(tc.loops, 0.0f);
  EXPECT_EQ(tc.flags, TIMECTRL_PAUSED | TIMECTRL_FINISHED);
  EXPECT_EQ(TimeCtrl_Update(&tc, 1.0f), 0);
  TimeCtrl_Cmd(&tc, 9, 0);
  EXPECT_EQ(tc.flags, 0u) << "any command clears finished";
}

TEST(TimeCtrlTest, BackwardPlayWrapsToTheEnd) {
  TimeCtrl tc;
  TimeCtrl_Init(&tc, 0, 4800);
  tc.time = 1000;
  TimeCtrl_Cmd(&tc, TIMECTRL_SPEED, -1);
  EXPECT_EQ(TimeCtrl_Update(&tc, 0.1f), 0);
  EXPECT_FLOAT_EQ(tc.time, 520);
  // Going backwards the overshoot is dropped: 520 - 2400 lands on 4800 exactly.
  EXPECT_EQ(TimeCtrl_Update(&tc, 0.5f), 1);
  EXPECT_FLOAT_EQ(tc.time, 4800);
  EXPECT_FLOAT_EQ(tc.target, 0);

  TimeCtrl_Cmd(&tc, TIMECTRL_PLAYBACK, 0.25f);  // once, back to 3600
  EXPECT_EQ(TimeCtrl_Update(&tc, 0.3f), 1);
  EXPECT_FLOAT_EQ(tc.time, 3600);
  EXPECT_EQ(tc.flags, TIMECTRL_PAUSED | TIMECTRL_REVERSE | TIMECTRL_FINISHED);
}

TEST(TimeCtrlTest, NoLengthNeverGivesNaN) {
  TimeCtrl tc;
  TimeCtrl_Init(&tc, 0, 0);
  TimeCtrl_Cmd(&tc, TIMECTRL_PLAY, 0);
  EXPECT_EQ(TimeCtrl_Update(&tc, 0.1f), 1);
  // NaN compares unequal to everything, so this check also catches it.
  EXPECT_EQ(tc.time, 0.0f);
}

TEST(TimeCtrlTest, SaveKeepsThePassCountOrTheTarget) {
  TimeCtrl tc;
  TimeCtrl_Init(&tc, 0, 4800);
  tc.time = 1234;
  for (f32 loops : {1.0f, 3.0f, 0.0f}) {
    TimeCtrl_Cmd(&tc, TIMECTRL_PLAY, loops);
    // Set after the command, which resets the target to 4800; 2000 shows whether the target itself
    // was saved.
    tc.target = 2000;
    TimeCtrlSave save{};
    TimeCtrl_Save(&tc, &save);
    // One value serves both: a single pass stores its target, other counts store the count and
    // load with the end as target.
    const bool savesCount = loops != 1.0f;
    EXPECT_EQ((save.flags & TIMECTRLSAVE_FLAG_LOOPS) != 0, savesCount) << loops;
    EXPECT_FLOAT_EQ(save.loopsOrTarget, savesCount ? loops : 2000.0f);

    TimeCtrl loaded;
    TimeCtrl_Init(&loaded, 0, 4800);
    TimeCtrl_Load(&loaded, &save);
    EXPECT_EQ(loaded.flags, tc.flags);
    EXPECT_FLOAT_EQ(loaded.time, 1234);
    EXPECT_FLOAT_EQ(loaded.prevTime, 1234);
    EXPECT_FLOAT_EQ(loaded.loops, loops);
    EXPECT_FLOAT_EQ(loaded.target, savesCount ? 4800.0f : 2000.0f);
  }
}

}  // namespace
