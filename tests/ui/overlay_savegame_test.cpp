// The overlay's save-game, option and language functions over a game state
// that the test plays: slots from 1 in scripts, the language off by one both
// ways, a new game started in a slot.
#include "ui/overlay_savegame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/vmtable.h"
#include "tests/ui/overlayfixture.h"

namespace {

// What the game state holds and what was asked of it.
struct FakeGameState {
  // Slot 0 has a name but is not used, slot 1 is used but has no name, and slots 2 and 3 have
  // both, so each reason for a nil name has a slot of its own.
  const char* names[4] = {"Wren", "", "Ada", "Tom"};
  int used[4] = {0, 1, 1, 1};
  int language = 2;
  // -1 here, and 99 in the slot fields, are values that no script in these tests hands over, so a
  // hook that was not called can be told from one that was.
  int setLanguage = -1;
  int currentIndex = -1;
  unsigned newSaveSlot = 99;
  std::string newSaveName;
  // The 1 is just a mark that is not null: it is compared, not read through.
  VM::VMObject* stringLoaded = reinterpret_cast<VM::VMObject*>(1);
  unsigned lastSlotAsked = 99;
} gState;

// The hooks capture nothing and reach their data through gState. The struct starts out empty, so a
// hook that is not set here stays unset.
OverlaySaveGameHooks Hooks() {
  OverlaySaveGameHooks h = {};
  h.numSaveHeaders = [] { return 4; };
  h.getSaveNameString = [](unsigned slot) {
    // Recorded before the range check, so that a test can see a request for a slot that does not
    // exist.
    gState.lastSlotAsked = slot;
    return slot < 4 ? gState.names[slot] : static_cast<const char*>(nullptr);
  };
  h.isSaveUsed = [](unsigned slot) { return slot < 4 ? gState.used[slot] : 0; };
  h.newSave = [](unsigned slot, const char* name) {
    gState.newSaveSlot = slot;
    gState.newSaveName = name;
    return 1;
  };
  h.setCurrentSaveIndex = [](int slot) { gState.currentIndex = slot; };
  h.language = [] { return gState.language; };
  h.languageSet = [](int language) { gState.setLanguage = language; };
  h.setStringLoadedCB = [](VM::VMObject* fn) { gState.stringLoaded = fn; };
  return h;
}

class OverlaySaveGameTest : public OverlayFixture {
 protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    // gState outlives each test, so what one test left in it would otherwise reach the next.
    gState = FakeGameState{};
    Overlay_SetSaveGameHooks(Hooks());
    StartOverlay();
  }
  void TearDown() override {
    // Takes the hooks away again, so that later tests do not reach gState through them.
    Overlay_SetSaveGameHooks({});
    OverlayFixture::TearDown();
  }
  // Gives "<nil>" both for a missing variable and for one without a string, so that no std::string
  // is built from a null pointer.
  static std::string String(const char* global) {
    const VM::VarType* v = VM::GetVar(Id(global));
    const char* s = v != nullptr ? VM::GetString(v) : nullptr;
    return s != nullptr ? s : "<nil>";
  }
};

TEST_F(OverlaySaveGameTest, SlotsCountFromOneAndAnUnusedSlotHasNoName) {
  ASSERT_TRUE(Load("function names()\n"
                   "  count = overlay:numsavegames()\n"
                   "  first = overlay:getsavename(1)\n"
                   "  second = overlay:getsavename(2)\n"
                   "  third = overlay:getsavename(3)\n"
                   "  used = overlay:issaveused(3)\n"
                   "end\n"));
  Run("names");
  EXPECT_EQ(Number("count"), 4.0f);
  EXPECT_EQ(String("first"), "<nil>") << "a name, but the slot is not used";
  EXPECT_EQ(String("second"), "<nil>") << "used, but no name";
  EXPECT_EQ(String("third"), "Ada");
  EXPECT_TRUE(True("used"));

  // Out of range: reported, and the game state is asked all the same.
  const int errors = VM::GetErrorCount();
  ASSERT_TRUE(Load("function far() farname = overlay:getsavename(9) end\n"));
  Run("far");
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  EXPECT_STREQ(VM::GetLastError(), "Syntax Error: overlay:getsavename - index out of range.\n");
  // Index 9 in the script is slot 8 for the game state, passed on in spite of the error.
  EXPECT_EQ(gState.lastSlotAsked, 8u);
  EXPECT_EQ(String("farname"), "<nil>");
}

TEST_F(OverlaySaveGameTest, TheLanguageIsOneMoreWhenReadThanWhenSet) {
  ASSERT_TRUE(Load("function round() language = overlay:getlanguage() overlay:setlanguage(language) end\n"
                   "function wrong() overlay:setlanguage(\"de\") end\n"));
  Run("round");
  // Language 2 reads as 3, and setting passes that 3 on unchanged, so a read followed by a set
  // does not give the same language back.
  EXPECT_EQ(Number("language"), 3.0f);
  EXPECT_EQ(gState.setLanguage, 3) << "the following language";
  // Back to the mark, so that a call made with the string "de" would show.
  gState.setLanguage = -1;
  Run("wrong");
  EXPECT_EQ(gState.setLanguage, -1);
  EXPECT_STREQ(VM::GetLastError(), "param 1 number expected");
}

// The index of setdefaultsaveindex is the game state's own; a new save names
// the slot from 1 and marks the mission manager's save table as not started.
TEST_F(OverlaySaveGameTest, ANewSaveAndTheDefaultIndex) {
  ASSERT_TRUE(Load("function index() overlay:setdefaultsaveindex(1) end\n"
                   "function fresh()\n"
                   "  missionmgr = { save = { is_started = true } }\n"
                   "  ok = overlay:setnewsave(2, \"Wren\")\n"
                   "end\n"));
  Run("index");
  EXPECT_EQ(gState.currentIndex, 1);
  Run("fresh");
  EXPECT_TRUE(True("ok"));
  EXPECT_EQ(gState.newSaveSlot, 1u);
  EXPECT_EQ(gState.newSaveName, "Wren");
  VM::VMObject* missionmgr = VM::GetTable(VM::GetVar(Id("missionmgr")));
  ASSERT_NE(missionmgr, nullptr);
  VM::VMObject* save = VM::GetTable(VM::GetTableVar(missionmgr, Id("save")));
  ASSERT_NE(save, nullptr);
  const VM::VarType* started = VM::GetTableVar(save, Id("is_started"));
  // Both forms of nil count: the entry may be gone from the table or still be there with the nil
  // type.
  EXPECT_TRUE(started == nullptr || started->type == VM::TYPE_NIL);
}

TEST_F(OverlaySaveGameTest, TheStringsLoadedCallbackIsSetClearedOrLeft) {
  ASSERT_TRUE(Load("function loaded() end\n"
                   "function set() overlay:setstringloadedcb(loaded) end\n"
                   "function clear() overlay:setstringloadedcb() end\n"
                   "function many() overlay:setstringloadedcb(loaded, loaded) end\n"));
  Run("set");
  EXPECT_NE(gState.stringLoaded, nullptr);
  VM::VMObject* set = gState.stringLoaded;
  Run("many");
  // Two arguments neither set nor clear: the function from the first call stays.
  EXPECT_EQ(gState.stringLoaded, set);
  Run("clear");
  EXPECT_EQ(gState.stringLoaded, nullptr);
}

}  // namespace
