// The key table of the on-screen keyboard: the Latin layout (digits and
// lower-case letters, ten columns) and the two kana layouts (four rows of
// twelve kana in hiragana or katakana), where each special key sits, the
// character a key types with or without shift, and how the d-pad moves the
// cursor over the keys.
//
// The table has 13 cells per row and 6 rows, row-major. A cell with bit 15
// set holds no key: it is not drawn, not typed and the cursor's searches skip
// it. 1 to 6 are the special keys; 7 and above a character (ASCII for Latin,
// the code point for kana).
#pragma once

#include "host/types.h"

enum VKE_Key : u16 {
  VKE_DELETE = 1,
  VKE_CANCEL = 2,
  VKE_OK = 3,
  VKE_SHIFT = 4,
  VKE_SPACE = 5,
  VKE_KANA = 6,  // switches between hiragana and katakana
};

enum VKE_LANG : s8 { VKE_LANG_LATIN = 0, VKE_LANG_HIRAGANA = 1, VKE_LANG_KATAKANA = 2 };

struct VKE_Coord {
  s8 row, col;
  bool operator==(const VKE_Coord&) const = default;
};

enum class VKE_Direction { UP, DOWN, LEFT, RIGHT };

class VirtualKeyboardLayout {
 public:
  static constexpr int kRowStride = 13;
  static constexpr int kAllocatedRows = 6;
  static constexpr u16 kNoKey = 0x8000;

  // Writes the layout of lang. Every cell the layout does not name holds no
  // key; the cancel key is written disabled while cancel is off, so that
  // EnableCancel can bring it back.
  void SetLanguage(VKE_LANG lang);
  // Clears or sets bit 15 of the cancel key's cell in the current layout.
  void EnableCancel(bool on);
  bool CancelEnabled() const;
  static VKE_Coord GetKeyCoord(VKE_Key key, VKE_LANG lang);
  VKE_Coord GetKeyCoord(VKE_Key key) const { return GetKeyCoord(key, mLanguage); }
  // The character of a cell: 0 for no key and for special keys but the space
  // key, which gives " "; with shift, Latin letters in upper case and the
  // kana their small forms and punctuation.
  u32 GetChar(int col, int row, bool shift) const;
  // Cell content, kNoKey outside the table.
  u16 Cell(int row, int col) const;
  // A key the special-key rules handle (the Latin space key is one).
  bool IsSpecial(VKE_Coord at) const;
  bool IsKana() const { return mLanguage != VKE_LANG_LATIN; }

  // Moves the cursor by one press, after the rules of the current layout;
  // false when the press does not move it.
  bool Move(VKE_Direction direction);

  VKE_LANG mLanguage = VKE_LANG_LATIN;
  s8 mColumns = 10;
  s8 mRows = 5;
  bool mbCancelOn = true;     // the element's "cancel enabled": whether layouts get a working cancel key
  bool mbStandardModel = true;  // the descriptor's "standardmodel": row offsets and the Latin rules
  VKE_Coord mCursor{4, 1};
  VKE_Coord mPrevious{4, 1};  // the key the cursor left by the last move
  u16 mCells[kRowStride * kAllocatedRows] = {};

 private:
  bool Free(int row, int col) const { return (Cell(row, col) & kNoKey) == 0; }
  int SearchUp() const;
  int SearchDown() const;
  int SearchLeft() const;
  int SearchRight() const;
  bool MoveLatin(VKE_Direction direction);
  bool MoveLatinSpecial(VKE_Direction direction);
  bool MoveKana(VKE_Direction direction);
  bool MoveKanaSpecial(VKE_Direction direction);
  // To a key, prev becoming the key left; or keeping prev.
  bool GoTo(VKE_Coord to);
  bool GoToKeepingPrevious(VKE_Coord to);
  // The cursor goes to prev, prev becomes the key left.
  bool Back();
};
