// The code words of Talmyr functions: opcodes, instruction fields and the check
// every function's code passes before it can run.
//
// An instruction is one 32-bit word (op in bits 0-7, then the fields A, B, C of
// 8 bits each) followed by 0, 1, 2 or more inline words. Jump targets are
// absolute word indices into the same function's code.
#pragma once

#include "host/types.h"

namespace VM {

enum Opcode : int {
  OP_NOP = 0,
  OP_LOADNIL = 1,       // A24
  OP_LOADBOOL = 2,      // A, B16 value
  OP_LOADNUMBER = 3,    // A24; float bits
  OP_LOADSTRING = 4,    // A24; text with its NUL in (length + 4) / 4 words
  OP_LOADUSERDATA = 5,  // A24; value
  OP_MOVE = 6,          // A src, B16 dst
  OP_GETGLOBAL = 7,     // A24 dst; name id
  OP_SETGLOBAL = 8,     // A24 src; name id
  OP_COPYGLOBAL = 9,    // -; source id, destination id
  OP_ADD = 10,          // A, B, C dst
  OP_SUB = 11,
  OP_MUL = 12,
  OP_DIV = 13,
  OP_CONCAT = 14,
  OP_NOT = 15,          // A src, B16 dst
  OP_EQ = 16,           // A, B, C dst
  OP_NE = 17,
  OP_LT = 18,
  OP_GT = 19,
  OP_AND = 20,
  OP_OR = 21,
  OP_NEWTABLE = 22,     // A24 dst
  OP_GETFIELD = 23,     // A table, B16 dst; key
  OP_GETINDEX = 24,     // A table, B index, C dst
  OP_SETFIELD = 25,     // A table, B16 src; key
  OP_SETINDEX = 26,     // A table, B index, C src
  OP_FOREACH = 27,      // A iterator, B table, C dst
  OP_NEXT = 28,         // A iterator, B16 dst
  OP_JUMP = 29,         // A24 target
  OP_JUMPIFTRUE = 30,   // A, B16 target
  OP_JUMPIFFALSE = 31,  // A, B16 target
  OP_CALL = 32,         // A function, B base, C count (unsigned); result slot or -1
  OP_RETURN = 33,
  OP_RETURNVALUE = 34,  // A24 src
  OP_LINE = 35,         // A24 line
  kNumOpcodes = 36,     // 36 to 255 are skipped
};

// Instruction fields. C is the third 8-bit register field; as a register it
// is read 0 to 255 (OP_CALL's argument count likewise).
constexpr int Op(s32 w) { return w & 0xFF; }
constexpr int FieldA(s32 w) { return (w >> 8) & 0xFF; }
constexpr int FieldB(s32 w) { return (w >> 16) & 0xFF; }
constexpr int FieldC(s32 w) { return (static_cast<u32>(w) >> 24) & 0xFF; }
constexpr int FieldA24(s32 w) { return w >> 8; }
constexpr int FieldB16(s32 w) { return w >> 16; }

// Instruction words, as the compiler and tests assemble them.
constexpr s32 MakeABC(int op, int a, int b, int c) {
  return static_cast<s32>(static_cast<u32>(op & 0xFF) | static_cast<u32>(a & 0xFF) << 8 |
                          static_cast<u32>(b & 0xFF) << 16 | static_cast<u32>(c & 0xFF) << 24);
}
constexpr s32 MakeA24(int op, int a24) {
  return static_cast<s32>(static_cast<u32>(op & 0xFF) | static_cast<u32>(a24) << 8);
}
constexpr s32 MakeAB16(int op, int a, int b16) {
  return static_cast<s32>(static_cast<u32>(op & 0xFF) | static_cast<u32>(a & 0xFF) << 8 |
                          static_cast<u32>(b16) << 16);
}

static_assert(MakeABC(OP_ADD, 1, 2, 3) == 0x0302010A);
static_assert(MakeAB16(OP_JUMPIFTRUE, 1, 5) == 0x0005011E);

// Words an OP_LOADSTRING text of `length` characters fills, its NUL included.
constexpr int StringWords(int length) { return (length + 4) / 4; }

constexpr int kStackSlots = 256;  // slots of the value stack

// What the check learns about a piece of code.
struct CodeInfo {
  int frameSlots;  // highest frame slot the code addresses, plus one
  // When not null, nWords + 1 bytes that the check sets to 1 at every jump
  // target and to 0 elsewhere (the decoder's map of where runs may start).
  u8* jumpTargets = nullptr;
};

// Checks code before it may run: every instruction and its inline words lie
// inside the nWords words, every string constant ends inside them, register
// operands of the wide fields address slots 0 to 255, result slots of calls
// are -1 or 0 to 255, and every jump lands on the first word of an instruction
// or just past the last word. Running past the end of checked code returns,
// since the VM keeps one return word behind every function's code.
// On success fills info (when not null) and returns true; otherwise returns
// false and, when `why` is not null, points it at a short reason.
bool CheckCode(const int* code, int nWords, CodeInfo* info, const char** why);

// Inline words of each opcode; OP_LOADSTRING's depend on its text (-1 here).
constexpr s8 kInlineWords[256] = {
    0, 0, 0, 1, -1, 1, 0, 1, 1, 2,  // OP_NOP to OP_COPYGLOBAL
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // OP_ADD to OP_GT
    0, 0, 0, 1, 0, 1, 0, 0, 0, 0,   // OP_AND to OP_JUMP
    0, 0, 1, 0, 0, 0,               // OP_JUMPIFTRUE to OP_LINE; unknown opcodes have none
};
static_assert(kInlineWords[OP_LOADSTRING] == -1 && kInlineWords[OP_COPYGLOBAL] == 2 &&
              kInlineWords[OP_GETFIELD] == 1 && kInlineWords[OP_SETFIELD] == 1 && kInlineWords[OP_CALL] == 1 &&
              kInlineWords[OP_LINE] == 0 && kInlineWords[OP_RETURNVALUE] == 0);

// Where an opcode's word keeps its operands: the one classification of the
// opcodes that the code check (registers in the frame, jump targets) and the
// interpreter's decoder (the fields each record takes) both read.
enum OperandForm : u8 {
  FORM_NONE = 0,  // no register (OP_NOP, OP_COPYGLOBAL, OP_RETURN, OP_LINE, unknown opcodes)
  FORM_A24,       // A24 a register
  FORM_A,         // A a register, B16 a value (OP_LOADBOOL)
  FORM_A_B16,     // A and B16 registers
  FORM_A_B_C,     // A, B and C registers
  FORM_JUMP,      // A24 a jump target
  FORM_A_JUMP,    // A a register, B16 a jump target
  FORM_CALL,      // A the function's register, B and C the arguments; the inline word a result register or -1
};
constexpr OperandForm kOperandForms[256] = {
    FORM_NONE,   FORM_A24,    FORM_A,      FORM_A24,    FORM_A24,   // OP_NOP to OP_LOADSTRING
    FORM_A24,    FORM_A_B16,  FORM_A24,    FORM_A24,    FORM_NONE,  // OP_LOADUSERDATA to OP_COPYGLOBAL
    FORM_A_B_C,  FORM_A_B_C,  FORM_A_B_C,  FORM_A_B_C,  FORM_A_B_C, // OP_ADD to OP_CONCAT
    FORM_A_B16,  FORM_A_B_C,  FORM_A_B_C,  FORM_A_B_C,  FORM_A_B_C, // OP_NOT to OP_GT
    FORM_A_B_C,  FORM_A_B_C,  FORM_A24,    FORM_A_B16,  FORM_A_B_C, // OP_AND to OP_GETINDEX
    FORM_A_B16,  FORM_A_B_C,  FORM_A_B_C,  FORM_A_B16,  FORM_JUMP,  // OP_SETFIELD to OP_JUMP
    FORM_A_JUMP, FORM_A_JUMP, FORM_CALL,   FORM_NONE,   FORM_A24,   // OP_JUMPIFTRUE to OP_RETURNVALUE
    FORM_NONE,                                                      // OP_LINE; unknown opcodes have none
};
static_assert(kOperandForms[OP_LOADBOOL] == FORM_A && kOperandForms[OP_MOVE] == FORM_A_B16 &&
              kOperandForms[OP_COPYGLOBAL] == FORM_NONE && kOperandForms[OP_NOT] == FORM_A_B16 &&
              kOperandForms[OP_NEWTABLE] == FORM_A24 && kOperandForms[OP_GETFIELD] == FORM_A_B16 &&
              kOperandForms[OP_GETINDEX] == FORM_A_B_C && kOperandForms[OP_NEXT] == FORM_A_B16 &&
              kOperandForms[OP_JUMP] == FORM_JUMP && kOperandForms[OP_JUMPIFFALSE] == FORM_A_JUMP &&
              kOperandForms[OP_CALL] == FORM_CALL && kOperandForms[OP_RETURN] == FORM_NONE &&
              kOperandForms[OP_RETURNVALUE] == FORM_A24 && kOperandForms[OP_LINE] == FORM_NONE);
constexpr bool IsJump(int op) { return kOperandForms[op & 0xFF] == FORM_JUMP || kOperandForms[op & 0xFF] == FORM_A_JUMP; }

// InstructionWords of an OP_LOADSTRING: it reads the text.
int StringInstructionWords(const int* code, int nWords, int pc);

// The words of the instruction at code[pc] (1 + its inline words), or 0 when
// it does not fit in nWords. Loaders that byte-swap code use it to tell
// instruction words from the packed text of string constants.
inline int InstructionWords(const int* code, int nWords, int pc) {
  if (code == nullptr || pc < 0 || pc >= nWords) return 0;
  const int inlineWords = kInlineWords[Op(code[pc])];
  if (inlineWords < 0) return StringInstructionWords(code, nWords, pc);
  return pc + 1 + inlineWords <= nWords ? 1 + inlineWords : 0;
}

}  // namespace VM
