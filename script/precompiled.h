// The precompiled script file: the words of compiled functions, so that a
// script can be loaded without parsing.
//
// Big-endian, no padding anywhere:
//   0  u32 magic 0x1BADBABE
//   4  u32 function count N
//   8  N function records, each directly after the previous:
//        0  u32 name id (CRC-32 of the function's name)
//        4  u32 parameter count
//        8  u32 word count W
//       12  W code words
// Instruction words and their number, name-id and slot operands are
// big-endian words; the text of a string constant is the characters in order
// (packed four to a word), so it is copied, never byte-swapped. The file
// holds no names and no file tag.
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

constexpr u32 kPrecompiledMagic = 0x1BADBABE;

struct PrecompiledHeader {
  be_u32 magic;
  be_u32 count;
};
static_assert(sizeof(PrecompiledHeader) == 8);

struct PrecompiledFunctionHeader {
  be_u32 nameId;
  be_u32 nParams;
  be_u32 nWords;
};
static_assert(sizeof(PrecompiledFunctionHeader) == 12);
static_assert(offsetof(PrecompiledFunctionHeader, nWords) == 8);

// One function in memory: its words in the machine's own order.
struct PrecompiledFunction {
  u32 nameId;
  int nParams;
  const int* code;
  int nWords;
};

// True when the buffer starts with the magic word.
bool Precompiled_IsImage(const void* buffer, int length);

// A whole file read and checked: every record and its words inside the
// buffer, every instruction and string constant inside its function's words,
// registers inside the frame, jumps onto instructions (VM::CheckCode), at
// most 255 parameters, nothing but zero bytes after the last record.
class PrecompiledScript {
 public:
  PrecompiledScript() = default;
  ~PrecompiledScript();
  PrecompiledScript(const PrecompiledScript&) = delete;
  PrecompiledScript& operator=(const PrecompiledScript&) = delete;

  // False, with a short reason, when anything is wrong; nothing is kept then.
  bool Read(const void* buffer, int length, const char** why);

  int GetNumFunctions() const { return mvCount; }
  const PrecompiledFunction& GetFunction(int index) const { return mpFunctions[index]; }

 private:
  void Clear();

  PrecompiledFunction* mpFunctions = nullptr;
  int* mpWords = nullptr;  // the code of every function, converted
  int mvCount = 0;
};

// Writes the file of `count` functions into out when it has room. Returns the
// file's size in bytes, or 0 when a function's code is malformed.
u32 Precompiled_Write(const PrecompiledFunction* functions, int count, void* out, u32 outSize);
