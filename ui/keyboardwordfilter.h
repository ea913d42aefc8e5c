// The on-screen keyboard's word filter: a per-language list of words that a
// typed name may not contain, read from a text file of the disc
// ("global/scripts/filt_us.txt" and its siblings):
//
//   :number 3
//   :entries
//   (
//   word
//   another
//   last
//   )
//
// The count follows ":number"; the words stand one a line (CR, LF or both;
// blank lines are skipped) between a "(" after ":entries" and the first ")"
// after it. Words are compared with the lower-cased text, byte for byte, so
// they are written in lower case.
#pragma once

#include "host/types.h"

// The words one after the other, each ended by a zero byte, in one block of
// size bytes from the current heap.
struct KeyboardFilterTable {
  u32 count = 0;
  u32 size = 0;
  char* words = nullptr;
};

// The file names by text language (0 English to 10 Japanese).
extern const char* const filter_files[11];
// The file of a language; English's for one outside the table.
const char* KeyboardFilter_FileName(int language);

// Reads a word-filter file into table (freeing what it held). A file without
// its markers, or with a count that is not a number, gives an empty table and
// false; a count above the words present is held to the words present, so a
// miscounted file never makes an empty word that refuses every text.
bool KeyboardFilter_Build(const char* data, u32 size, KeyboardFilterTable* table);
void KeyboardFilter_Free(KeyboardFilterTable* table);

// 1 when text must be refused: it is empty, made only of spaces, or holds a
// word of the table anywhere once "A" to "Z" are lowered (bytes 0x80 and
// above are compared unchanged). A null table refuses only the empty and
// blank texts.
int KeyboardFilter_Refuses(const KeyboardFilterTable* table, const char* text);
