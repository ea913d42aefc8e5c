// Building descriptor records from schemas: defaults and the text rows of a
// record. Every field is written big-endian into the record image.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/crc32.h"
#include "core/descmgr.h"
#include "core/reversecrc32mgr.h"
#include "core/snipstring.h"
#include "host/bigendian.h"
#include "host/os.h"

namespace {

template <class T>
void StoreBig(u8* at, T value) {
  host::BigEndian<T> big(value);
  std::memcpy(at, &big, sizeof big);
}

void StoreColour(u8* at, const float rgba[4]) {
  for (int i = 0; i < 4; ++i) StoreBig<f32>(at + 4 * i, rgba[i]);
}

// ARGB packed as 0xAARRGGBB, in the order R, G, B, A.
void UnpackColour(u32 argb, int out[4]) {
  out[0] = static_cast<int>((argb >> 16) & 255);
  out[1] = static_cast<int>((argb >> 8) & 255);
  out[2] = static_cast<int>(argb & 255);
  out[3] = static_cast<int>(argb >> 24);
}

// A name's id: its CRC-32, or, for a value known only by its id, the id
// itself written as "0x" and eight hexadecimal digits.
u32 NameIdOf(const char* text) {
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && std::strlen(text) == 10) {
    u32 id = 0;
    bool hex = true;
    for (const char* p = text + 2; *p != '\0' && hex; ++p) {
      const char c = *p;
      const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      hex = v >= 0;
      id = id << 4 | static_cast<u32>(v & 15);
    }
    if (hex) return id;
  }
  return Halvoran::Crc32(text).Value();
}

void StoreDefault(u8* record, u32 base, const DescriptorEntry& e) {
  u8* at = record + base + e.offset;
  switch (e.type) {
    case DESC_FLOAT:
    case DESC_ANGLE:
      StoreBig<f32>(at, e.defFloat);
      break;
    case DESC_COS:
      StoreBig<f32>(at, std::cos(e.defFloat * DESC_DEG_TO_RAD));
      break;
    case DESC_COSHALF:
      StoreBig<f32>(at, std::cos(0.5f * e.defFloat * DESC_DEG_TO_RAD));
      break;
    case DESC_VECTOR:
      for (int i = 0; i < 3; ++i) StoreBig<f32>(at + 4 * i, e.defVector[i]);
      break;
    case DESC_INT:
    case DESC_BOOL:
    case DESC_CRC32:
    case DESC_ENUM:
    case DESC_BITFIELD:
    case DESC_CUSTOM:
      StoreBig<u32>(at, e.defInt);
      break;
    case DESC_STRING:
      at[0] = '\0';
      break;
    case DESC_COLOUR: {
      int bytes[4];
      UnpackColour(e.defInt, bytes);
      float rgba[4];
      for (int i = 0; i < 4; ++i) rgba[i] = static_cast<float>(bytes[i]) / 255.0f;
      StoreColour(at, rgba);
      break;
    }
    default:  // groups, DESC_FLOAT_NODEFAULT and DESC_CRC32_LIST have no default
      break;
  }
}

// The names a message gives a record's field by.
struct FieldLabel {
  const char* file;
  const char* record;
  const char* type;
  const char* group;
};

// Whether the values are within the field's limit; those that are not are
// reported, and the field keeps what it holds.
bool WithinLimit(const XML* xml, const DescriptorEntry& e, const float* values, int count, const FieldLabel& label) {
  if (e.limit <= 0) return true;
  for (int i = 0; i < count; ++i) {
    if (std::fabs(values[i]) <= e.limit) continue;
    OSReport("DescMgr: %s: record \"%s\" (%s), line %d: %s %s %g lies past its limit of %g; it keeps its default\n",
             label.file, label.record, label.type, xml->line, label.group, e.keyword, static_cast<double>(values[i]),
             static_cast<double>(e.limit));
    return false;
  }
  return true;
}

// Reads one field from the current row; a field whose attribute is missing
// keeps what it holds. The label names the field in messages.
void ReadField(XML* xml, u8* record, u32 base, const DescriptorEntry& e, const FieldLabel& label) {
  const char* name = label.record;
  const char* typeName = label.type;
  u8* at = record + base + e.offset;
  char text[XML_VALUE_SIZE];
  switch (e.type) {
    case DESC_FLOAT:
    case DESC_FLOAT_NODEFAULT:
    case DESC_ANGLE:
    case DESC_COS:
    case DESC_COSHALF: {
      float v;
      if (!XML_Tag1f(xml, e.keyword, &v)) return;
      if (e.type == DESC_ANGLE) v *= DESC_DEG_TO_RAD;
      if (e.type == DESC_COS) v = std::cos(v * DESC_DEG_TO_RAD);
      if (e.type == DESC_COSHALF) v = std::cos(0.5f * v * DESC_DEG_TO_RAD);
      if (!WithinLimit(xml, e, &v, 1, label)) return;
      StoreBig<f32>(at, v);
      return;
    }
    case DESC_INT: {
      int v;
      if (XML_Tag1i(xml, e.keyword, &v)) StoreBig<s32>(at, v);
      return;
    }
    case DESC_BOOL: {
      int v;
      if (XML_Tag1b(xml, e.keyword, &v)) StoreBig<s32>(at, v);
      return;
    }
    case DESC_VECTOR: {
      float v[3];
      if (!XML_Tag3f(xml, e.keyword, &v[0], &v[1], &v[2])) return;
      if (!WithinLimit(xml, e, v, 3, label)) return;
      for (int i = 0; i < 3; ++i) StoreBig<f32>(at + 4 * i, v[i]);
      return;
    }
    case DESC_CRC32:
      if (!XML_Tag1z(xml, e.keyword, text, true)) return;
      StoreBig<u32>(at, NameIdOf(text));
      Halvoran::RememberName(text);
      return;
    case DESC_CRC32_LIST: {
      if (!XML_Tag1z(xml, e.keyword, text, true)) return;
      StoreBig<u32>(at, Halvoran::Crc32(text).Value());
      char lod[XML_VALUE_SIZE + 16];
      for (u32 i = 1; i < e.size; ++i) {
        std::snprintf(lod, sizeof lod, "%s_lod%u", text, i);
        StoreBig<u32>(at + 4 * i, Halvoran::Crc32(lod).Value());
      }
      return;
    }
    case DESC_STRING:
      if (!XML_Tag1z(xml, e.keyword, text, false)) return;
      std::strncpy(reinterpret_cast<char*>(at), text, e.size);
      at[e.size - 1] = '\0';
      return;
    case DESC_COLOUR: {
      // Numbers missing at the end keep the default's.
      int v[4];
      UnpackColour(e.defInt, v);
      if (!XML_Tag4i(xml, e.keyword, &v[0], &v[1], &v[2], &v[3])) return;
      float rgba[4];
      for (int i = 0; i < 4; ++i) rgba[i] = static_cast<float>(v[i] < 0 ? 0 : v[i] > 255 ? 255 : v[i]) / 255.0f;
      StoreColour(at, rgba);
      return;
    }
    case DESC_ENUM:
      if (!XML_Tag1z(xml, e.keyword, text, true)) return;
      for (int i = 0; i < e.count; ++i) {
        if (e.names[i] != nullptr && strcasecmp(e.names[i], text) == 0) {
          StoreBig<s32>(at, i);
          return;
        }
      }
      // A value outside the field's list is a typing slip or damage: the
      // field keeps what it holds, as it always has, but it is not silent.
      OSReport("DescMgr: record \"%s\" (%s), line %d: %s \"%s\" is none of its values; it keeps its default\n", name,
               typeName, xml->line, e.keyword, text);
      return;
    case DESC_BITFIELD:
      if (!XML_Tag1z(xml, e.keyword, text, true)) return;
      StoreBig<s32>(at, ParseBitField(text, e.names, e.count));
      return;
    case DESC_CUSTOM:
      if (!XML_Tag1z(xml, e.keyword, text, true)) return;
      if (e.custom != nullptr) StoreBig<s32>(at, e.custom(text));
      return;
    default:
      return;
  }
}

// The entry index after the fields of the group at index g.
int GroupEnd(const DescriptorEntry* entries, int count, int g) {
  int i = g + 1;
  while (i < count && entries[i].type != DESC_GROUP) ++i;
  return i;
}

}  // namespace

u32 DescriptorEntry_FieldSize(const DescriptorEntry& entry) {
  switch (entry.type) {
    case DESC_GROUP:
      return 0;
    case DESC_VECTOR:
      return 12;
    case DESC_COLOUR:
      return 16;
    case DESC_STRING:
      return entry.size;
    case DESC_CRC32_LIST:
      return 4 * entry.size;
    default:
      return 4;
  }
}

void DescMgr::SetDefaults(void* record, const DescriptorEntry* entries, int count, int base) {
  u8* data = static_cast<u8*>(record);
  const u32 at = static_cast<u32>(base);
  for (int i = 0; i < count;) {
    const DescriptorEntry& e = entries[i];
    if (e.type != DESC_GROUP) {
      StoreDefault(data, at, e);
      ++i;
      continue;
    }
    if (e.size == 0) {  // a plain section: its fields follow as ordinary entries
      ++i;
      continue;
    }
    const int end = GroupEnd(entries, count, i);
    for (int k = 0; k < e.count; ++k) {
      for (int f = i + 1; f < end; ++f) StoreDefault(data, at + e.offset + static_cast<u32>(k) * e.size, entries[f]);
    }
    if (e.selector == nullptr) StoreBig<s32>(data + at + e.countOffset, 0);
    i = end;
  }
}

int DescMgr::ParseXMLDescriptor(XML* xml, void* record, DescType* type, const char* name, const char* fileName) {
  u8* data = static_cast<u8*>(record);
  SetDefaults(record, type->entries, type->numEntries, 0);
  type->groupKeywords[type->numGroupKeywords - 2].name = type->closingText;

  // A record row that closes itself has no rows of its own.
  if (xml->opens > 0 && xml->opens <= xml->closes) return 1;
  const int numGroups = type->numGroupKeywords - 2;
  while (!xml->end) {
    XML_GetRow(xml, type->groupKeywords);
    if (xml->rowId == kRowRecordEnd) return 1;
    if (xml->rowId < 0 || xml->rowId >= numGroups) {
      XML_SkipSection(xml);
      continue;
    }
    const int g = type->groupEntries[xml->rowId];
    const DescriptorEntry& group = type->entries[g];
    u32 base = 0;
    if (group.selector != nullptr) {
      char value[XML_VALUE_SIZE];
      XML_Tag1z(xml, group.selector, value, true);
      int k = 0;
      while (k < group.count && (group.names[k] == nullptr || std::strcmp(group.names[k], value) != 0)) ++k;
      if (k == group.count) {
        // Such a row was once read over the record's first fields; it is ignored.
        OSReport("DescMgr: record \"%s\" (%s), line %d: %s \"%s\" names no element of %s; row ignored\n", name,
                 type->name, xml->line, group.selector, value, group.keyword);
        continue;
      }
      base = group.offset + static_cast<u32>(k) * group.size;
    } else if (group.size != 0) {
      const s32 n = host::ReadBig<s32>(data + group.countOffset);
      if (n < 0 || n >= group.count) {
        OSReport("DescMgr: record \"%s\" (%s), line %d: group %s already holds %d elements; row ignored\n", name,
                 type->name, xml->line, group.keyword, group.count);
        continue;
      }
      StoreBig<s32>(data + group.countOffset, n + 1);
      base = group.offset + static_cast<u32>(n) * group.size;
    }
    const int end = GroupEnd(type->entries, type->numEntries, g);
    const FieldLabel label{fileName != nullptr ? fileName : "(descriptor data)", name, type->name, group.keyword};
    for (int f = g + 1; f < end; ++f) ReadField(xml, data, base, type->entries[f], label);
  }
  return 0;
}
