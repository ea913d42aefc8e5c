// Limbs: rigid meshes attached to skeleton bones (dataset records of type 17,
// big-endian, used in place): a 16-byte header, then 80-byte limbs, each with
// its transform relative to its bone, its mesh and its bone index.
//
// In a dataset file a limb's mesh slot holds the name id of a mesh of the same
// dataset (0 for none), which Limbs_ResolveMeshes turns into a reference.
#pragma once

#include <cstddef>

#include "core/snipmath.h"
#include "host/bigendian.h"
#include "host/types.h"

struct Mesh3d;

struct Limb {
  be_f32 mtx[16];  // row by row, relative to the bone
  be_ref<Mesh3d> mesh;
  be_u32 bone;
  u8 unused72[8];
};

struct Limbs {
  u8 unused0[2];
  be_u16 numLimbs;
  u8 unused4[12];
  // numLimbs Limb records from byte 16.
};

static_assert(sizeof(Limb) == 80 && offsetof(Limb, mesh) == 64 && offsetof(Limb, bone) == 68);
static_assert(sizeof(Limbs) == 16 && offsetof(Limbs, numLimbs) == 2);

// Loading.

// True when the header and the limbs lie within bytesAvailable.
bool Limbs_Check(const Limbs* limbs, u64 bytesAvailable, const char** why = nullptr);
// True when every limb's bone is one of a skeleton's numBones bones.
bool Limbs_CheckBones(const Limbs* limbs, int numBones);
void Limbs_MakeEmpty(Limbs* limbs);
u64 Limbs_Size(const Limbs* limbs);
// Replaces each mesh name id by find(id, user) (0 stays null).
void Limbs_ResolveMeshes(Limbs* limbs, Mesh3d* (*find)(u32 nameId, void* user), void* user);

// Accessors (no checks).
int Limbs_NumLimbs(const Limbs* limbs);
Limb* Limbs_Limb(Limbs* limbs, int i);
const Limb* Limbs_Limb(const Limbs* limbs, int i);
void Limb_Mtx(const Limb* limb, Mtx_t* out);
