// The symbols of a Talmyr compile: identifiers, literal constants, and the
// code generator's own temporaries, argument slots and fixed constants.
//
// Identifiers and literals of the file live in one SymbolTable per compile,
// keyed by the CRC-32 of the name computed without case folding, so the same
// name always yields the same symbol within a compile (Foo and foo are two
// symbols). The code generator stores a symbol's frame slot in the symbol
// while it translates one function.
//
// Symbols and their texts are placed in the compile's arena and go with it;
// the table only refers to them.
#pragma once

#include <cstddef>

#include "host/arena.h"
#include "host/types.h"

class CompileArena;

enum SymbolKind : int {
  SYMBOL_IDENTIFIER = 0,  // variable, parameter, function name, constant name, hidden local
  SYMBOL_NIL = 1,         // the fixed "_nil"
  SYMBOL_BOOLEAN = 2,     // the fixed "_true" (value 1) and "_false" (value 0)
  SYMBOL_NUMBER = 3,      // number literals and the fixed "_one"
  SYMBOL_STRING = 4,      // string literals
  SYMBOL_USERDATA = 5,    // hexadecimal and quoted-name literals
  SYMBOL_TEMPORARY = 6,   // "_t0" to "_t511"
  SYMBOL_PARAM = 7,       // call-argument slots "_p0" to "_p15"
};

class Symbol {
 public:
  // A symbol in the arena with a copy of the name; null when the arena ran out.
  static Symbol* New(CompileArena* arena, int kind, const char* name, size_t length, int line);
  static Symbol* New(CompileArena* arena, int kind, const char* name, int line);

  Symbol(int kind, char* ownName, size_t nameLength, int line);

  // Stores a copy of the text (string constants); false when the arena ran out.
  bool SetStringValue(CompileArena* arena, const char* text, size_t length);

  // An identifier without a frame slot and without a constant alias: it is
  // compiled as a script global.
  bool IsGlobalVar() const { return kind == SYMBOL_IDENTIFIER && stackIndex == -1 && constant == nullptr; }

  // The table key: CRC-32 of the name, case kept.
  u32 Key() const { return mvKey; }
  // The name id the script sees: CRC-32 of the name with A-Z folded, so global
  // and field names ignore case at run time.
  u32 NameId();

  const char* name;
  union {
    float number;  // SYMBOL_NUMBER
    u32 word;      // SYMBOL_USERDATA; 0 or 1 for SYMBOL_BOOLEAN
    char* text;    // SYMBOL_STRING
  } value;
  int kind;
  int line;          // where it was first made, -1 for the code generator's own
  Symbol* constant;  // the number or userdata a `const` name stands for, or null
  int stackIndex;    // frame slot in the function being translated, -1 for none
  // The translation of a finished function read this identifier as a global
  // or through its constant alias; a later `const` of the name must then
  // translate that function again.
  bool readWithoutSlot;

 private:
  u32 mvKey;
  u32 mvNameId;
  bool mbNameIdKnown;
};

class SymbolTable {
 public:
  SymbolTable() = default;
  ~SymbolTable() { Flush(); }
  SymbolTable(const SymbolTable&) = delete;
  SymbolTable& operator=(const SymbolTable&) = delete;

  static u32 KeyOf(const char* name, size_t length);

  // Enters the symbol under the key of its name, replacing any symbol held
  // under the same key; the name goes to the reverse name table. False when
  // there is no memory for the table.
  bool Add(Symbol* symbol);
  Symbol* Get(u32 key) const;
  Symbol* Get(const char* name) const;
  Symbol* Get(const char* name, size_t length) const;
  int Count() const { return static_cast<int>(mvCount); }

  // Forgets every symbol and frees the table.
  void Flush();

 private:
  bool Grow();

  // Open addressing, a power of two in size, filled to three quarters at
  // most. A slot is eight bytes: the symbol's key, so that a probe reads no
  // symbol, and the symbol's arena offset (symbols live in a compile arena).
  struct Slot {
    u32 key;
    u32 symbol;  // 0: the slot is empty
  };
  static Symbol* SymbolAt(const Slot& slot) { return static_cast<Symbol*>(host::Arena_FromOffset(slot.symbol)); }
  Slot* mpSlots = nullptr;
  u32 mvCapacity = 0;
  u32 mvCount = 0;
};
