// Component parameters: the schema of a component type's parameter block, the
// items of component parameter data, and the decoder that writes items into a
// block.
//
// A parameter block is a big-endian image of fixed size: words, floats,
// vectors and 32-bit slots that hold arena offsets of list headers. Component
// types declare their block with the be_ field types (be_f32, be_u32,
// be_ref<ComponentListHeader>), so the archetype loader, the decoder and the
// disc writer all read and write the same bytes.
//
// Parameter data of a world instance is one run of items, each an 8-byte
// header and its data: for each component a component item (kind 0, its data
// the component's type id) followed by the parameter items of that component;
// the last item of the run carries flag 0x80. Every item's next offset is its
// size in bytes, the last item's included, so that each item's data can be
// bounded; a run is checked once (ComponentHeader_CheckRun) before anything
// reads it. The last item may have a next offset of 0 (nothing follows it):
// the check then gives it the rest of the run as its size, in place.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "host/bigendian.h"
#include "host/types.h"

// The field kinds of a schema entry.
enum ComponentFieldKind : u32 {
  FieldFloat0 = 0,           // one word, stored as it is
  FieldFloat = 1,            // one float
  FieldWord = 2,             // one word (int, name id, packed colour, Boolean)
  FieldVector = 3,           // three floats
  FieldFloat4 = 4,           // one word
  FieldString = 5,           // text with its terminator; row size = its room in the block
  FieldList = 6,             // the block slot points at a list of words
  FieldPosQuat = 7,          // seven floats: position, quaternion
  FieldBoundBox = 8,         // six floats: minimum, maximum
  FieldTable = 9,            // the block slot points at a list of rows of row size bytes
  FieldFlag = 10,            // the mask's bits of the block word set or cleared
  FieldAngle = 11,           // degrees in the data, radians in the block
  FieldCosAngle = 12,        // cos of the angle
  FieldCosHalfAngle = 13,    // cos of half the angle
  FieldColorRGB = 14,        // a packed colour word, three floats in the block
  FieldColorRGBA = 15,       // a packed colour word, four floats in the block
  FieldConvertedList = 16,   // a list turned into one word by the entry's converter
  kNumFieldKinds = 17,       // a kind above 16 is decoded like kind 0
};

// A list or table: a count, then count items (one word each for a list, one
// row of the schema entry's row size for a table).
struct ComponentListHeader {
  be_u32 count;

  const u8* Items() const { return reinterpret_cast<const u8*>(this + 1); }
  u8* Items() { return reinterpret_cast<u8*>(this + 1); }
  // Word i of a list (no bounds check: i < count).
  u32 Word(u32 i) const { return host::ReadBig<u32>(Items() + 4 * i); }
};
static_assert(sizeof(ComponentListHeader) == 4);

// A converted list's conversion: a list of name ids to one word.
using ComponentListConverter = u32 (*)(const ComponentListHeader* list);

// One entry of a component type's schema.
struct ComponentStructDescEntry {
  u32 name;    // CRC-32 of the field's name
  u32 kind;    // ComponentFieldKind
  u32 offset;  // byte offset in the parameter block
  u32 mask;    // FieldFlag: the bits; 0 otherwise
  ComponentListConverter converter;  // FieldConvertedList; null otherwise
  u32 rowSize;  // FieldTable: bytes per row; FieldString: bytes of room, terminator included
};

// A schema entry by name (the name id computed at compile time).
constexpr ComponentStructDescEntry ComponentField(const char* name, ComponentFieldKind kind, u32 offset,
                                                  u32 mask = 0, ComponentListConverter converter = nullptr,
                                                  u32 rowSize = 0) {
  return ComponentStructDescEntry{Halvoran::Crc32(name).Value(), kind, offset, mask, converter, rowSize};
}

// A schema entry by its name's id, for a field whose name is known only by its id.
constexpr ComponentStructDescEntry ComponentKeyField(u32 key, ComponentFieldKind kind, u32 offset, u32 mask = 0) {
  return ComponentStructDescEntry{key, kind, offset, mask, nullptr, 0};
}

// One item of parameter data, big-endian, 4-byte aligned.
struct ComponentHeader {
  be_u32 name;   // component instance name id (kind 0) or field name id
  u8 kind;       // 0: a component item; any other value: a parameter item
  u8 flags;      // COMPONENTHEADER_FLAG_LAST on the last item of the run
  be_u16 next;   // bytes from this item to the next one: the item's size
};
static_assert(sizeof(ComponentHeader) == 8 && offsetof(ComponentHeader, kind) == 4 &&
              offsetof(ComponentHeader, flags) == 5 && offsetof(ComponentHeader, next) == 6);

constexpr u8 COMPONENTHEADER_FLAG_LAST = 0x80;
constexpr u8 COMPONENTHEADER_KIND_COMPONENT = 0;

// The item's data (item + 8).
const void* ComponentHeader_Data(const ComponentHeader* item);
// The next item; null after the last one, and null when the next offset is too
// small to move on (a run that was not checked cannot loop).
const ComponentHeader* ComponentHeader_Next(const ComponentHeader* item);
// Bytes of data the item holds (its next offset minus the header).
u32 ComponentHeader_DataSize(const ComponentHeader* item);

// True when size bytes at run hold a well-formed run: every item's header
// and data lie inside, every next offset is a multiple of 4 and at least 8,
// the run ends with an item flagged last, and every component item holds its
// type id. A last item whose next offset is 0 gets the rest of the run (at
// most 65535 bytes, a multiple of 4) written in as its next offset, so the
// run must lie in writable memory (loaded data always does). A run that fails
// is reported with `what` naming its owner.
bool ComponentHeader_CheckRun(const void* run, u32 size, const char* what);

// Decodes the parameter items from `items` up to the next component item (or
// the end of the run) into block, by the first of the n schema entries that
// bears each item's name. Items whose names the schema lacks are skipped;
// an item whose data is too short for its field is skipped with a message
// naming the component and the container; fields without an item keep what
// the block held. List and table fields point at the data in place, so the
// data must outlive the block's use. componentName, containerId and existed
// identify the caller in messages only.
void Component_InitStruct(void* block, const ComponentHeader* items, unsigned n, const ComponentStructDescEntry* desc,
                          int componentName, int containerId, int existed);

// The bytes a field of the entry takes in a block (a string: its room, which
// is 0 when the entry gives no row size).
u32 ComponentField_Size(const ComponentStructDescEntry& entry);
