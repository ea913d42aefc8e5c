// Skinning on the processor. A Skin4Rom (dataset type 22, big-endian, used in
// place) holds a base matrix and vertex records; a Skin4 pairs it with the
// inverse bind matrices of the skeleton it was made for. Each frame
// Skin4_Xform combines base, bind and current bone matrix once per bone, then
// takes every vertex through one bone or a weighted pair of bones, writing
// positions (and normals) into the caller's buffers.
//
// Vertex records by mode. A bone reference is the byte offset of the bone's
// matrix in a table of 64-byte matrices (index * 64), stored divided by 16
// (index * 4) in modes 5 and 6:
//   3: two vertices of two bones each: {s16 bone A, s16 bone B, position} x 2,
//      then weights A1, B1, A2, B2 (48 bytes)
//   4: mode 3, then normal 1, 4 bytes, normal 2, 4 bytes (80 bytes)
//   5: one vertex of one bone: position, u8 bone, 3 bytes (16 bytes)
//   6: mode 5, then normal, 4 bytes (32 bytes)
// Any other mode transforms nothing. Weights are used as stored.
//
// A skin from outside is checked twice: Skin4Rom_Check at fix-up (the records
// lie inside the file) and Skin4_New (every bone reference names one of the
// skeleton's bones, and the vertices fit the caller's buffers).
#pragma once

#include <cstddef>

#include "character/bevec.h"
#include "core/snipmath.h"
#include "host/arena.h"
#include "host/bigendian.h"
#include "host/types.h"

struct GXVec3;

enum Skin4Mode_t : u8 {
  SKIN4_MODE_PAIRS = 3,
  SKIN4_MODE_PAIRS_NORMALS = 4,
  SKIN4_MODE_SINGLES = 5,
  SKIN4_MODE_SINGLES_NORMALS = 6,
};

// The most bones a skin can name: the console's 16 KB scratch table of 64-byte
// matrices.
constexpr u32 SKIN4_MAX_BONES = 256;

struct Skin4Rom {
  be_f32 baseMtx[16];  // applied to every vertex before its bones, row by row
  be_ref<u8> verts;    // the vertex records; set on load to the record + 96
  u8 mode;             // Skin4Mode_t
  u8 unused69[3];
  be_u32 count;        // vertex records
  u8 unused76[20];
};
static_assert(sizeof(Skin4Rom) == 96 && offsetof(Skin4Rom, verts) == 64 && offsetof(Skin4Rom, mode) == 68 &&
              offsetof(Skin4Rom, count) == 72);

struct Skin4PairVertex {
  be_s16 boneA;  // index * 64
  be_s16 boneB;
  BeV_t pos;
};
struct Skin4PairRecord {  // mode 3
  Skin4PairVertex v[2];
  be_f32 weightA1, weightB1, weightA2, weightB2;
};
struct Skin4PairNormalsRecord {  // mode 4
  Skin4PairRecord pair;
  BeV_t normal1;
  u8 unused60[4];
  BeV_t normal2;
  u8 unused76[4];
};
struct Skin4SingleRecord {  // mode 5
  BeV_t pos;
  u8 bone;  // index * 4
  u8 unused13[3];
};
struct Skin4SingleNormalRecord {  // mode 6
  Skin4SingleRecord single;
  BeV_t normal;
  u8 unused28[4];
};
static_assert(sizeof(Skin4PairRecord) == 48 && sizeof(Skin4PairNormalsRecord) == 80);
static_assert(sizeof(Skin4SingleRecord) == 16 && sizeof(Skin4SingleNormalRecord) == 32);

struct Skin4 {
  host::ArenaRef<const Skin4Rom> rom;
  u32 numBones;   // inverse bind matrices, after the record
  u32 usedBones;  // one more than the highest bone the vertices name
  // numBones Mtx_t from the next 16-byte boundary.
};

// Loading.

// Points the vertex records at the skin's own data area.
void Skin4Rom_FixPtrs(Skin4Rom* skin);
// True when the header and, for modes 3 to 6, the vertex records lie within
// bytesAvailable.
bool Skin4Rom_Check(const Skin4Rom* skin, u64 bytesAvailable, const char** why = nullptr);
// Leaves a refused skin without vertex records.
void Skin4Rom_MakeEmpty(Skin4Rom* skin);
// Bytes of one vertex record of a mode (0 for a mode that transforms nothing)
// and vertices it holds.
u32 Skin4Rom_RecordSize(u32 mode);
u32 Skin4Rom_RecordVertices(u32 mode);
// Vertices the skin writes.
u32 Skin4Rom_NumVertices(const Skin4Rom* skin);

// A skin of a checked record with a copy of the numBones inverse bind matrices
// (BoneArray_MakeInvMtx), from the current heap. Null, with a message, when a
// vertex names a bone outside them (or past SKIN4_MAX_BONES), when the skin
// writes more than numVertices vertices, or when memory is short.
Skin4* Skin4_New(const Skin4Rom* rom, const Mtx_t* bindMtx, u32 numBones, u32 numVertices);
void Skin4_Delete(Skin4* skin);

// Skins the vertices with the current bone matrices (numBones of them) into
// outPos and, in modes 4 and 6, the normals into outNrm (when given), one
// vector per vertex in record order. When numBones does not cover every bone
// the vertices name, nothing is written.
void Skin4_Xform(const Skin4* skin, unsigned numBones, const Mtx_t* boneMtx, V_t* outPos, V_t* outNrm);
// The same into big-endian vertex arrays, as the graphics layer reads them.
void Skin4_Xform(const Skin4* skin, unsigned numBones, const Mtx_t* boneMtx, GXVec3* outPos, GXVec3* outNrm);
