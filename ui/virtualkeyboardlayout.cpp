/*
 * Keeps the grid of keys for the Latin, hiragana and katakana layouts, turns a key into its
 * character and decides where the cursor goes from it. SetLanguage fills mCells, and the lookups
 * and moves read that grid, so it has to run before them. A cell holds a character code or a
 * special key's code, and the kNoKey bit closes it to the cursor. Move chooses a routine by the
 * layout and by whether the cursor is on a special key; these routines combine searches for the
 * next free cell with fixed jumps where the drawn keys do not line up with the grid. mPrevious
 * remembers a former place so that some moves can return to it.
 */
#include "ui/virtualkeyboardlayout.h"

namespace {

constexpr u16 X = VirtualKeyboardLayout::kNoKey;

// Latin: rows 0 to 3 of the ten columns in use.
constexpr u16 kLatin[4][10] = {
    {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'},
    {'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p'},
    {'a', 's', 'd', 'f', 'g', 'h', 'j', 'k', 'l', X},
    {'z', 'x', 'c', 'v', 'b', 'n', 'm', X, X, VKE_SPACE},
};

// Hiragana: rows 0 to 3 of columns 0 to 11 (column 12 holds the special
// keys). Row 3 ends with the cancel key, written by SetLanguage.
constexpr u16 kHiragana[4][12] = {
    {0x306C, 0x3075, 0x3042, 0x3046, 0x3048, 0x304A, 0x3084, 0x3086, 0x3088, 0x308F, 0x307B, 0x3078},
    {0x305F, 0x3066, 0x3044, 0x3059, 0x304B, 0x3093, 0x306A, 0x306B, 0x3089, 0x305B, 0x309B, 0x309C},
    {0x3061, 0x3068, 0x3057, 0x306F, 0x304D, 0x304F, 0x307E, 0x306E, 0x308A, 0x308C, 0x3051, 0x3080},
    {0x3064, 0x3055, 0x305D, 0x3072, 0x3053, 0x307F, 0x3082, 0x306D, 0x308B, 0x3081, 0x308D, X},
};
// Indexed by row. The order has to agree with the column 12 places in GetKeyCoord, or the cursor
// would land on a different key than the one asked for.
constexpr u16 kKanaColumn[5] = {VKE_DELETE, VKE_SHIFT, VKE_OK, VKE_SPACE, VKE_KANA};

// Distance from a hiragana to its katakana: 0x3042 + 0x60 = 0x30A2. The two sound marks are shared
// by both layouts and are not moved.
constexpr u16 kKatakanaOffset = 0x60;
bool IsSoundMark(u32 code) { return code == 0x309B || code == 0x309C; }

// The kana whose shifted form is not the small form (code minus 1).
struct KanaShift {
  // The hiragana code serves for both layouts, as ShiftKana maps a katakana back before it
  // searches.
  u32 hiragana;
  // Returned as it stands, with no katakana offset added.
  u32 shifted;
};
constexpr KanaShift kKanaPunctuation[] = {
    {0x306D, 0x3001},  // ね: 、
    {0x307B, 0x30FC},  // ほ: ー
    {0x3080, 0x300D},  // む: 」
    {0x3081, 0x30FB},  // め: ・
    {0x308B, 0x3002},  // る: 。
    {0x308F, 0x3092},  // わ: を, in both layouts
};
// For these the small form is the code just before the full one, as 0x3041 is before 0x3042.
constexpr u32 kKanaWithSmallForm[] = {0x3042, 0x3044, 0x3046, 0x3048, 0x304A, 0x3064, 0x3084, 0x3086, 0x3088};

u32 ShiftKana(u32 code) {
  // Must precede the sound mark test, which would return this code unchanged.
  if (code == 0x309C) return 0x300C;  // ゜: 「
  if (IsSoundMark(code)) return code;
  // The hiragana and sound marks in the table end at 0x309C and the katakana made from it start at
  // 0x30A2, so this bound separates them.
  const bool katakana = code >= 0x30A0;
  const u32 hiragana = katakana ? code - kKatakanaOffset : code;
  for (const KanaShift& s : kKanaPunctuation) {
    if (s.hiragana == hiragana) return s.shifted;
  }
  for (u32 k : kKanaWithSmallForm) {
    // Subtracts from the original code, not the mapped one, so a katakana stays a katakana: 0x30C4
    // is found as 0x3064 and gives 0x30C3.
    if (k == hiragana) return code - 1;
  }
  return code;
}

}  // namespace

// Rebuilds the grid but leaves mCursor and mPrevious alone. Their places may mean nothing in the
// new layout: the Latin OK at (4, 1) is an empty cell in the kana grid.
void VirtualKeyboardLayout::SetLanguage(VKE_LANG lang) {
  mLanguage = lang;
  // Closes the cells that the tables do not cover, such as the rest of row 4, so that no search
  // stops there.
  for (u16& cell : mCells) cell = kNoKey;
  auto at = [this](int row, int col) -> u16& { return mCells[row * kRowStride + col]; };
  // A cancel key that is off keeps its code under the kNoKey bit, so it can be switched on later
  // by clearing that bit alone.
  const u16 cancel = static_cast<u16>(VKE_CANCEL | (mbCancelOn ? 0 : kNoKey));
  if (lang == VKE_LANG_LATIN) {
    mColumns = 10;
    mRows = 5;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 10; ++c) at(r, c) = kLatin[r][c];
    at(4, 0) = VKE_DELETE;
    at(4, 1) = VKE_OK;
    at(4, 2) = VKE_SHIFT;
    at(4, 3) = cancel;
    return;
  }
  mColumns = 13;
  mRows = 4;
  const u16 offset = lang == VKE_LANG_KATAKANA ? kKatakanaOffset : 0;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 12; ++c) {
      const u16 code = kHiragana[r][c];
      at(r, c) = code == X || IsSoundMark(code) ? code : static_cast<u16>(code + offset);
    }
  }
  // Written after the loop, which has just put the table's empty cell here.
  at(3, 11) = cancel;
  // The column runs one row below the characters, where the kana key is alone in row 4.
  for (int r = 0; r < 5; ++r) at(r, 12) = kKanaColumn[r];
}

void VirtualKeyboardLayout::EnableCancel(bool on) {
  const VKE_Coord c = GetKeyCoord(VKE_CANCEL);
  u16& cell = mCells[c.row * kRowStride + c.col];
  cell = on ? static_cast<u16>(cell & ~kNoKey) : static_cast<u16>(cell | kNoKey);
}

// Reads the grid cell itself, so the answer always fits the current layout.
bool VirtualKeyboardLayout::CancelEnabled() const {
  const VKE_Coord c = GetKeyCoord(VKE_CANCEL);
  return Free(c.row, c.col);
}

VKE_Coord VirtualKeyboardLayout::GetKeyCoord(VKE_Key key, VKE_LANG lang) {
  const bool kana = lang != VKE_LANG_LATIN;
  switch (key) {
    case VKE_DELETE: return kana ? VKE_Coord{0, 12} : VKE_Coord{4, 0};
    case VKE_CANCEL: return kana ? VKE_Coord{3, 11} : VKE_Coord{4, 3};
    case VKE_OK: return kana ? VKE_Coord{2, 12} : VKE_Coord{4, 1};
    case VKE_SHIFT: return kana ? VKE_Coord{1, 12} : VKE_Coord{4, 2};
    case VKE_SPACE: return kana ? VKE_Coord{3, 12} : VKE_Coord{3, 9};
    // In Latin this is a cell that SetLanguage leaves empty, since that layout has no kana key.
    case VKE_KANA: return kana ? VKE_Coord{4, 12} : VKE_Coord{4, 9};
  }
  return {4, 1};
}

// Places outside the grid read as empty, so callers need no bounds check of their own.
u16 VirtualKeyboardLayout::Cell(int row, int col) const {
  if (row < 0 || row >= kAllocatedRows || col < 0 || col >= kRowStride) return kNoKey;
  return mCells[row * kRowStride + col];
}

bool VirtualKeyboardLayout::IsSpecial(VKE_Coord at) const {
  // The bit is masked off so that a cancel key still counts as special while it is off.
  const u16 cell = Cell(at.row, at.col) & static_cast<u16>(~kNoKey);
  return cell >= VKE_DELETE && cell <= VKE_KANA;
}

u32 VirtualKeyboardLayout::GetChar(int col, int row, bool shift) const {
  const u16 cell = Cell(row, col);
  if (cell & kNoKey) return 0;
  // Space has to be handled before the next test, which gives 0 for the special keys because they
  // type nothing.
  if (cell == VKE_SPACE) return ' ';
  if (cell <= VKE_KANA) return 0;
  if (!shift) return cell;
  // Digits have no capital and come back unchanged: shift turns 'q' into 'Q' but leaves '1'.
  if (mLanguage == VKE_LANG_LATIN) return cell >= 'a' && cell <= 'z' ? cell - 'a' + 'A' : cell;
  return ShiftKana(cell);
}

// ---- Cursor movement ----

int VirtualKeyboardLayout::SearchUp() const {
  for (int r = mCursor.row - 1; r >= 0; --r)
    if (Free(r, mCursor.col)) return r;
  return -1;
}

// Rows up to 4; 5 when none is found.
int VirtualKeyboardLayout::SearchDown() const {
  for (int r = mCursor.row + 1; r <= 4; ++r)
    if (Free(r, mCursor.col)) return r;
  // One past the last row, so callers can test the result with a plain upper bound.
  return 5;
}

int VirtualKeyboardLayout::SearchLeft() const {
  for (int c = mCursor.col - 1; c >= 0; --c)
    if (Free(mCursor.row, c)) return c;
  return -1;
}

// The column count when none is found.
int VirtualKeyboardLayout::SearchRight() const {
  for (int c = mCursor.col + 1; c < mColumns; ++c)
    if (Free(mCursor.row, c)) return c;
  return mColumns;
}

// Always returns true, so a move can be written as a condition followed by the jump, giving false
// when the cursor stays.
bool VirtualKeyboardLayout::GoTo(VKE_Coord to) {
  mPrevious = mCursor;
  mCursor = to;
  return true;
}

bool VirtualKeyboardLayout::GoToKeepingPrevious(VKE_Coord to) {
  mCursor = to;
  return true;
}

// Swaps the two places, so calling it twice ends where it began.
bool VirtualKeyboardLayout::Back() {
  const VKE_Coord left = mCursor;
  mCursor = mPrevious;
  mPrevious = left;
  return true;
}

// Returns false, with the cursor unmoved, when nothing lies in that direction.
bool VirtualKeyboardLayout::Move(VKE_Direction direction) {
  if (mLanguage == VKE_LANG_LATIN) {
    return IsSpecial(mCursor) ? MoveLatinSpecial(direction) : MoveLatin(direction);
  }
  return IsSpecial(mCursor) ? MoveKanaSpecial(direction) : MoveKana(direction);
}

bool VirtualKeyboardLayout::MoveLatin(VKE_Direction direction) {
  const s8 row = mCursor.row, col = mCursor.col;
  switch (direction) {
    case VKE_Direction::UP: {
      // In this model the bottom row is drawn further right, so up leads one column on: from 'z'
      // at (3, 0) to 's' at (2, 1). Down reverses it, except that 'a' also goes to 'z'.
      if (!mbStandardModel && row == 3) return GoTo({2, static_cast<s8>(col + 1)});
      const int found = SearchUp();
      return found >= 0 && GoTo({static_cast<s8>(found), col});
    }
    case VKE_Direction::DOWN: {
      // Nothing lies below 'k' and 'l', so both go to 'm'. This comes before the next line because
      // one column back from 'l' would be an empty cell.
      if (row == 2 && (col == 7 || col == 8)) return GoTo({3, 6});
      if (!mbStandardModel && row == 2) return GoTo({3, static_cast<s8>(col == 0 ? 0 : col - 1)});
      // 'p' has no letter below it and goes to 'l'. The search would skip to the space cell in
      // column 9, which the test below refuses.
      if (row == 1 && col == 9) return GoTo({2, 8});
      const int found = SearchDown();
      // Accepts letters only. From 'z' the search finds delete at (4, 0), which is refused here,
      // and the next line then leads to space.
      if (found <= 2 || (found <= 3 && col <= 8)) return GoTo({static_cast<s8>(found), col});
      if (row == 3) return GoTo(GetKeyCoord(VKE_SPACE));
      return false;
    }
    case VKE_Direction::LEFT: {
      const int found = SearchLeft();
      return found >= 0 && GoTo({row, static_cast<s8>(found)});
    }
    case VKE_Direction::RIGHT: {
      // Delete is drawn right of the last letter of the bottom row.
      if (row == 3 && col == 6) return GoTo(GetKeyCoord(VKE_DELETE));
      const int found = SearchRight();
      return found < mColumns && GoTo({row, static_cast<s8>(found)});
    }
  }
  return false;
}

// Moves among the special keys keep prev, so that up from the space key
// finds the letter the cursor came down from.
bool VirtualKeyboardLayout::MoveLatinSpecial(VKE_Direction direction) {
  const u16 key = Cell(mCursor.row, mCursor.col) & static_cast<u16>(~kNoKey);
  const bool cancel = CancelEnabled();
  auto to = [this](VKE_Key k) { return GoToKeepingPrevious(GetKeyCoord(k)); };
  switch (key) {
    case VKE_SPACE:
      // A previous place in row 4 is itself a special key, so up then goes to 'z' instead.
      if (direction == VKE_Direction::UP) return GoToKeepingPrevious(mPrevious.row < 4 ? mPrevious : VKE_Coord{3, 0});
      return direction == VKE_Direction::DOWN && to(VKE_DELETE);
    case VKE_DELETE:
      if (direction == VKE_Direction::UP) return to(VKE_SPACE);
      if (direction == VKE_Direction::DOWN) return to(VKE_SHIFT);
      if (direction == VKE_Direction::LEFT) return GoToKeepingPrevious({3, 6});  // the bottom row's last letter
      return direction == VKE_Direction::RIGHT && to(VKE_OK);
    case VKE_OK:
      if (direction == VKE_Direction::UP) return to(VKE_SPACE);
      if (direction == VKE_Direction::DOWN) return cancel && to(VKE_CANCEL);
      return direction == VKE_Direction::LEFT && to(VKE_DELETE);
    case VKE_SHIFT:
      if (direction == VKE_Direction::UP) return to(VKE_DELETE);
      return direction == VKE_Direction::RIGHT && cancel && to(VKE_CANCEL);
    case VKE_CANCEL:
      if (direction == VKE_Direction::UP) return to(VKE_OK);
      return direction == VKE_Direction::LEFT && to(VKE_SHIFT);
    default: return false;
  }
}

bool VirtualKeyboardLayout::MoveKana(VKE_Direction direction) {
  const s8 row = mCursor.row, col = mCursor.col;
  switch (direction) {
    case VKE_Direction::UP: {
      const int found = SearchUp();
      return found >= 0 && GoTo({static_cast<s8>(found), col});
    }
    case VKE_Direction::DOWN: {
      // The cell below, (3, 11), belongs to the cancel key, which is drawn elsewhere, so the
      // cursor goes to the row's last character.
      if (row == 2 && col == 11) return GoTo({3, 10});
      const int found = SearchDown();
      if (found < 4) return GoTo({static_cast<s8>(found), col});
      if (row != 3) return false;
      // The column bounds follow the drawn widths: columns 0 to 2 lie above shift, 3 to 7 above
      // space and the rest above delete.
      if (col <= 2) return GoTo(GetKeyCoord(VKE_SHIFT));
      if (col <= 7) return GoTo(GetKeyCoord(VKE_SPACE));
      if (col <= 10) return GoTo(GetKeyCoord(VKE_DELETE));
      return false;
    }
    case VKE_Direction::LEFT: {
      const int found = SearchLeft();
      return found >= 0 && GoTo({row, static_cast<s8>(found)});
    }
    case VKE_Direction::RIGHT: {
      // Without this the search would step onto an enabled cancel key in column 11.
      if (row == 3 && col == 10) return false;
      const int found = SearchRight();
      // Column 12 holds the special keys, which are reached only by going down.
      return found < 12 && GoTo({row, static_cast<s8>(found)});
    }
  }
  return false;
}

bool VirtualKeyboardLayout::MoveKanaSpecial(VKE_Direction direction) {
  const u16 key = Cell(mCursor.row, mCursor.col) & static_cast<u16>(~kNoKey);
  const bool cancel = CancelEnabled();
  const VKE_Coord prev = mPrevious;
  // Unlike in the Latin layout, these moves do record the previous place, because going up from OK
  // depends on it.
  auto to = [this](VKE_Key k) { return GoTo(GetKeyCoord(k)); };
  // Up from a key of the space line goes back to the character it came
  // down from when prev lies above it, else to the middle of its span.
  auto upFromLine = [&](int firstCol, int lastCol, s8 middle) {
    // Coming down from (3, 4) to space and going up again returns to (3, 4). If space was reached
    // from shift, the previous column is 12 and the cursor goes to (3, 5).
    if (prev.row == 3 && prev.col >= firstCol && prev.col <= lastCol) return Back();
    return GoTo({3, middle});
  };
  switch (key) {
    case VKE_SHIFT:
      if (direction == VKE_Direction::UP) return upFromLine(0, 2, 1);
      if (direction == VKE_Direction::DOWN) return to(VKE_OK);
      return direction == VKE_Direction::RIGHT && to(VKE_SPACE);
    case VKE_SPACE:
      if (direction == VKE_Direction::UP) return upFromLine(3, 7, 5);
      if (direction == VKE_Direction::DOWN) return to(VKE_OK);
      if (direction == VKE_Direction::LEFT) return to(VKE_SHIFT);
      return to(VKE_DELETE);
    case VKE_DELETE:
      if (direction == VKE_Direction::UP) return upFromLine(8, 10, 9);
      if (direction == VKE_Direction::DOWN) return to(cancel ? VKE_CANCEL : VKE_OK);
      return direction == VKE_Direction::LEFT && to(VKE_SPACE);
    case VKE_KANA:
      if (direction == VKE_Direction::UP) return to(VKE_SHIFT);
      return direction == VKE_Direction::RIGHT && to(VKE_OK);
    case VKE_OK:
      if (direction == VKE_Direction::UP) {
        // Rows 0, 1 and 3 of column 12 are delete, shift and space, the keys drawn above OK, so up
        // returns to whichever led here. Coming from the kana key in row 4, the next line picks
        // space.
        if (prev.col == 12 && (prev.row == 0 || prev.row == 1 || prev.row == 3)) return Back();
        if (prev.col == 12) return to(VKE_SPACE);
        return false;
      }
      if (direction == VKE_Direction::LEFT) return to(VKE_KANA);
      return direction == VKE_Direction::RIGHT && cancel && to(VKE_CANCEL);
    case VKE_CANCEL:
      if (direction == VKE_Direction::UP) return to(VKE_DELETE);
      return direction == VKE_Direction::LEFT && to(VKE_OK);
    default: return false;
  }
}
