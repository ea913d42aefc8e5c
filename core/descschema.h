// Descriptor schemas: tables of DescriptorEntry rows that map the attribute
// names of a text descriptor file to typed fields of the record, with defaults.
//
// A schema is a sequence of groups: a group row (DESC_GROUP) followed by its
// fields, up to the next group row. A group of stride 0 is a plain section
// whose fields' offsets are offsets in the record. A group with a stride holds
// `count` elements at `offset`, offset + stride, ...; its rows either name the
// element with a selecting attribute (`selector`, looked up in `names`) or are
// appended one after another, counted by the int at `countOffset`. Fields of
// such a group have offsets inside one element.
//
// Records are big-endian images: every field is stored big-endian, so a
// record built from text and one read from a binary file are the same bytes.
#pragma once

#include "host/types.h"

enum DescFieldType : u32 {
  DESC_GROUP = 0,
  DESC_FLOAT = 1,             // f32
  DESC_INT = 2,               // s32
  DESC_ANGLE = 3,             // f32: degrees in the text, radians in the record (and the default)
  DESC_COS = 4,               // f32: cosine of an angle given in degrees
  DESC_COSHALF = 5,           // f32: cosine of half an angle given in degrees
  DESC_VECTOR = 6,            // 3 f32
  DESC_BOOL = 7,              // s32: 0 or 1
  DESC_FLOAT_NODEFAULT = 8,   // f32, left alone when absent
  DESC_CRC32 = 9,             // u32 name id of the lower-cased text
  DESC_CRC32_LIST = 10,       // `size` u32 name ids: the text, then text_lod1, text_lod2, ...
  DESC_STRING = 11,           // char[size], case kept, always terminated
  DESC_COLOUR = 12,           // 4 f32 R, G, B, A from 0 to 1; text "r g b a" from 0 to 255
  DESC_ENUM = 13,             // s32 index of the text in `names`
  DESC_BITFIELD = 14,         // s32 bits of the names the text lists
  DESC_CUSTOM = 15,           // s32 from `custom`(text)
};

// Degrees to radians as the records have always been built.
constexpr float DESC_DEG_TO_RAD = 0.017453292f;

struct DescriptorEntry {
  u32 type;             // DescFieldType
  u32 offset;           // of the field; for a group, of its first element
  const char* keyword;  // attribute name of a field, row name of a group
  const char* selector; // groups: attribute selecting the element (null: appended)
  const char** names;   // selected groups, enumerations, bit fields
  int count;            // groups: elements; lists: names
  u32 countOffset;      // appended groups: the s32 counting the elements in use
  u32 size;             // groups: bytes per element; strings: buffer size; name-id lists: ids
  int (*custom)(const char* text);
  u32 unused9;
  float defFloat;       // float, angle (radians) and cosine (degrees) fields
  u32 defInt;           // integer, Boolean, name id, enumeration, bit field, custom; colour 0xAARRGGBB
  float defVector[3];
  float minimum, maximum, step;  // for editors; not used by the loader
  u32 unused18[3];
  // Float fields: the largest magnitude the loader takes (0: any finite
  // value). A text value past it leaves the field at its default, a binary
  // record holding one refuses its file; both are reported.
  float limit;
};

// The limit of a field that becomes a position or a size on the screen (a
// fraction of the screen, which the interface multiplies by 640 or 480, a
// text scale, or an offset in pixels). No layout reaches a thousand screens
// or pixels; a larger value is a slip or damage, and one such as 1e30 would
// overflow the drawing's arithmetic and its conversion to whole pixels.
constexpr float DESC_SCREEN_LIMIT = 1000.0f;

// Bytes the field of an entry takes in the record (0 for a group).
u32 DescriptorEntry_FieldSize(const DescriptorEntry& entry);

// Schema rows, written the way owners declare their tables.
constexpr DescriptorEntry DescGroup(const char* keyword) {
  return {DESC_GROUP, 0, keyword, nullptr, nullptr, 0, 0, 0, nullptr, 0, 0, 0, {}, 0, 0, 0, {}, 0};
}
constexpr DescriptorEntry DescAppendedGroup(const char* keyword, u32 offset, int count, u32 countOffset, u32 stride) {
  return {DESC_GROUP, offset, keyword, nullptr, nullptr, count, countOffset, stride, nullptr, 0, 0, 0, {}, 0, 0, 0, {},
          0};
}
constexpr DescriptorEntry DescSelectedGroup(const char* keyword, u32 offset, const char* selector, const char** names,
                                            int count, u32 stride) {
  return {DESC_GROUP, offset, keyword, selector, names, count, 0, stride, nullptr, 0, 0, 0, {}, 0, 0, 0, {}, 0};
}
constexpr DescriptorEntry DescField(DescFieldType type, const char* keyword, u32 offset, float defFloat, u32 defInt,
                                    float minimum = 0, float maximum = 0, float step = 0) {
  return {type, offset, keyword, nullptr, nullptr, 0, 0, 0, nullptr, 0, defFloat, defInt, {}, minimum, maximum, step,
          {}, 0};
}
constexpr DescriptorEntry DescFloat(const char* keyword, u32 offset, float def, float minimum = 0, float maximum = 0,
                                    float step = 0) {
  return DescField(DESC_FLOAT, keyword, offset, def, 0, minimum, maximum, step);
}
// A float field that becomes a position or a size on the screen.
constexpr DescriptorEntry DescScreenFloat(const char* keyword, u32 offset, float def, float minimum = 0,
                                          float maximum = 0, float step = 0) {
  DescriptorEntry entry = DescFloat(keyword, offset, def, minimum, maximum, step);
  entry.limit = DESC_SCREEN_LIMIT;
  return entry;
}
constexpr DescriptorEntry DescInt(const char* keyword, u32 offset, s32 def, float minimum = 0, float maximum = 0,
                                  float step = 0) {
  return DescField(DESC_INT, keyword, offset, 0, static_cast<u32>(def), minimum, maximum, step);
}
constexpr DescriptorEntry DescAngle(const char* keyword, u32 offset, float defRadians) {
  return DescField(DESC_ANGLE, keyword, offset, defRadians, 0);
}
constexpr DescriptorEntry DescCos(const char* keyword, u32 offset, float defDegrees) {
  return DescField(DESC_COS, keyword, offset, defDegrees, 0);
}
constexpr DescriptorEntry DescCosHalf(const char* keyword, u32 offset, float defDegrees) {
  return DescField(DESC_COSHALF, keyword, offset, defDegrees, 0);
}
constexpr DescriptorEntry DescVector(const char* keyword, u32 offset, float x, float y, float z) {
  DescriptorEntry entry = DescField(DESC_VECTOR, keyword, offset, 0, 0);
  entry.defVector[0] = x;
  entry.defVector[1] = y;
  entry.defVector[2] = z;
  return entry;
}
constexpr DescriptorEntry DescBool(const char* keyword, u32 offset, bool def) {
  return DescField(DESC_BOOL, keyword, offset, 0, def ? 1u : 0u);
}
constexpr DescriptorEntry DescFloatNoDefault(const char* keyword, u32 offset) {
  return DescField(DESC_FLOAT_NODEFAULT, keyword, offset, 0, 0);
}
constexpr DescriptorEntry DescCrc32(const char* keyword, u32 offset, u32 def = 0) {
  return DescField(DESC_CRC32, keyword, offset, 0, def);
}
constexpr DescriptorEntry DescCrc32List(const char* keyword, u32 offset, u32 ids) {
  DescriptorEntry entry = DescField(DESC_CRC32_LIST, keyword, offset, 0, 0);
  entry.size = ids;
  return entry;
}
constexpr DescriptorEntry DescString(const char* keyword, u32 offset, u32 size) {
  DescriptorEntry entry = DescField(DESC_STRING, keyword, offset, 0, 0);
  entry.size = size;
  return entry;
}
constexpr DescriptorEntry DescColour(const char* keyword, u32 offset, u32 argb) {
  return DescField(DESC_COLOUR, keyword, offset, 0, argb);
}
constexpr DescriptorEntry DescEnum(const char* keyword, u32 offset, const char** names, int count, s32 def) {
  DescriptorEntry entry = DescField(DESC_ENUM, keyword, offset, 0, static_cast<u32>(def));
  entry.names = names;
  entry.count = count;
  return entry;
}
constexpr DescriptorEntry DescBitField(const char* keyword, u32 offset, const char** names, int count, s32 def) {
  DescriptorEntry entry = DescField(DESC_BITFIELD, keyword, offset, 0, static_cast<u32>(def));
  entry.names = names;
  entry.count = count;
  return entry;
}
constexpr DescriptorEntry DescCustom(const char* keyword, u32 offset, int (*fn)(const char*), s32 def) {
  DescriptorEntry entry = DescField(DESC_CUSTOM, keyword, offset, 0, static_cast<u32>(def));
  entry.custom = fn;
  return entry;
}
