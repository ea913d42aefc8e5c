// The time scale as scripts set it with timescale_set, and the frame time a
// game root hands on once scaled.
#include "game/timescale.h"

#include <gtest/gtest.h>

#include "tests/script/scripttest.h"

namespace {

using scripttest::Num;

class TimeScaleTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    TimeScale::mvMultiplier = 1.0f;
    TimeScale::RegisterTalmyrFunctions();
  }
  void TearDown() override {
    TimeScale::mvMultiplier = 1.0f;
    ScriptTest::TearDown();
  }
};

TEST_F(TimeScaleTest, ScriptsScaleTheFrameTimeFreezeTheWorldAndGoBackToNormal) {
  struct Case {
    float value;
    float multiplier;
  };
  // -1 freezes; a positive value is the factor; 0 and other negatives are
  // normal speed.
  for (const Case c : {Case{0.5f, 0.5f}, Case{-1.0f, 0.0f}, Case{2.0f, 2.0f}, Case{0.0f, 1.0f}, Case{-1.0f, 0.0f},
                       Case{-3.0f, 1.0f}, Case{-1.5f, 1.0f}}) {
    const VM::VarType result = Call("timescale_set", {Num(c.value)});
    EXPECT_EQ(result.type, VM::TYPE_NIL) << c.value;
    EXPECT_EQ(TimeScale::mvMultiplier, c.multiplier) << c.value;
    EXPECT_EQ(TimeScale::Scale(0.25f), 0.25f * c.multiplier) << c.value;
    EXPECT_EQ(TimeScale::mvUnscaledDelta, 0.25f) << "the unscaled time still advances";
  }
}

TEST_F(TimeScaleTest, AnythingButANumberIsAScriptErrorAndChangesNothing) {
  scripttest::LogCapture log;
  TimeScale::SetDeltaMultiplier(0.5f);
  ASSERT_TRUE(Load("function bad() return timescale_set(\"fast\") end\n"
                   "function none() return timescale_set() end\n"));
  for (const char* name : {"bad", "none"}) {
    EXPECT_EQ(Call(name).type, VM::TYPE_NIL) << name;
    EXPECT_EQ(TimeScale::mvMultiplier, 0.5f) << name;
  }
  EXPECT_EQ(log.Count("*** TimeScale::DSet - Error, syntax is timescale:set(number)"), 2) << log.Text();
}

}  // namespace
