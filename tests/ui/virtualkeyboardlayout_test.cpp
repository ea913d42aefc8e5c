// The on-screen keyboard's layouts and cursor: tables of moves from a key
// (with the key the cursor last left) to where one press takes the cursor,
// for the Latin layout in both models, the kana layouts, and with the cancel
// key off; the characters keys type with and without shift.
#include <gtest/gtest.h>

#include "ui/virtualkeyboardlayout.h"

namespace {

using D = VKE_Direction;

// One press of the d-pad: the state before it and the state wanted after it. The starting state
// has two parts because the same key and direction can lead to different keys, depending on which
// key the cursor came from.
struct MoveCase {
  const char* what;
  VKE_Coord from, prev;
  D direction;
  // When the cursor doesn't move, prevAfter repeats prev. When it leaves a character key,
  // prevAfter equals from. Special keys differ by layout: Latin ones hand prev on unchanged, kana
  // ones put themselves there.
  VKE_Coord to, prevAfter;
};

// Sets both flags before SetLanguage, so that the cells are written with the model and the cancel
// key already decided. A caller that changes cancel later goes through EnableCancel instead.
VirtualKeyboardLayout Layout(VKE_LANG lang, bool standard = true, bool cancel = true) {
  VirtualKeyboardLayout l;
  l.mbCancelOn = cancel;
  l.mbStandardModel = standard;
  l.SetLanguage(lang);
  return l;
}

// Takes the layout by value: the cursor and prev written here stay in the copy, so one layout
// serves a whole table and no case depends on the one before it.
void Check(VirtualKeyboardLayout l, const MoveCase& c) {
  l.mCursor = c.from;
  l.mPrevious = c.prev;
  l.Move(c.direction);
  // Rows and columns are compared separately, so a failure tells which coordinate is off, under
  // the case's own label.
  EXPECT_EQ(l.mCursor.row, c.to.row) << c.what;
  EXPECT_EQ(l.mCursor.col, c.to.col) << c.what;
  EXPECT_EQ(l.mPrevious.row, c.prevAfter.row) << c.what << " (prev)";
  EXPECT_EQ(l.mPrevious.col, c.prevAfter.col) << c.what << " (prev)";
}

// Coordinates are {row, col}. Space shares row 3 with z to m, which fill columns 0 to 6; the other
// four special keys sit side by side in row 4.
constexpr VKE_Coord kLatinSpace{3, 9}, kLatinDelete{4, 0}, kLatinOk{4, 1}, kLatinShift{4, 2}, kLatinCancel{4, 3};
// The kana special keys go down column 12, except cancel: space already holds {3, 12}, so cancel
// is at {3, 11}, right beside ro at {3, 10}. Hence the cases that keep a press to the right of ro
// from landing on it.
constexpr VKE_Coord kKanaDelete{0, 12}, kKanaShift{1, 12}, kKanaOk{2, 12}, kKanaSpace{3, 12}, kKanaCancel{3, 11},
    kKanaSwitch{4, 12};
// A prev for cases whose target doesn't hang on it. It is still a real cell (the 1 key in Latin),
// and cases without a move expect it back untouched.
constexpr VKE_Coord kAny{0, 0};

TEST(VirtualKeyboardLayout, LatinMovesFollowTheTable) {
  // Row 3 ends at column 6, so k (column 7) and l (column 8) both come down on m. Since the Latin
  // special keys leave prev alone, it goes on naming the last character key: right from m gives
  // delete with prev {3, 6}, and left from there returns to m.
  const MoveCase kCases[] = {
      {"up from q to 1", {1, 0}, kAny, D::UP, {0, 0}, {1, 0}},
      {"up from 1: no key above", {0, 0}, kAny, D::UP, {0, 0}, kAny},
      {"down from 0 to p", {0, 9}, kAny, D::DOWN, {1, 9}, {0, 9}},
      {"down from p skips the gap to l", {1, 9}, kAny, D::DOWN, {2, 8}, {1, 9}},
      {"down from k to m", {2, 7}, kAny, D::DOWN, {3, 6}, {2, 7}},
      {"down from l to m", {2, 8}, kAny, D::DOWN, {3, 6}, {2, 8}},
      {"down from a to z", {2, 0}, kAny, D::DOWN, {3, 0}, {2, 0}},
      {"down from z to space", {3, 0}, kAny, D::DOWN, kLatinSpace, {3, 0}},
      {"down from n to space", {3, 5}, kAny, D::DOWN, kLatinSpace, {3, 5}},
      {"right from m to delete, drawn right of it", {3, 6}, kAny, D::RIGHT, kLatinDelete, {3, 6}},
      {"right from l: gap, no move", {2, 8}, kAny, D::RIGHT, {2, 8}, kAny},
      {"right from o to p", {1, 8}, kAny, D::RIGHT, {1, 9}, {1, 8}},
      {"left from z: no move", {3, 0}, kAny, D::LEFT, {3, 0}, kAny},
      {"left from x to z", {3, 1}, kAny, D::LEFT, {3, 0}, {3, 1}},
      // The special keys keep prev among themselves.
      {"space up back to z", kLatinSpace, {3, 0}, D::UP, {3, 0}, {3, 0}},
      {"space up after the pointer (prev OK) goes to z", kLatinSpace, kLatinOk, D::UP, {3, 0}, kLatinOk},
      {"space down to delete", kLatinSpace, {3, 4}, D::DOWN, kLatinDelete, {3, 4}},
      {"space left: no move", kLatinSpace, {3, 4}, D::LEFT, kLatinSpace, {3, 4}},
      {"delete up to space", kLatinDelete, {3, 4}, D::UP, kLatinSpace, {3, 4}},
      {"delete right to OK", kLatinDelete, {3, 4}, D::RIGHT, kLatinOk, {3, 4}},
      {"delete left back to m", kLatinDelete, {3, 6}, D::LEFT, {3, 6}, {3, 6}},
      {"delete down to shift", kLatinDelete, {3, 4}, D::DOWN, kLatinShift, {3, 4}},
      {"OK down to cancel", kLatinOk, {3, 4}, D::DOWN, kLatinCancel, {3, 4}},
      {"OK left to delete", kLatinOk, {3, 4}, D::LEFT, kLatinDelete, {3, 4}},
      {"shift right to cancel", kLatinShift, {3, 4}, D::RIGHT, kLatinCancel, {3, 4}},
      {"shift down: no move", kLatinShift, {3, 4}, D::DOWN, kLatinShift, {3, 4}},
      {"cancel up to OK", kLatinCancel, {3, 4}, D::UP, kLatinOk, {3, 4}},
      {"cancel left to shift", kLatinCancel, {3, 4}, D::LEFT, kLatinShift, {3, 4}},
  };
  const VirtualKeyboardLayout latin = Layout(VKE_LANG_LATIN);
  for (const MoveCase& c : kCases) Check(latin, c);
}

// In this model rows 2 and 3 are offset by one column: z {3, 0} goes up to s {2, 1}, and h {2, 5}
// goes down to b {3, 4}. The ends are held to real keys: a stays at column 0, and l, which would
// come to column 7, stops at m in column 6. Between rows 1 and 2 a goes straight up to q.
TEST(VirtualKeyboardLayout, TheOtherLatinModelShiftsItsRowsDiagonally) {
  const MoveCase kCases[] = {
      {"up from z to s", {3, 0}, kAny, D::UP, {2, 1}, {3, 0}},
      {"up from m to k", {3, 6}, kAny, D::UP, {2, 7}, {3, 6}},
      {"up from a to q (not row 3)", {2, 0}, kAny, D::UP, {1, 0}, {2, 0}},
      {"down from a to z", {2, 0}, kAny, D::DOWN, {3, 0}, {2, 0}},
      {"down from s to z", {2, 1}, kAny, D::DOWN, {3, 0}, {2, 1}},
      {"down from h to b", {2, 5}, kAny, D::DOWN, {3, 4}, {2, 5}},
      {"down from l to m", {2, 8}, kAny, D::DOWN, {3, 6}, {2, 8}},
  };
  const VirtualKeyboardLayout latin = Layout(VKE_LANG_LATIN, false);
  for (const MoveCase& c : kCases) Check(latin, c);
}

TEST(VirtualKeyboardLayout, KanaMovesFollowTheTable) {
  // Row 3 is shared out among the special keys: tsu in column 0 goes down to shift, ne in 7 to
  // space, ru in 8 to delete. Going up returns to prev if it is a character the key was reached
  // from, otherwise to a fixed one: sa, mi or me. OK's way up is chosen by prev alone: shift leads
  // to shift, the kana switch to space, a character nowhere.
  const MoveCase kCases[] = {
      {"right from he stays out of the special column", {0, 11}, kAny, D::RIGHT, {0, 11}, kAny},
      {"right from ro: no move (cancel beside it)", {3, 10}, kAny, D::RIGHT, {3, 10}, kAny},
      {"down from mu to ro", {2, 11}, kAny, D::DOWN, {3, 10}, {2, 11}},
      {"down from tsu to shift", {3, 0}, kAny, D::DOWN, kKanaShift, {3, 0}},
      {"down from ne to space", {3, 7}, kAny, D::DOWN, kKanaSpace, {3, 7}},
      {"down from ru to delete", {3, 8}, kAny, D::DOWN, kKanaDelete, {3, 8}},
      {"up from ni to yu", {1, 7}, kAny, D::UP, {0, 7}, {1, 7}},
      {"space up back to ne", kKanaSpace, {3, 7}, D::UP, {3, 7}, kKanaSpace},
      {"space up after the pointer goes to mi", kKanaSpace, kKanaOk, D::UP, {3, 5}, kKanaSpace},
      {"shift up back to sa", kKanaShift, {3, 1}, D::UP, {3, 1}, kKanaShift},
      {"shift up from elsewhere to sa", kKanaShift, {0, 0}, D::UP, {3, 1}, kKanaShift},
      {"delete up from elsewhere to me", kKanaDelete, {0, 0}, D::UP, {3, 9}, kKanaDelete},
      {"shift left: no move", kKanaShift, kAny, D::LEFT, kKanaShift, kAny},
      {"shift right to space", kKanaShift, kAny, D::RIGHT, kKanaSpace, kKanaShift},
      {"space right to delete", kKanaSpace, kAny, D::RIGHT, kKanaDelete, kKanaSpace},
      {"delete down to cancel", kKanaDelete, kAny, D::DOWN, kKanaCancel, kKanaDelete},
      {"kana switch left: no move", kKanaSwitch, kAny, D::LEFT, kKanaSwitch, kAny},
      {"kana switch up to shift", kKanaSwitch, kAny, D::UP, kKanaShift, kKanaSwitch},
      {"OK up back to shift", kKanaOk, kKanaShift, D::UP, kKanaShift, kKanaOk},
      {"OK up after the kana switch goes to space", kKanaOk, kKanaSwitch, D::UP, kKanaSpace, kKanaOk},
      {"OK up after a character: no move", kKanaOk, {3, 3}, D::UP, kKanaOk, {3, 3}},
      {"OK left to the kana switch", kKanaOk, kAny, D::LEFT, kKanaSwitch, kKanaOk},
      {"OK right to cancel", kKanaOk, kAny, D::RIGHT, kKanaCancel, kKanaOk},
      {"cancel up to delete", kKanaCancel, kAny, D::UP, kKanaDelete, kKanaCancel},
  };
  // Both scripts put their keys in the same cells, so one table must hold for either.
  for (VKE_LANG lang : {VKE_LANG_HIRAGANA, VKE_LANG_KATAKANA}) {
    const VirtualKeyboardLayout kana = Layout(lang);
    for (const MoveCase& c : kCases) Check(kana, c);
  }
}

TEST(VirtualKeyboardLayout, WithCancelOffItsKeyIsNeitherReachedNorTyped) {
  const MoveCase kLatin[] = {
      {"OK down: no move", kLatinOk, kAny, D::DOWN, kLatinOk, kAny},
      {"shift right: no move", kLatinShift, kAny, D::RIGHT, kLatinShift, kAny},
  };
  VirtualKeyboardLayout latin = Layout(VKE_LANG_LATIN, true, false);
  EXPECT_FALSE(latin.CancelEnabled());
  for (const MoveCase& c : kLatin) Check(latin, c);
  // Here a move can pass over the missing key: delete goes down to OK, where with cancel on it
  // stops at {3, 11}. In Latin the same lack just ends the move.
  const MoveCase kKana[] = {
      {"delete down to OK", kKanaDelete, kAny, D::DOWN, kKanaOk, kKanaDelete},
      {"OK right: no move", kKanaOk, kAny, D::RIGHT, kKanaOk, kAny},
      {"ro right: still no move", {3, 10}, kAny, D::RIGHT, {3, 10}, kAny},
  };
  VirtualKeyboardLayout kana = Layout(VKE_LANG_HIRAGANA, true, false);
  for (const MoveCase& c : kKana) Check(kana, c);

  // Cancel turned on after a layout written without it works.
  latin.EnableCancel(true);
  EXPECT_TRUE(latin.CancelEnabled());
  // The same press as in the first Latin case above, now with a target. SetLanguage isn't called
  // again in between, so EnableCancel alone has to bring the key back.
  Check(latin, {"OK down to cancel again", kLatinOk, kAny, D::DOWN, kLatinCancel, kAny});
  kana.EnableCancel(true);
  Check(kana, {"delete down to cancel again", kKanaDelete, kAny, D::DOWN, kKanaCancel, kKanaDelete});
}

TEST(VirtualKeyboardLayout, KeysTypeTheirCharactersAndShiftForms) {
  struct CharCase {
    VKE_LANG lang;
    VKE_Coord at;
    bool shift;
    // The code point typed, or 0 where the cell gives no character.
    u32 want;
  };
  // A key without a shifted form gives its plain character under shift, not 0: 5, space and the
  // voiced sound mark show this.
  const CharCase kCases[] = {
      {VKE_LANG_LATIN, {1, 0}, false, 'q'},
      {VKE_LANG_LATIN, {1, 0}, true, 'Q'},
      {VKE_LANG_LATIN, {0, 4}, true, '5'},    // digits have no shifted form
      {VKE_LANG_LATIN, {3, 9}, true, ' '},    // the space key
      {VKE_LANG_LATIN, {4, 1}, false, 0},     // OK types nothing
      {VKE_LANG_LATIN, {2, 9}, false, 0},     // a gap
      {VKE_LANG_LATIN, {4, 7}, false, 0},     // the unnamed end of the special row
      {VKE_LANG_HIRAGANA, {0, 2}, false, 0x3042},  // あ
      {VKE_LANG_HIRAGANA, {0, 2}, true, 0x3041},   // ぁ
      {VKE_LANG_HIRAGANA, {3, 0}, true, 0x3063},   // っ
      {VKE_LANG_HIRAGANA, {0, 9}, true, 0x3092},   // わ: を
      {VKE_LANG_HIRAGANA, {3, 7}, true, 0x3001},   // ね: 、
      {VKE_LANG_HIRAGANA, {0, 10}, true, 0x30FC},  // ほ: ー
      {VKE_LANG_HIRAGANA, {1, 10}, true, 0x309B},  // ゛ stays
      {VKE_LANG_HIRAGANA, {1, 11}, true, 0x300C},  // ゜: 「
      {VKE_LANG_HIRAGANA, {3, 12}, false, ' '},    // the kana space key
      {VKE_LANG_KATAKANA, {0, 0}, false, 0x30CC},  // ヌ
      {VKE_LANG_KATAKANA, {0, 2}, true, 0x30A1},   // ァ
      {VKE_LANG_KATAKANA, {0, 9}, true, 0x3092},   // ワ: を, the hiragana form
      {VKE_LANG_KATAKANA, {2, 11}, true, 0x300D},  // ム: 」
      {VKE_LANG_KATAKANA, {1, 10}, false, 0x309B},  // the sound marks are shared
  };
  for (const CharCase& c : kCases) {
    const VirtualKeyboardLayout l = Layout(c.lang);
    // GetChar takes the column first, the reverse of VKE_Coord: the cell {0, 4} is asked for as
    // GetChar(4, 0).
    EXPECT_EQ(l.GetChar(c.at.col, c.at.row, c.shift), c.want)
        << "layout " << int{c.lang} << " at {" << int{c.at.row} << ", " << int{c.at.col} << "} shift " << c.shift;
  }
}

TEST(VirtualKeyboardLayout, ChangingTheLanguageKeepsTheCursorAndRewritesEveryCell) {
  VirtualKeyboardLayout l = Layout(VKE_LANG_LATIN);
  // A cell that holds a key in both layouts, so the cursor can stay where it is.
  l.mCursor = {1, 3};
  l.SetLanguage(VKE_LANG_KATAKANA);
  EXPECT_EQ(l.mCursor, (VKE_Coord{1, 3}));
  EXPECT_EQ(l.mColumns, 13);
  // The count leaves out the switch's row: its key is at row index 4, past the four rows counted
  // here, and is still found through Cell below.
  EXPECT_EQ(l.mRows, 4);
  EXPECT_EQ(l.Cell(4, 0), VirtualKeyboardLayout::kNoKey);  // kana row 4 holds only the switch
  EXPECT_EQ(l.Cell(4, 12), VKE_KANA);
  // Going back to the narrower layout is the harder direction: {1, 11} held a kana key a moment
  // ago and has to be cleared, not just left unwritten.
  l.SetLanguage(VKE_LANG_LATIN);
  EXPECT_EQ(l.Cell(1, 11), VirtualKeyboardLayout::kNoKey) << "no kana left beyond the Latin columns";
  EXPECT_EQ(l.Cell(4, 9), VirtualKeyboardLayout::kNoKey);
}

}  // namespace
