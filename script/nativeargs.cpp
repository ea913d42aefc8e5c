/*
 * Script arguments are read through a type test and results are written through a slot test. The
 * two sides address the stack differently: readers index mpStack, relative to the running frame,
 * while writers index maFullStack with an absolute slot. A retSlot is therefore not an argument
 * number, and -1 has to be ruled out before it is used as an index.
 */
#include "script/nativeargs.h"

#include <algorithm>

namespace VM {

float Number(int nArgs, int slot, float fallback) {
  return IsNumber(nArgs, slot) ? mpStack[slot].GetNumber() : fallback;
}

int Int(int nArgs, int slot, int fallback) {
  return IsNumber(nArgs, slot) ? NumberToInt(mpStack[slot].GetNumber()) : fallback;
}

u32 U32(int nArgs, int slot, u32 fallback) {
  return IsNumber(nArgs, slot) ? NumberToU32(mpStack[slot].GetNumber()) : fallback;
}

int IntIn(int nArgs, int slot, int lo, int hi, int fallback) {
  if (!IsNumber(nArgs, slot)) return fallback;
  // Saturation comes before the clamp, so 1e20 with bounds 0 to 10 gives 10. NaN becomes 0 first
  // and is then clamped, which gives 1 for bounds 1 to 8. lo must not exceed hi, as std::clamp
  // requires.
  return std::clamp(NumberToInt(mpStack[slot].GetNumber()), lo, hi);
}

bool Bool(int nArgs, int slot, bool fallback) {
  return ArgIs(nArgs, slot, TYPE_BOOLEAN) ? mpStack[slot].value != 0 : fallback;
}

u32 Word(int nArgs, int slot, u32 fallback) {
  return ArgType(nArgs, slot) != TYPE_NIL ? mpStack[slot].value : fallback;
}

u32 Userdata(int nArgs, int slot, u32 fallback) {
  return ArgIs(nArgs, slot, TYPE_USERDATA) ? mpStack[slot].value : fallback;
}

const char* String(int nArgs, int slot, const char* fallback) {
  const char* text = GetString(Arg(nArgs, slot));
  return text != nullptr ? text : fallback;
}

VMObject* Table(int nArgs, int slot) { return GetTable(Arg(nArgs, slot)); }
VMObject* Function(int nArgs, int slot) { return GetFunction(Arg(nArgs, slot)); }

void ReturnNil(int retSlot) {
  if (retSlot != -1) SetNil(&maFullStack[retSlot]);
}

void ReturnNumber(int retSlot, float f) {
  if (retSlot != -1) SetNumber(&maFullStack[retSlot], f);
}

void ReturnBool(int retSlot, int b) {
  if (retSlot != -1) SetBool(&maFullStack[retSlot], b);
}

void ReturnUserdata(int retSlot, u32 word) {
  if (retSlot != -1) SetUserdata(&maFullStack[retSlot], word);
}

void ReturnTableOrNil(int retSlot, VMObject* table) {
  if (retSlot == -1) return;
  if (table != nullptr) {
    SetTable(&maFullStack[retSlot], table);
  } else {
    SetNil(&maFullStack[retSlot]);
  }
}

}  // namespace VM
