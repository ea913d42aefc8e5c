// Datasets: the asset content of one loaded file, used in place.
//
// The image is a keyed array (core/vararray.h) whose first word is "vaps" and
// whose elements are the keyed-array images of one asset type each; an
// element's type index (0 to 23) says which type it holds. A Dataset wraps
// the image with one array per type, for lookups by name id. The image is
// checked whole before use, since fix-ups write into it in place: the top
// array and every type array must lie inside the buffer, each array's index
// must end before the next array starts, and every record must start,
// 4-byte aligned, among its own array's records; else the file is refused
// with a message naming it. An element with a type index of 24 or more is
// left out with a message; of two arrays of one type the later one is kept.
#pragma once

#include "core/node.h"
#include "core/vararray.h"
#include "host/types.h"

constexpr int DATASET_NUM_TYPES = 24;
constexpr u32 DATASET_MAGIC = 0x76617073;  // "vaps"

// Asset types of datasets.
enum : int {
  DATASET_TEXTURE = 0,
  DATASET_MESH3D = 3,
  DATASET_MESH3DDATA = 4,
  DATASET_CITYGRID = 5,
  DATASET_ICS = 6,
  DATASET_ANIMTRACK = 9,
  DATASET_BONES = 12,
  DATASET_SKELANIM = 13,
  DATASET_INSTANCE = 14,
  // A dataset whose only non-empty type sits beside a type-15 array is
  // dropped by the database once its callback has run.
  DATASET_DROP_MARK = 15,
  DATASET_LIMBS = 17,
  DATASET_SKIN4ROM = 22,
};

constexpr u32 DATASET_NAME_SIZE = 64;

struct Dataset {
  Node_t link;  // its place in the database's list
  VarArray* top;  // the whole image (owns it)
  VarArray* byType[DATASET_NUM_TYPES];
  u32 imageSize;                // bytes of the image
  u32 arrayEnd[DATASET_NUM_TYPES];  // where each type's array ends, from the image's start
  // Each type's record starts, from the image's start, ascending and distinct:
  // a record reaches at most to the next one.
  u32* recordStarts[DATASET_NUM_TYPES];
  u32 numRecordStarts[DATASET_NUM_TYPES];
  // One byte a record start: non-zero once a fix-up refused the record there.
  u8* refused[DATASET_NUM_TYPES];
  char name[DATASET_NAME_SIZE]; // the file's name, for messages
};

// An empty dataset (all fields null), from the current heap.
Dataset* Dataset_New();
// Lays the dataset over a "vaps" image of `size` bytes, which it then owns.
// Returns 0, with a message naming the file, when the image is refused (the
// image stays the caller's then); 1 when done.
int Dataset_NewROM(Dataset* dataset, void* image, u32 size, const char* name);
// Unlinks it when linked, deletes every type array, then the top array (which
// frees the image), then the record.
void Dataset_Delete(Dataset* dataset);

// The data of the first record with that key in that type that no fix-up
// refused, or null (also for a type the dataset lacks).
void* Dataset_Find(Dataset* dataset, int type, u32 key);
// Up to max records with that key into out, refused ones left out; how many.
int Dataset_FindAll(Dataset* dataset, int type, u32 key, int max, void** out);
// Marks a record of the type refused: its fix-up found it unusable (too short
// to hold what is read from it, or failing its checks), so no lookup hands it
// out again and nothing links to it. A record that is not among the type's
// records is ignored.
void Dataset_RefuseRecord(Dataset* dataset, int type, const void* record);
bool Dataset_IsRefused(const Dataset* dataset, int type, const void* record);
void* Dataset_GetICS(Dataset* dataset, u32 key);
void* Dataset_GetMesh3d(Dataset* dataset, u32 key);
// The type's array, or null.
VarArray* Dataset_Type(Dataset* dataset, int type);
// Bytes from p to the start of the next record of the type array whose
// records p lies among (or that array's end); 0 for p outside every array's
// records. So a fix-up never writes into another record or another array's
// index.
u32 Dataset_BytesAfter(const Dataset* dataset, const void* p);

// True when the first word of the image (of size bytes) is "vaps".
bool Data_isDataset(const void* image, u32 size);

// out = a + b + c, cut to outSize bytes (terminated).
void Dataset_GenName(char* out, u32 outSize, const char* a, const char* b, const char* c);
