/*
 * Checks a collision record in one pass from front to back, before its data is used.
 * HavokData_Validate tests the header, then walks the parts and gives ValidateHull or ValidateSoup
 * the number of bytes left for each. These compare the sizes with that room before they touch
 * vertices, planes or triangles. The first failure ends the walk with a text saying what is wrong;
 * null means the record passed.
 */
#include "physics/havokdata.h"

#include <cmath>
#include <cstdint>

namespace {

// How far a hull vertex may stand outside the hull's box, as a fraction of
// the box's longest side: room for the rounding of whatever wrote the
// record, and no more. The physics kit takes the box as the hull's bounds,
// so a vertex far outside it collides where the box says nothing is.
constexpr float kHullBoxTolerance = 0.01f;

bool AllFinite(const be_f32* values, u32 count) {
  for (u32 i = 0; i < count; ++i)
    if (!std::isfinite(values[i].get())) return false;
  return true;
}

const char* ValidateHull(const HavokDataHullHeader* hull, u64 room) {
  if (room < sizeof(HavokDataHullHeader)) return "a hull header runs past the end";
  const u32 numFourVerts = hull->numFourVerts;
  const u32 numVerts = hull->numVerts;
  const u32 numPlanes = hull->numPlanes;
  // Must come before the loops below, which trust these counts for their addresses. Two blocks and
  // six planes need 44 + 96 + 96 = 236 bytes.
  if (HavokDataHull_Size(numFourVerts, numPlanes) > room) return "a hull's vertices or planes run past the end";
  if (numVerts == 0) return "a hull without vertices";
  // The last block may be partly filled: two blocks hold up to eight vertices.
  if (numVerts > u64{4} * numFourVerts) return "a hull with more vertices than its blocks hold";
  if (!AllFinite(hull->aabbMin, 3) || !AllFinite(hull->aabbMax, 3)) return "a hull box that is not finite";
  float longestSide = 0.0f;
  for (u32 k = 0; k < 3; ++k) longestSide = std::fmax(longestSide, hull->aabbMax[k].get() - hull->aabbMin[k].get());
  // Taken from the longest side, so a flat hull still has some tolerance: a box of 2 by 1 by 0
  // allows 0.02 on every axis.
  const float tolerance = kHullBoxTolerance * longestSide;
  for (u32 i = 0; i < numVerts; ++i) {
    const be_f32* block = HavokDataHull_GetFourVert(hull, i / 4);
    for (u32 k = 0; k < 3; ++k) {
      // A block holds four x, then four y, then four z. Vertex 6 is in block 1, with its y at
      // index 1 * 4 + 2 = 6.
      const float v = block[k * 4 + i % 4].get();
      // Tested before the box, because both comparisons below are false for a NaN and would let it
      // pass.
      if (!std::isfinite(v)) return "a hull vertex that is not finite";
      if (v < hull->aabbMin[k].get() - tolerance || v > hull->aabbMax[k].get() + tolerance)
        return "a hull vertex outside the hull's box";
    }
  }
  for (u32 i = 0; i < numPlanes; ++i)
    if (!AllFinite(HavokDataHull_GetPlane(hull, i), 4)) return "a hull plane that is not finite";
  return nullptr;
}

const char* ValidateSoup(const HavokDataSoupHeader* soup, u64 room) {
  if (room < sizeof(HavokDataSoupHeader)) return "a soup header runs past the end";
  const u32 numVerts = soup->numVerts;
  const u32 numTris = soup->numTris;
  if (HavokDataSoup_Size(numVerts, numTris, soup->moppSize) > room) return "a soup's data run past the end";
  if (numTris == 0) return "a soup without triangles";
  for (u32 i = 0; i < numVerts; ++i)
    if (!AllFinite(HavokDataSoup_GetVert(soup, i), 3)) return "a soup vertex that is not finite";
  for (u32 i = 0; i < numTris; ++i) {
    const be_u16* tri = HavokDataSoup_GetTri(soup, i);
    // This also rejects a soup without vertices, since its first index is already out of range.
    for (u32 k = 0; k < 3; ++k)
      if (tri[k].get() >= numVerts) return "a soup triangle indexes past the vertices";
  }
  return nullptr;
}

}  // namespace

const char* HavokData_Validate(const void* record, u32 size) {
  if (record == nullptr) return "no record";
  if (reinterpret_cast<std::uintptr_t>(record) % 4 != 0) return "the record is not on a 4-byte boundary";
  if (size < sizeof(HavokDataHeader)) return "the record is shorter than its header";
  const HavokDataHeader* header = HavokData_GetHeader(record);
  if (!AllFinite(header->centreOfMass, 3) || !AllFinite(header->inertia, 9))
    return "the centre of mass or the inertia is not finite";
  const u32 numParts = header->numParts;
  if (numParts == 0) return "the record has no parts";

  const u8* base = static_cast<const u8*>(record);
  u64 at = sizeof(HavokDataHeader);
  for (u32 part = 0; part < numParts; ++part) {
    // at never exceeds size, because each accepted part fits its room, so the subtraction cannot
    // wrap. A far too large part count ends here once the bytes run out.
    if (size - at < sizeof(HavokDataMesh)) return "a part begins past the end";
    const auto* mesh = reinterpret_cast<const HavokDataMesh*>(base + at);
    const u64 room = size - at - sizeof(HavokDataMesh);
    u64 partSize;
    if (mesh->kind == HAVOKDATA_KIND_SOUP) {
      const HavokDataSoupHeader* soup = HavokData_GetSoup(mesh);
      if (const char* why = ValidateSoup(soup, room)) return why;
      partSize = HavokDataSoup_Size(soup->numVerts, soup->numTris, soup->moppSize);
    } else {
      const HavokDataHullHeader* hull = HavokData_GetHull(mesh);
      if (const char* why = ValidateHull(hull, room)) return why;
      partSize = HavokDataHull_Size(hull->numFourVerts, hull->numPlanes);
    }
    // Part sizes are multiples of 4, so the alignment tested at the start holds for every part.
    at += sizeof(HavokDataMesh) + partSize;
  }
  return nullptr;
}
