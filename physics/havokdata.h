// Collision records: the prebuilt collision of a world object as streamed
// from disc (the collision-shape entries of the _i stream files). A 64-byte
// header, then its parts one after another, each a kind word and the part:
// a convex hull (vertices in transposed blocks of four, planes, a box) or a
// triangle soup (vertices, 16-bit triangles, tree code). Every number is
// big-endian. The reader (HavokPhysics::CreateShapeFromStream) and the disc
// writer share these structs.
//
// The tree code of a soup is the physics kit's own and is only carried
// along: the kit layer builds its tree from the triangles, so records written
// here carry none (size 0).
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

struct HavokDataHeader {
  be_u32 unused0;
  be_f32 centreOfMass[3];
  be_f32 inertia[9];  // 3 by 3, row by row
  be_u32 numParts;
  be_u32 unused56[2];
};
static_assert(sizeof(HavokDataHeader) == 64);
static_assert(offsetof(HavokDataHeader, centreOfMass) == 4 && offsetof(HavokDataHeader, inertia) == 16);
static_assert(offsetof(HavokDataHeader, numParts) == 52);

// A part begins with its kind word.
struct HavokDataMesh {
  be_u32 kind;
};
constexpr u32 HAVOKDATA_KIND_SOUP = 1;  // any other kind is a convex hull

struct HavokDataHullHeader {
  be_u32 numFourVerts;
  be_u32 numVerts;
  be_u32 numPlanes;
  be_f32 aabbMin[3];
  be_f32 unused24;
  be_f32 aabbMax[3];
  be_f32 unused40;
};
static_assert(sizeof(HavokDataHullHeader) == 44);
static_assert(offsetof(HavokDataHullHeader, aabbMin) == 12 && offsetof(HavokDataHullHeader, aabbMax) == 28);

struct HavokDataSoupHeader {
  be_u32 numVerts;
  be_u32 numTris;
  be_u32 moppSize;
  be_f32 moppInfo[4];  // the tree code's offset x, y, z and fourth component
};
static_assert(sizeof(HavokDataSoupHeader) == 28);

constexpr u32 kHavokDataFourVertBytes = 48;  // x of four, y of four, z of four
constexpr u32 kHavokDataPlaneBytes = 16;     // normal and distance
constexpr u32 kHavokDataVertBytes = 12;
constexpr u32 kHavokDataTriBytes = 6;

// Bytes of a part after its kind word (64-bit, so that counts read from a
// record cannot overflow).
constexpr u64 HavokDataHull_Size(u64 numFourVerts, u64 numPlanes) {
  return sizeof(HavokDataHullHeader) + kHavokDataFourVertBytes * numFourVerts + kHavokDataPlaneBytes * numPlanes;
}
// The triangles are padded to 4 bytes; the tree code to 16.
constexpr u64 HavokDataSoup_CodeOffset(u64 numVerts, u64 numTris) {
  return sizeof(HavokDataSoupHeader) + kHavokDataVertBytes * numVerts + kHavokDataTriBytes * numTris +
         ((numTris & 1) ? 2 : 0);
}
constexpr u64 HavokDataSoup_Size(u64 numVerts, u64 numTris, u64 moppSize) {
  return HavokDataSoup_CodeOffset(numVerts, numTris) + ((moppSize + 15) & ~u64{15});
}
static_assert(HavokDataSoup_CodeOffset(3, 5) == 28 + 36 + 30 + 2);
static_assert(HavokDataSoup_Size(0, 0, 33) - HavokDataSoup_CodeOffset(0, 0) == 48);

// Address arithmetic over a record. None of these checks anything: a record
// is read only after HavokData_Validate accepted it.
inline const HavokDataHeader* HavokData_GetHeader(const void* record) {
  return static_cast<const HavokDataHeader*>(record);
}
inline const HavokDataMesh* HavokData_GetFirstMesh(const HavokDataHeader* header) {
  return reinterpret_cast<const HavokDataMesh*>(reinterpret_cast<const u8*>(header) + sizeof(HavokDataHeader));
}
inline const HavokDataHullHeader* HavokData_GetHull(const HavokDataMesh* mesh) {
  return reinterpret_cast<const HavokDataHullHeader*>(mesh + 1);
}
inline const HavokDataSoupHeader* HavokData_GetSoup(const HavokDataMesh* mesh) {
  return reinterpret_cast<const HavokDataSoupHeader*>(mesh + 1);
}
inline const HavokDataMesh* HavokData_GetNextMesh(const HavokDataHullHeader* hull) {
  return reinterpret_cast<const HavokDataMesh*>(reinterpret_cast<const u8*>(hull) +
                                                HavokDataHull_Size(hull->numFourVerts, hull->numPlanes));
}
inline const HavokDataMesh* HavokData_GetNextMesh(const HavokDataSoupHeader* soup) {
  return reinterpret_cast<const HavokDataMesh*>(reinterpret_cast<const u8*>(soup) +
                                                HavokDataSoup_Size(soup->numVerts, soup->numTris, soup->moppSize));
}
inline const be_f32* HavokDataHull_GetFourVert(const HavokDataHullHeader* hull, u32 i) {
  return reinterpret_cast<const be_f32*>(reinterpret_cast<const u8*>(hull + 1) + kHavokDataFourVertBytes * i);
}
inline const be_f32* HavokDataHull_GetPlane(const HavokDataHullHeader* hull, u32 i) {
  return reinterpret_cast<const be_f32*>(reinterpret_cast<const u8*>(HavokDataHull_GetFourVert(hull, hull->numFourVerts)) +
                                         kHavokDataPlaneBytes * i);
}
inline const be_f32* HavokDataSoup_GetVert(const HavokDataSoupHeader* soup, u32 i) {
  return reinterpret_cast<const be_f32*>(reinterpret_cast<const u8*>(soup + 1) + kHavokDataVertBytes * i);
}
inline const be_u16* HavokDataSoup_GetTri(const HavokDataSoupHeader* soup, u32 i) {
  return reinterpret_cast<const be_u16*>(reinterpret_cast<const u8*>(HavokDataSoup_GetVert(soup, soup->numVerts)) +
                                         kHavokDataTriBytes * i);
}
inline const u8* HavokDataSoup_GetMOPPCode(const HavokDataSoupHeader* soup) {
  return reinterpret_cast<const u8*>(soup) + HavokDataSoup_CodeOffset(soup->numVerts, soup->numTris);
}

// Checks a record of size bytes before anything reads it: at least one part,
// every part inside the record, vertex counts within their blocks, every
// hull vertex inside its hull's box (give or take a hundredth of the box's
// longest side), every triangle's indices inside its vertices, finite
// numbers, a 4-byte aligned start. Returns null when the record is sound, else what is wrong.
const char* HavokData_Validate(const void* record, u32 size);
