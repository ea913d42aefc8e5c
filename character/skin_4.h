// Four-weight skins as they lie in datasets (type 22 records): a 96-byte
// header, then the vertex records. The record belongs to the animation
// library; what is here is what loading needs of it.
//
// STANDIN for skinning on the processor.
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

struct Skin4Rom {
  be_f32 baseMtx[16];
  be_ref<u8> verts;  // the vertex records; set on load to the record + 96
  u8 mode;           // vertex record format
  u8 unused69[3];
  be_u32 count;      // vertex records
  u8 unused76[20];
};
static_assert(sizeof(Skin4Rom) == 96 && offsetof(Skin4Rom, verts) == 64 && offsetof(Skin4Rom, count) == 72);

// Points the vertex records at the skin's own data area.
void Skin4Rom_FixPtrs(Skin4Rom* skin);
