// The disc's fainter script (data/scripts/globals.ds) on the script manager
// alone, its NPC stood in for by a table.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/program.h"
#include "tests/script/scripttest.h"

namespace {

using scripttest::LogCapture;
using scripttest::ScriptTest;

// Four seconds after the fainter came to life its timer makes it faint; by
// then it may be gone (deleted, as the credits' city can delete it soon after
// it came), and a gone NPC answers no person: nothing faints and no script
// error is said. One still standing faints.
TEST_F(ScriptTest, TheFainterFaintsOnlyWhileItStands) {
  const std::string globals = brisvane_test::ReadFile(BRISVANE_SOURCE_DIR "/data/scripts/globals.ds");
  ASSERT_FALSE(globals.empty());
  ASSERT_TRUE(Load(globals, "global/scripts/globals.ds"));
  ASSERT_TRUE(Load("function test_kill(self) fainted = fainted + 1 end\n"
                   "function test_standing(self) return {kill = test_kill} end\n"
                   "function test_gone(self) return nil end\n"
                   "function test_faint(kind)\n"
                   "  fainted = 0\n"
                   "  if kind == 1 then fainter = {person = test_standing} end\n"
                   "  if kind == 2 then fainter = {person = test_gone} end\n"
                   "  if kind == 3 then fainter = nil end\n"
                   "  fainter_faints()\n"
                   "  return fainted\n"
                   "end\n"));
  LogCapture log;
  EXPECT_EQ(Number("test_faint", {scripttest::Num(2)}), 0.0f) << "gone";
  EXPECT_EQ(Number("test_faint", {scripttest::Num(3)}), 0.0f) << "never came";
  EXPECT_EQ(Number("test_faint", {scripttest::Num(1)}), 1.0f) << "standing";
  EXPECT_EQ(log.Text(), "");
}

}  // namespace
