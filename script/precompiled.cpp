/*
 * Converts compiled functions between their big-endian file form and arrays of words in the
 * machine's order. Reading takes two walks: the first proves that the records lie inside the
 * buffer and adds up their words, the second copies, converts and checks the code in one shared
 * block. Writing measures and checks the code before it stores anything. Both directions step from
 * instruction to instruction with VM::InstructionWords and rely on NumericWords to leave packed
 * text unswapped.
 */
#include "script/precompiled.h"

#include <cstring>

#include "core/snipheap.h"
#include "script/vmcode.h"

namespace {

// The number of words of the instruction at code[pc] that are numbers (the
// instruction word and its operands) rather than packed text.
int NumericWords(const int* code, int pc, int words) {
  // code[pc] must already be in the machine's order, or the opcode comparison would miss the
  // string constant and its text would be swapped.
  return VM::Op(code[pc]) == VM::OP_LOADSTRING ? 1 : words;
}

}  // namespace

bool Precompiled_IsImage(const void* buffer, int length) {
  return buffer != nullptr && length >= 4 && host::ReadBig<u32>(buffer) == kPrecompiledMagic;
}

PrecompiledScript::~PrecompiledScript() { Clear(); }

void PrecompiledScript::Clear() {
  if (mpFunctions != nullptr) Mem_Free(mpFunctions);
  if (mpWords != nullptr) Mem_Free(mpWords);
  mpFunctions = nullptr;
  mpWords = nullptr;
  mvCount = 0;
}

// The previous contents are released first, so functions obtained from an earlier Read are gone
// even when this one fails.
bool PrecompiledScript::Read(const void* buffer, int length, const char** why) {
  Clear();
  const char* reason = nullptr;
  auto fail = [&](const char* text) {
    reason = text;
    return false;
  };
  auto* bytes = static_cast<const u8*>(buffer);
  const u32 size = length > 0 ? static_cast<u32>(length) : 0;

  const bool ok = [&]() {
    if (!Precompiled_IsImage(buffer, length) || size < sizeof(PrecompiledHeader)) return fail("no header");
    PrecompiledHeader header;
    std::memcpy(&header, bytes, sizeof header);
    // The limit below divides the remaining size instead of multiplying the count, so a huge count
    // cannot overflow: a 32-byte file leaves 24 bytes after the header and allows at most 2
    // functions.
    const u32 count = header.count;
    // Every record takes at least its 12-byte header.
    if (count > (size - sizeof header) / sizeof(PrecompiledFunctionHeader))
      return fail("more functions than the file can hold");

    // First walk: records inside the file; the code words all together are
    // then no larger than the file.
    u32 at = sizeof header;
    u32 totalWords = 0;
    for (u32 i = 0; i < count; ++i) {
      if (size - at < sizeof(PrecompiledFunctionHeader)) return fail("a function record runs past the end");
      PrecompiledFunctionHeader record;
      std::memcpy(&record, bytes + at, sizeof record);
      at += sizeof record;
      // Dividing again avoids overflow: with 10 bytes left, at most 2 words pass. This keeps `at`
      // from going beyond size, so the subtraction size - at cannot wrap in the next round.
      if (record.nWords > (size - at) / 4) return fail("a function's code runs past the end");
      if (record.nParams > 255) return fail("a function has more than 255 parameters");
      at += record.nWords * 4;
      totalWords += record.nWords;
    }
    for (u32 i = at; i < size; ++i) {
      if (bytes[i] != 0) return fail("data after the last function");
    }

    // At least one element is requested even for an empty file, so a null pointer here means that
    // memory ran out.
    mpFunctions = static_cast<PrecompiledFunction*>(_Mem_Alloc((count > 0 ? count : 1) * sizeof(PrecompiledFunction)));
    mpWords = static_cast<int*>(_Mem_Alloc((totalWords > 0 ? totalWords : 1) * sizeof(int)));
    if (mpFunctions == nullptr || mpWords == nullptr) return fail("no memory to read it");

    // Second walk: convert and check each function's code.
    at = sizeof header;
    int* words = mpWords;
    for (u32 i = 0; i < count; ++i) {
      PrecompiledFunctionHeader record;
      std::memcpy(&record, bytes + at, sizeof record);
      at += sizeof record;
      const int n = static_cast<int>(record.nWords.get());
      std::memcpy(words, bytes + at, static_cast<size_t>(n) * 4);  // text words stay as they are
      at += static_cast<u32>(n) * 4;
      for (int pc = 0; pc < n;) {
        // The instruction word is converted first because InstructionWords needs it to find the
        // length. The loop over k then starts at 1, since converting word 0 twice would swap it
        // back.
        words[pc] = static_cast<int>(host::FromBig(static_cast<u32>(words[pc])));
        const int length = VM::InstructionWords(words, n, pc);
        if (length == 0) return fail("an instruction runs past the end of its function");
        for (int k = 1; k < NumericWords(words, pc, length); ++k)
          words[pc + k] = static_cast<int>(host::FromBig(static_cast<u32>(words[pc + k])));
        pc += length;
      }
      const char* codeWhy = nullptr;
      // The check waits until the whole function is converted, because a jump may lead to an
      // instruction further on.
      if (!VM::CheckCode(words, n, nullptr, &codeWhy)) return fail(codeWhy);
      // The code pointer leads into mpWords, so it is valid only until the next Read or the
      // destructor.
      mpFunctions[i] = PrecompiledFunction{record.nameId, static_cast<int>(record.nParams.get()), words, n};
      words += n;
    }
    // The count is set last, so it stays 0 unless every function has passed.
    mvCount = static_cast<int>(count);
    return true;
  }();

  if (!ok) {
    // A failure in the second walk leaves allocated blocks behind, possibly only one of the two;
    // Clear frees whichever exist.
    Clear();
    if (why) *why = reason;
  }
  return ok;
}

// A null or too small buffer is not an error: the needed size is returned and nothing is written.
// Callers can ask for the size first, and must compare the result with outSize to know whether the
// file was stored.
u32 Precompiled_Write(const PrecompiledFunction* functions, int count, void* out, u32 outSize) {
  // The sum is kept in 64 bits so that the limit test below sees the true size. One function of 3
  // words takes 8 + 12 + 12 = 32 bytes.
  u64 size = sizeof(PrecompiledHeader);
  for (int i = 0; i < count; ++i)
    size += sizeof(PrecompiledFunctionHeader) + static_cast<u64>(functions[i].nWords) * 4;
  if (size > 0xFFFFFFFFu) return 0;
  // All code is walked before the first byte is stored, so malformed code leaves the buffer
  // untouched. It also ensures that the writing loop below never meets a length of 0, which would
  // keep it from advancing.
  for (int i = 0; i < count; ++i) {
    for (int pc = 0; pc < functions[i].nWords;) {
      const int length = VM::InstructionWords(functions[i].code, functions[i].nWords, pc);
      if (length == 0) return 0;
      pc += length;
    }
  }
  if (out == nullptr || outSize < size) return static_cast<u32>(size);

  auto* bytes = static_cast<u8*>(out);
  PrecompiledHeader header;
  header.magic = kPrecompiledMagic;
  header.count = static_cast<u32>(count);
  std::memcpy(bytes, &header, sizeof header);
  u32 at = sizeof header;
  for (int i = 0; i < count; ++i) {
    const PrecompiledFunction& f = functions[i];
    PrecompiledFunctionHeader record;
    record.nameId = f.nameId;
    record.nParams = static_cast<u32>(f.nParams);
    record.nWords = static_cast<u32>(f.nWords);
    std::memcpy(bytes + at, &record, sizeof record);
    at += sizeof record;
    // All words are copied as they are, then the numeric ones are overwritten in big-endian order;
    // text words keep this plain copy. Lengths are taken from f.code, which stays in the machine's
    // order throughout.
    std::memcpy(bytes + at, f.code, static_cast<size_t>(f.nWords) * 4);
    for (int pc = 0; pc < f.nWords;) {
      const int length = VM::InstructionWords(f.code, f.nWords, pc);
      for (int k = 0; k < NumericWords(f.code, pc, length); ++k) {
        const u32 big = host::ToBig(static_cast<u32>(f.code[pc + k]));
        std::memcpy(bytes + at + static_cast<u32>(pc + k) * 4, &big, 4);
      }
      pc += length;
    }
    at += static_cast<u32>(f.nWords) * 4;
  }
  return static_cast<u32>(size);
}
