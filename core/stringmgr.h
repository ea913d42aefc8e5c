// The localised strings: a table from key ids (the folded CRC-32 of a key's
// name) to the texts shown to the player, loaded from the language's string
// file (core/stringfile.h) into a heap of the manager's own.
//
// Texts of 8-bit files are kept as bytes: the code page of the fonts that
// draw them (Latin-1 for the game's own). Texts of UTF-16 files are kept as
// 16-bit characters in the console's byte order (big-endian), like every
// other image the engine keeps, and with an 8-bit copy in Latin-1 for the
// readers of 8-bit text; GetStringUnicode gives native characters of either
// kind. While loading, TXT_ tokens become glyph codes of the button font
// and TXT_TITLENAME becomes the title text stored before it.
//
// String files are outside input: a file is checked whole before any text is
// stored, and a truncated record, a line longer than the reader's buffer or a
// key longer than 127 characters refuses the file with a message naming it.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

struct HashFixed;

class StringMgr : public HeapAllocated {
 public:
  static constexpr u32 kMaxKeyLength = 127;  // characters of a key
  static constexpr u32 kLineSize = 4096;     // characters of a line, terminator included
  static constexpr u32 kTextSize = 8192;     // characters of an expanded text, terminator included

  // A heap of heapKB × 1024 bytes and a table of `capacity` strings over
  // capacity / 5 buckets. The database makes StringMgr(128, 2000).
  StringMgr(u32 heapKB, u32 capacity);
  // Deletes the heap, and every text and the table with it.
  ~StringMgr();

  StringMgr(const StringMgr&) = delete;
  StringMgr& operator=(const StringMgr&) = delete;

  // The 8-bit text (the 8-bit copy of a 16-bit text), or an empty text
  // (terminated for either width) when the key is unknown.
  const char* GetString(u32 keyId) const;
  // True when the key's text came from a UTF-16 file (16-bit big-endian characters).
  bool IsWide(u32 keyId) const;
  // The key's text as native UTF-16 into out (outCount characters, terminator
  // included, always terminated when outCount > 0); returns the characters
  // written before the terminator. 8-bit texts are read as UTF-8 where they
  // form valid sequences and as Latin-1 bytes elsewhere.
  u32 GetStringUnicode(u32 keyId, u16* out, u32 outCount) const;

  // Read a binary file, or a text file of either width. Return 1 when the
  // file's texts were stored, 0 when it was refused.
  int LoadStrings2Mem(const void* data, u32 size, const char* fileName = nullptr);
  int ParseStrings2Mem(const void* data, u32 size, const char* fileName = nullptr);

  // Token expansion of one text into out (outSize characters, terminator
  // included). Returns false when the text had to be cut to fit.
  bool ParseString(char* out, u32 outSize, const char* in) const;
  bool ParseString(u16* out, u32 outSize, const u16* in) const;

  // The token expansion of ParseString for 8-bit texts without a manager
  // (the disc builder): title is the text TXT_TITLENAME becomes, or null to
  // keep the token.
  static bool ExpandTokens(char* out, u32 outSize, const char* in, const char* title);

  // 8-bit text (UTF-8 where valid, Latin-1 elsewhere) to native UTF-16, as
  // GetStringUnicode converts it.
  static u32 ToUtf16(const char* in, u16* out, u32 outCount);

  Heap* GetHeap() const { return mpHeap; }
  u32 GetNumStrings() const;
  // The texts the last file loaded did not replace: those an earlier file
  // (the English one, under a language that lacks keys) stored. firstKeyId,
  // when not null, gets the smallest of their key ids.
  u32 CountTextsOfEarlierFiles(u32* firstKeyId) const;

 private:
  struct StoredText;
  const StoredText* Find(u32 keyId) const;
  // key is the key's name, or null where the file holds ids only.
  bool Store(u32 keyId, const void* text, u32 units, bool wide, const char* fileName, const char* key);
  template <class Char>
  int ParseLines(const u8* data, u32 size, const char* fileName);

  u32 mnHeapSize;
  Heap* mpHeap;
  u32 mnCapacity;
  HashFixed* mpTable;
  u32 mnFileLoads = 0;  // files whose texts were stored, the refused ones not counted
  alignas(4) char mEmpty[4];  // empty for 8-bit and 16-bit readers
};
