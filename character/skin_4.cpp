/*
 * Checks packed vertex records and moves their vertices with the bones of a skeleton.
 * Skin4Rom_Check must accept a record before anything walks its vertices; Skin4_New then scans the
 * bone references once and stores how many bones they need. Skin4_Xform relies on that scan: it
 * compares only the bone count, builds one matrix per needed bone and indexes the table without
 * further tests. Positions and normals go through the same templates for both output types.
 */
#include "character/skin_4.h"

#include <cstring>

#include "character/recordcheck.h"
#include "core/snipheap.h"
#include "host/gx/gx.h"
#include "host/os.h"

namespace {

// The block is allocated on a 16-byte boundary, so an offset of 16 keeps the matrices aligned as
// well.
constexpr u32 kBindOffset = 16;  // the inverse bind matrices after the Skin4, 16-byte aligned
static_assert(sizeof(Skin4) <= kBindOffset);

// Skin4_New writes through this address and Xform reads through it, so the layout of the block is
// settled here alone.
const Mtx_t* BindMatrices(const Skin4* skin) {
  return reinterpret_cast<const Mtx_t*>(reinterpret_cast<const u8*>(skin) + kBindOffset);
}

template <class Record>
const Record* Records(const Skin4Rom* rom) {
  // The records follow the header; verts points there once fixed up.
  return reinterpret_cast<const Record*>(rom + 1);
}

// A bone's combined matrix: the rows of its 3-by-4 part, padded to four
// floats so that a point is three multiply-adds of whole rows.
struct BoneXform {
  f32 row[4][4];
};

// Drops the fourth column of the matrix. Row 3 holds the translation, because points are
// multiplied as row vectors.
BoneXform Rows(const Mtx_t& m) {
  BoneXform x;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) x.row[r][c] = m.m[r][c];
    x.row[r][3] = 0.0f;
  }
  return x;
}

// Row 3 is added unscaled. With unit axes and a row 3 of (5, 0, 0), the point (1, 2, 3) becomes
// (6, 2, 3).
V_t Point(const BoneXform& m, const V_t& p) {
  f32 v[4];
  for (int c = 0; c < 4; ++c) v[c] = p.x * m.row[0][c] + p.y * m.row[1][c] + p.z * m.row[2][c] + m.row[3][c];
  return V_t{v[0], v[1], v[2]};
}

// Leaves out row 3, since a translation must not change a direction.
V_t Direction(const BoneXform& m, const V_t& n) {
  f32 v[4];
  for (int c = 0; c < 4; ++c) v[c] = n.x * m.row[0][c] + n.y * m.row[1][c] + n.z * m.row[2][c];
  return V_t{v[0], v[1], v[2]};
}

V_t Weighted(f32 wa, const V_t& a, f32 wb, const V_t& b) {
  return V_t{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
}

V_t Normalised(V_t v) {
  V_Norm(&v);
  return v;
}

// The bone index of a reference, or -1 when it is not the start of a matrix.
int PairBone(s16 reference) { return reference >= 0 && reference % 64 == 0 ? reference / 64 : -1; }
// Reference 20 is bone 5, while 22 gives -1. One byte reaches no further than bone 63.
int SingleBone(u8 reference) { return reference % 4 == 0 ? reference / 4 : -1; }

// One more than the highest bone the records name, or -1 when a reference
// does not start a matrix.
int UsedBones(const Skin4Rom* rom) {
  // Stays 0 without records or in a mode that has none, so such a skin needs no bones.
  int used = 0;
  auto note = [&used](int bone) {
    // Once used is -1 it stays so; a good reference later cannot hide a bad one.
    if (bone < 0 || used < 0) {
      used = -1;
    } else if (bone + 1 > used) {
      // Bones 0, 5 and 2 in turn give 1, 6 and 6.
      used = bone + 1;
    }
  };
  const u32 count = rom->count;
  switch (rom->mode) {
    case SKIN4_MODE_PAIRS:
    case SKIN4_MODE_PAIRS_NORMALS: {
      // The records with normals begin with the plain record, so one loop serves both modes and
      // only the stride differs.
      const u32 stride = Skin4Rom_RecordSize(rom->mode);
      const u8* bytes = reinterpret_cast<const u8*>(rom + 1);
      for (u32 i = 0; i < count; ++i) {
        const auto* record = reinterpret_cast<const Skin4PairRecord*>(bytes + u64{i} * stride);
        for (const Skin4PairVertex& v : record->v) {
          note(PairBone(v.boneA));
          note(PairBone(v.boneB));
        }
      }
      break;
    }
    case SKIN4_MODE_SINGLES:
    case SKIN4_MODE_SINGLES_NORMALS: {
      const u32 stride = Skin4Rom_RecordSize(rom->mode);
      const u8* bytes = reinterpret_cast<const u8*>(rom + 1);
      for (u32 i = 0; i < count; ++i) note(SingleBone(reinterpret_cast<const Skin4SingleRecord*>(bytes + u64{i} * stride)->bone));
      break;
    }
    default:
      break;
  }
  return used;
}

// wA (p . A) + wB (p . B), four lanes at a time.
V_t BlendPoint(const BoneXform& a, const BoneXform& b, f32 wA, f32 wB, const V_t& p) {
  f32 v[4];
  for (int c = 0; c < 4; ++c) {
    const f32 pa = p.x * a.row[0][c] + p.y * a.row[1][c] + p.z * a.row[2][c] + a.row[3][c];
    const f32 pb = p.x * b.row[0][c] + p.y * b.row[1][c] + p.z * b.row[2][c] + b.row[3][c];
    // Each bone moves the whole point, translation included, before the results are mixed. With
    // weights 0.75 and 0.25, 4 and 8 give 5.
    v[c] = wA * pa + wB * pb;
  }
  return V_t{v[0], v[1], v[2]};
}

// Outputs: the engine's vectors, or the big-endian vertex arrays the graphics
// layer reads.
void Store(V_t* out, const V_t& v) { *out = v; }
void Store(GXVec3* out, const V_t& v) {
  out->x = v.x;
  out->y = v.y;
  out->z = v.z;
}

// Each record writes two vertices, one after the other. Without kNormals outNrm is not touched and
// may be null.
template <bool kNormals, class Out>
void SkinPairs(const Skin4Rom* rom, const BoneXform* m, Out* outPos, Out* outNrm) {
  const u32 stride = Skin4Rom_RecordSize(rom->mode);
  const u8* bytes = reinterpret_cast<const u8*>(rom + 1);
  const u32 count = rom->count;
  for (u32 i = 0; i < count; ++i) {
    const auto* record = reinterpret_cast<const Skin4PairRecord*>(bytes + u64{i} * stride);
    // Regrouped by vertex, so that weights[k] belongs to record->v[k].
    const f32 weights[2][2] = {{record->weightA1, record->weightB1}, {record->weightA2, record->weightB2}};
    for (int k = 0; k < 2; ++k) {
      const Skin4PairVertex& v = record->v[k];
      // Checked by Skin4_New: non-negative multiples of 64.
      const BoneXform& a = m[static_cast<u16>(v.boneA.get()) >> 6];
      const BoneXform& b = m[static_cast<u16>(v.boneB.get()) >> 6];
      Store(outPos++, BlendPoint(a, b, weights[k][0], weights[k][1], v.pos.get()));
      if constexpr (kNormals) {
        // This cast holds because Xform picks kNormals only in the mode whose records carry
        // normals.
        const auto* withNormals = reinterpret_cast<const Skin4PairNormalsRecord*>(record);
        const V_t n = (k == 0 ? withNormals->normal1 : withNormals->normal2).get();
        // Normalised after mixing, because the weighted sum of two different unit directions is in
        // general no longer of unit length.
        Store(outNrm++, Normalised(Weighted(weights[k][0], Direction(a, n), weights[k][1], Direction(b, n))));
      }
    }
  }
}

template <class Out>
void SkinSingles(const Skin4Rom* rom, const BoneXform* m, Out* outPos, Out* outNrm) {
  // The mode has to be tested as well as the pointer: a plain record has no normal, and reading
  // one would run into the next record.
  const bool normals = rom->mode == SKIN4_MODE_SINGLES_NORMALS && outNrm != nullptr;
  const u32 stride = Skin4Rom_RecordSize(rom->mode);
  const u8* bytes = reinterpret_cast<const u8*>(rom + 1);
  const u32 count = rom->count;
  for (u32 i = 0; i < count; ++i) {
    const auto* record = reinterpret_cast<const Skin4SingleRecord*>(bytes + u64{i} * stride);
    // The shift divides by 4, so reference 20 picks entry 5.
    const BoneXform& bone = m[record->bone >> 2];
    Store(outPos++, Point(bone, record->pos.get()));
    if (normals) {
      Store(outNrm++, Normalised(Direction(bone, reinterpret_cast<const Skin4SingleNormalRecord*>(record)->normal.get())));
    }
  }
}

template <class Out>
void Xform(const Skin4* skin, unsigned numBones, const Mtx_t* boneMtx, Out* outPos, Out* outNrm) {
  // The loop below reads usedBones matrices from boneMtx, so a shorter array is turned away before
  // any output.
  if (numBones < skin->usedBones) return;
  const Skin4Rom* rom = skin->rom.get();
  Mtx_t base;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) base.m[r][c] = rom->baseMtx[4 * r + c];
  }
  // The console keeps these in its scratch pad; here they are a stack table.
  BoneXform table[SKIN4_MAX_BONES];
  const Mtx_t* bind = BindMatrices(skin);
  // Bones above the highest one named are skipped. The table cannot overflow, as Skin4_New refuses
  // skins that need more than SKIN4_MAX_BONES.
  for (u32 b = 0; b < skin->usedBones; ++b) {
    Mtx_t m;
    // Base first, then inverse bind, then the current bone: the vertex is taken into the bone's
    // own space before the bone moves it.
    PSMTX44Concat(base.m, bind[b].m, m.m);
    // The result overwrites its own first operand, so PSMTX44Concat has to accept that.
    PSMTX44Concat(m.m, boneMtx[b].m, m.m);
    table[b] = Rows(m);
  }
  switch (rom->mode) {
    case SKIN4_MODE_PAIRS:
    case SKIN4_MODE_PAIRS_NORMALS:
      if (rom->mode == SKIN4_MODE_PAIRS_NORMALS && outNrm != nullptr) {
        SkinPairs<true, Out>(rom, table, outPos, outNrm);
      } else {
        SkinPairs<false, Out>(rom, table, outPos, nullptr);
      }
      break;
    case SKIN4_MODE_SINGLES:
    case SKIN4_MODE_SINGLES_NORMALS:
      SkinSingles(rom, table, outPos, outNrm);
      break;
    default:
      break;
  }
}

}  // namespace

// Loading.

void Skin4Rom_FixPtrs(Skin4Rom* skin) { skin->verts.set(reinterpret_cast<u8*>(skin + 1)); }

bool Skin4Rom_Check(const Skin4Rom* skin, u64 bytesAvailable, const char** why) {
  if (!Record_IsAligned(skin)) return Record_Refuse(why, "it is not on a 4-byte boundary");
  // The header must fit before count and mode may be read from it.
  if (bytesAvailable < sizeof(Skin4Rom)) return Record_Refuse(why, "its header does not fit");
  // Worked out in 64 bits, so a huge count cannot wrap round to a small size. Ten records of mode
  // 3 need 96 + 480 = 576 bytes; in an unknown mode the header is enough.
  if (sizeof(Skin4Rom) + u64{skin->count} * Skin4Rom_RecordSize(skin->mode) > bytesAvailable) {
    return Record_Refuse(why, "its vertex records run past the end of the record");
  }
  return true;
}

// With a count of 0 the record loops do not run and the skin needs no bones and writes no
// vertices.
void Skin4Rom_MakeEmpty(Skin4Rom* skin) { skin->count = 0; }

u32 Skin4Rom_RecordSize(u32 mode) {
  switch (mode) {
    case SKIN4_MODE_PAIRS: return sizeof(Skin4PairRecord);
    case SKIN4_MODE_PAIRS_NORMALS: return sizeof(Skin4PairNormalsRecord);
    case SKIN4_MODE_SINGLES: return sizeof(Skin4SingleRecord);
    case SKIN4_MODE_SINGLES_NORMALS: return sizeof(Skin4SingleNormalRecord);
    default: return 0;
  }
}

u32 Skin4Rom_RecordVertices(u32 mode) {
  if (mode == SKIN4_MODE_PAIRS || mode == SKIN4_MODE_PAIRS_NORMALS) return 2;
  if (mode == SKIN4_MODE_SINGLES || mode == SKIN4_MODE_SINGLES_NORMALS) return 1;
  return 0;
}

u32 Skin4Rom_NumVertices(const Skin4Rom* skin) {
  const u64 vertices = u64{skin->count} * Skin4Rom_RecordVertices(skin->mode);
  // Clamped rather than cut off: 0x80000000 pair records hold 0x100000000 vertices, which would
  // otherwise come out as 0 and pass the size test in Skin4_New.
  return vertices > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(vertices);
}

// Skins.

Skin4* Skin4_New(const Skin4Rom* rom, const Mtx_t* bindMtx, u32 numBones, u32 numVertices) {
  // The scan and the tests come before the allocation, so a refusal has nothing to free.
  const int used = UsedBones(rom);
  const char* fault = nullptr;
  // Tested before the casts below, which would turn -1 into a huge bone count and report the wrong
  // reason.
  if (used < 0) {
    fault = "a vertex's bone reference is not the start of a matrix";
  } else if (static_cast<u32>(used) > numBones || static_cast<u32>(used) > SKIN4_MAX_BONES) {
    fault = "a vertex names a bone the skeleton lacks";
  } else if (Skin4Rom_NumVertices(rom) > numVertices) {
    fault = "it has more vertices than the mesh";
  } else if (u64{numBones} * sizeof(Mtx_t) > 0xFFFFFFFFu - kBindOffset) {
    fault = "it has too many bind matrices";
  }
  if (fault != nullptr) {
    OSReport("Skin4_New: %s; the skin is refused\n", fault);
    return nullptr;
  }
  // Header and matrices share one block: 20 bones take 16 + 20 * 64 = 1296 bytes. The last test
  // above keeps this sum within 32 bits.
  auto* skin = static_cast<Skin4*>(_Mem_AllocAlign(kBindOffset + numBones * sizeof(Mtx_t), ALIGN_16));
  if (skin == nullptr) return nullptr;
  // The vertex records are referenced, not copied, so they must stay in place as long as the skin
  // is used.
  skin->rom.set(rom);
  skin->numBones = numBones;
  skin->usedBones = static_cast<u32>(used);
  // All numBones matrices are copied, even those past usedBones, so the caller's array is not
  // needed afterwards.
  std::memcpy(const_cast<Mtx_t*>(BindMatrices(skin)), bindMtx, numBones * sizeof(Mtx_t));
  return skin;
}

// The matrices lie in the same block and go with it; the vertex records are left alone.
void Skin4_Delete(Skin4* skin) { Mem_Free(skin); }

void Skin4_Xform(const Skin4* skin, unsigned numBones, const Mtx_t* boneMtx, V_t* outPos, V_t* outNrm) {
  Xform(skin, numBones, boneMtx, outPos, outNrm);
}

// Only the buffer type differs between the two overloads. It selects the matching Store, so the
// arithmetic is the same in both.
void Skin4_Xform(const Skin4* skin, unsigned numBones, const Mtx_t* boneMtx, GXVec3* outPos, GXVec3* outNrm) {
  Xform(skin, numBones, boneMtx, outPos, outNrm);
}
