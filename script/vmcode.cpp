#include "script/vmcode.h"

#include <cstring>

#include "core/snipheap.h"

namespace VM {

namespace {

// Length of the NUL-terminated text that starts at code[pc], or -1 when the
// NUL is not inside the code.
int TextLength(const int* code, int nWords, int pc) {
  const char* text = reinterpret_cast<const char*>(code + pc);
  const size_t room = static_cast<size_t>(nWords - pc) * sizeof(int);
  const void* nul = std::memchr(text, 0, room);
  return nul ? static_cast<int>(static_cast<const char*>(nul) - text) : -1;
}

bool IsSlot(int index) { return index >= 0 && index < kStackSlots; }

}  // namespace

int StringInstructionWords(const int* code, int nWords, int pc) {
  const int length = pc + 1 < nWords ? TextLength(code, nWords, pc + 1) : -1;
  if (length < 0) return 0;
  const int words = 1 + StringWords(length);
  return pc + words <= nWords ? words : 0;
}

bool CheckCode(const int* code, int nWords, CodeInfo* info, const char** why) {
  const char* reason = nullptr;
  int maxSlot = -1;
  auto slot = [&](int index) {
    if (!IsSlot(index)) {
      reason = "register outside the frame";
      return;
    }
    if (index > maxSlot) maxSlot = index;
  };

  if (nWords < 0 || (nWords > 0 && code == nullptr)) {
    if (why) *why = "no code";
    return false;
  }

  // Instruction starts, one bit per word and one for the closing return word;
  // the map of a function of usual size lives on the stack.
  constexpr u32 kLocalMapBytes = 512;
  u8 localMap[kLocalMapBytes];
  const u32 mapBytes = static_cast<u32>(nWords) / 8 + 1;
  u8* starts = mapBytes <= kLocalMapBytes ? localMap : static_cast<u8*>(_Mem_Alloc(mapBytes));
  if (starts == nullptr) {
    if (why) *why = "no memory to check the code";
    return false;
  }
  std::memset(starts, 0, mapBytes);
  auto mark = [&](int pc) { starts[pc >> 3] = static_cast<u8>(starts[pc >> 3] | 1u << (pc & 7)); };
  auto isStart = [&](int pc) { return (starts[pc >> 3] >> (pc & 7) & 1u) != 0; };

  // Where the jumps are, so that the second pass need not walk the code again
  // (a function with more jumps than this is walked again).
  constexpr int kLocalJumps = 256;
  int jumpAt[kLocalJumps];
  int jumps = 0;

  // First pass: instruction boundaries and register operands.
  for (int pc = 0; pc < nWords && reason == nullptr;) {
    const int words = InstructionWords(code, nWords, pc);
    if (words == 0) {
      reason = "instruction runs past the end of the code";
      break;
    }
    mark(pc);
    const s32 w = code[pc];
    if (IsJump(Op(w))) {
      if (jumps < kLocalJumps) jumpAt[jumps] = pc;
      ++jumps;
    }
    switch (kOperandForms[Op(w)]) {
      case FORM_A24:
        slot(FieldA24(w));
        break;
      case FORM_A:
      case FORM_A_JUMP:
        slot(FieldA(w));
        break;
      case FORM_A_B16:
        slot(FieldA(w));
        slot(FieldB16(w));
        break;
      case FORM_A_B_C:
        slot(FieldA(w));
        slot(FieldB(w));
        slot(FieldC(w));
        break;
      case FORM_CALL: {
        // The callee's frame starts at B; its own check covers its slots.
        slot(FieldA(w));
        const int result = code[pc + 1];
        if (result != -1) slot(result);
        break;
      }
      case FORM_NONE:
      case FORM_JUMP:
        break;
    }
    pc += words;
  }
  mark(nWords);

  // Second pass: every jump lands on an instruction or on the closing return.
  u8* targets = info != nullptr ? info->jumpTargets : nullptr;
  if (targets != nullptr && reason == nullptr) std::memset(targets, 0, static_cast<size_t>(nWords) + 1);
  auto checkJump = [&](s32 w) {
    const int target = Op(w) == OP_JUMP ? FieldA24(w) : FieldB16(w);
    if (target < 0 || target > nWords || !isStart(target)) {
      reason = "jump into the middle of an instruction or outside the code";
    } else if (targets != nullptr) {
      targets[target] = 1;
    }
  };
  if (jumps <= kLocalJumps) {
    for (int i = 0; i < jumps && reason == nullptr; ++i) checkJump(code[jumpAt[i]]);
  } else {
    for (int pc = 0; pc < nWords && reason == nullptr; pc += InstructionWords(code, nWords, pc)) {
      if (IsJump(Op(code[pc]))) checkJump(code[pc]);
    }
  }
  if (starts != localMap) Mem_Free(starts);

  if (reason != nullptr) {
    if (why) *why = reason;
    return false;
  }
  if (info) info->frameSlots = maxSlot + 1;
  return true;
}

}  // namespace VM
