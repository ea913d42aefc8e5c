// The binary archetype file: the archetypes already decoded, loaded in one
// pass of block copies. Every number is big-endian and read without
// alignment.
//
//   u32 magic 0x1BADBABE
//   sections until the end of the data:
//     u32 N, then N archetypes:
//       the 88-byte Archetype record (entity/archetypes.h); its component
//         slots are ignored, its factory slot holds the factory's name id
//       for each of its components:
//         ArchetypeFileComponent (12 bytes: name id, type id, an unused word)
//         u32 S, the block size, equal to the type's schema block size
//         S bytes of the decoded parameter block (floats, radians, colours
//           as floats, converted lists as their words)
//         for each entry of the type's schema, in schema order, of kind
//         FieldList or FieldTable, one list reference:
//           i32 index >= 0: the index-th list this file has defined so far
//           i32 -1: u32 n, u32 R, then the list: u32 count (= n) and n x R
//             bytes; it becomes a new shared list. R is 4 for a list and the
//             schema's row size for a table. n = 0 with R = 0 stands for no
//             list at all: the field stays null.
//
// List indices count the lists of the file itself, so a file means the same
// whatever the manager held before it was loaded. Renames have no binary
// form: the writer stores a renamed archetype under its old name as well.
#pragma once

#include "host/bigendian.h"
#include "host/types.h"

struct ArchetypeFileComponent {
  be_u32 name;
  be_u32 type;
  be_u32 unused;
};
static_assert(sizeof(ArchetypeFileComponent) == 12);

constexpr s32 ARCHETYPEFILE_INLINE_LIST = -1;
