/*
 * Makes compile symbols in an arena and finds them again by name through a hash table with linear
 * probing. A symbol works out its key once, on construction, and Add and Get start probing at that
 * key's low bits. A match is decided by the key alone; the names themselves are not compared.
 * Slots hold arena offsets, so Grow and Flush free only the slot array and leave the symbols in
 * place.
 */
#include "script/symboltable.h"

#include <cstdint>
#include <cstring>

#include "core/crc32.h"
#include "core/reversecrc32mgr.h"
#include "core/snipheap.h"
#include "script/compilearena.h"

Symbol* Symbol::New(CompileArena* arena, int kind, const char* name, size_t length, int line) {
  char* copy = arena->CopyText(name, length);
  if (copy == nullptr) return nullptr;
  return arena->New<Symbol>(kind, copy, length, line);
}

Symbol* Symbol::New(CompileArena* arena, int kind, const char* name, int line) {
  return New(arena, kind, name, std::strlen(name), line);
}

Symbol::Symbol(int kind_, char* ownName, size_t nameLength, int line_)
    : name(ownName),
      kind(kind_),
      line(line_),
      constant(nullptr),
      stackIndex(-1),
      readWithoutSlot(false),
      mvKey(SymbolTable::KeyOf(ownName, nameLength)),
      mvNameId(0),
      mbNameIdKnown(false) {
  value.word = 0;
}

bool Symbol::SetStringValue(CompileArena* arena, const char* text, size_t length) {
  value.text = arena->CopyText(text, length);
  return value.text != nullptr;
}

u32 Symbol::NameId() {
  // A separate flag marks the cached id as valid, because 0 is itself a possible CRC.
  if (!mbNameIdKnown) {
    mvNameId = Halvoran::Crc32(name).Value();
    mbNameIdKnown = true;
  }
  return mvNameId;
}

u32 SymbolTable::KeyOf(const char* name, size_t length) {
  return Halvoran::Crc32(name, static_cast<u32>(length), false).Value();
}

bool SymbolTable::Grow() {
  const u32 capacity = mvCapacity == 0 ? 256 : mvCapacity * 2;
  // The first test catches a doubling that wrapped to 0, the second a byte size too large for u32.
  if (capacity < mvCapacity || capacity > UINT32_MAX / sizeof(Slot)) return false;
  auto* slots = static_cast<Slot*>(_Mem_Alloc(capacity * static_cast<u32>(sizeof(Slot))));
  if (slots == nullptr) return false;
  std::memset(static_cast<void*>(slots), 0, capacity * sizeof(Slot));
  for (u32 i = 0; i < mvCapacity; ++i) {
    const Slot& s = mpSlots[i];
    if (s.symbol == 0) continue;
    // The home slot depends on the capacity, so each entry is placed anew: key 0x1FF sits at 255
    // of 256 slots but at 511 of 512.
    u32 at = s.key & (capacity - 1);
    while (slots[at].symbol != 0) at = (at + 1) & (capacity - 1);
    slots[at] = s;
  }
  if (mpSlots != nullptr) Mem_Free(mpSlots);
  mpSlots = slots;
  mvCapacity = capacity;
  return true;
}

bool SymbolTable::Add(Symbol* symbol) {
  // With 256 slots the 192nd symbol still fits (768 > 768 is false) and the 193rd grows the table
  // first. This keeps some slots empty, and the probe loops here and in Get rely on an empty slot
  // to stop.
  if ((mvCount + 1) * 4 > mvCapacity * 3 && !Grow()) return false;
  if (Halvoran::ReverseCrc32Mgr* names = Halvoran::ReverseCrc32MgrSingleton::Instance()) names->Add(symbol->name);
  const u32 key = symbol->Key();
  const u32 offset = host::Arena_ToOffset(symbol);
  u32 at = key & (mvCapacity - 1);
  while (mpSlots[at].symbol != 0) {
    if (mpSlots[at].key == key) {
      mpSlots[at].symbol = offset;  // the symbol it held is no longer found by name
      return true;
    }
    at = (at + 1) & (mvCapacity - 1);
  }
  mpSlots[at] = Slot{key, offset};
  ++mvCount;
  return true;
}

Symbol* SymbolTable::Get(u32 key) const {
  if (mvCapacity == 0) return nullptr;
  for (u32 at = key & (mvCapacity - 1); mpSlots[at].symbol != 0; at = (at + 1) & (mvCapacity - 1)) {
    if (mpSlots[at].key == key) return SymbolAt(mpSlots[at]);
  }
  return nullptr;
}

Symbol* SymbolTable::Get(const char* name) const { return Get(KeyOf(name, std::strlen(name))); }

Symbol* SymbolTable::Get(const char* name, size_t length) const { return Get(KeyOf(name, length)); }

void SymbolTable::Flush() {
  if (mpSlots != nullptr) Mem_Free(mpSlots);
  mpSlots = nullptr;
  mvCapacity = 0;
  mvCount = 0;
}
