// A keyed, read-only array laid over a big-endian image inside loaded data
// (the building block of datasets). The image is used in place:
//
//   0   header (VarArrayHeader, 32 bytes)
//   32  a HashCompact image of 12-byte entries {key, aux, offset of the
//       element's data from the start of the data area}
//   ... padding up to a multiple of 1 << alignExp from the image start
//       data area
//
// A loader validates an image with VarArray_IsValidImage (or, for a stream
// file's index read without its data, VarArray_IsValidIndex) before building an
// array over it.
#pragma once

#include <cstddef>

#include "core/sniphash.h"
#include "host/bigendian.h"
#include "host/types.h"

struct VarArrayHeader {
  be_u32 magic;         // "vaps" in a dataset's top image; not read here
  be_u32 unused4;
  be_u32 numElements;
  be_u32 alignExp;      // the data area's alignment is 1 << alignExp
  be_u32 kept;          // copied into the array, not interpreted
  be_u32 type;          // type index
  be_u32 conversionId;
  be_u32 indexSize;     // bytes of the header and hash image (stream files); not read here
};

struct VarArrayEntry {
  be_u32 key;
  be_u32 aux;
  be_u32 offset;  // of the element's data from the start of the data area
};

static_assert(sizeof(VarArrayHeader) == 32 && sizeof(VarArrayEntry) == 12);
static_assert(offsetof(VarArrayHeader, numElements) == 8 && offsetof(VarArrayHeader, alignExp) == 12 &&
              offsetof(VarArrayHeader, kept) == 16 && offsetof(VarArrayHeader, type) == 20 &&
              offsetof(VarArrayHeader, conversionId) == 24 && offsetof(VarArrayHeader, indexSize) == 28);
static_assert(offsetof(VarArrayEntry, aux) == 4 && offsetof(VarArrayEntry, offset) == 8);

constexpr u32 VARARRAY_MAGIC = 0x76617073;  // "vaps"
constexpr u32 VARARRAY_MAX_ALIGN_EXP = 16;

constexpr int VARARRAY_FLAG_ROM = 1;     // over a read-only image
constexpr int VARARRAY_FLAG_OWNS = 2;    // frees the image when flushed
constexpr int VARARRAY_FLAG_HASHED = 4;  // entries in a HashCompact image

struct VarArray {
  int type;
  int flags;
  int count;
  int capacity;          // the element count again
  u32 kept;              // header word 16
  u32 conversionId;      // header word 24
  int alignExp;
  HashCompact* entries;  // inside the image
  u8* data;              // the data area, inside the image
  void* image;
};

// True when `size` bytes at image hold a usable header and entry table: 4-byte
// aligned, a valid HashCompact of 12-byte entries at 32, at least as many
// entries as the header's count, and a sane alignment exponent.
bool VarArray_IsValidIndex(const void* image, u32 size);
// VarArray_IsValidIndex, the bucket and entry tables lie in the index (before
// the data area), and the data area and every entry's data offset lie inside
// the buffer.
bool VarArray_IsValidImage(const void* image, u32 size);

// A record over the image, or null when there is no memory (the image then
// stays the caller's). With ownsImage the record frees the image when flushed.
VarArray* VarArray_NewROM(void* image, int ownsImage);
void VarArray_Delete(VarArray* array);
// Frees an owned image and clears the record's data, image, entries and count.
void VarArray_Flush(VarArray* array);

int VarArray_NumElements(const VarArray* array);
u32 VarArray_ConvertionID(const void* image);

// The data of element i (key and aux through the optional outputs), or null
// when i is outside 0 to count - 1.
void* VarArray_Element(VarArray* array, int i, u32* key, u32* aux);
// The data of an element with the key, looked up through the hash image, or null.
void* VarArray_Find(VarArray* array, u32 key, u32* aux);
// From *index on, in index order: the data of the next element with the key,
// with *index set past it; or null with *index = count.
void* VarArray_FindNext(VarArray* array, int* index, u32 key, u32* aux);
// The data of up to max elements with the key, in bucket order; returns how
// many. indices (may be null) receives their element indices.
int VarArray_FindAll(VarArray* array, u32 key, int max, void** out, u32* indices);
// Calls fn for each element in index order; stops after the first call that
// returns 0.
using VarArrayCallback = int (*)(void* data, u32 key, u32 aux, void* user);
void VarArray_Call(VarArray* array, VarArrayCallback fn, void* user);

// Writing images (disc builder, test fixtures).
struct VarArrayImageItem {
  u32 key;
  u32 aux;
  const void* data;
  u32 size;  // bytes of data
};

struct VarArrayImageLayout {
  u32 magic = 0;
  u32 type = 0;
  u32 conversionId = 0;
  u32 kept = 0;
  u32 alignExp = 2;  // each element's data starts at a multiple of 1 << alignExp
  u32 buckets = 1;
};

// The bytes the image of these items takes; 0 when over 32 bits or alignExp is
// above VARARRAY_MAX_ALIGN_EXP.
u32 VarArray_ImageSize(const VarArrayImageLayout& layout, const VarArrayImageItem* items, u32 count);
// Writes the image at out (outSize bytes, 4-byte aligned); padding is zero.
// Element indices follow bucket order, so with one bucket they keep the order
// of items. Returns the image size, or 0 when it does not fit.
u32 VarArray_WriteImage(void* out, u32 outSize, const VarArrayImageLayout& layout, const VarArrayImageItem* items,
                        u32 count);
