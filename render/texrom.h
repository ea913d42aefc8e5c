// Texture records as they lie in datasets and streamed texture entries, and
// their registration with the drawing layer.
//
// The record belongs to rendering; what is here is what loading needs of it:
// the header and the registration calls, which for now keep the set of
// registered texture names in place of the layer's texture objects.
//
// STANDIN for texture records and their texture objects.
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

constexpr u16 TEXROM_FLAG_RESIDENT = 0x400;  // never registered with the layer

struct TexRomFrame {
  be_f32 time;  // seconds the frame shows
  be_u32 id;    // name id of the frame's texture; 0: no such frame
};

// 128-byte header; the image follows.
struct TexRom {
  be_u32 format;
  be_u16 flags;
  be_u16 width;
  be_u16 height;
  be_u16 unused10;
  be_u32 mipBytes;  // between the end of level 0 and the palette
  u8 unused16[28];
  be_u32 name;      // the layer's texture name; 0 in a file: the registration's id
  be_u32 unused48;
  TexRomFrame frames[9];  // animation frames 1 to 9
  be_f32 baseTime;
};
static_assert(sizeof(TexRom) == 128);
static_assert(offsetof(TexRom, name) == 44 && offsetof(TexRom, frames) == 52 && offsetof(TexRom, baseTime) == 124);

// Registers the texture under name: the record's name is set when it has
// none; unless the record is resident the texture becomes known to the layer.
void GL_AddTexRom(TexRom* texture, u32 name);
// The reverse: unless resident, the name is removed from the layer.
void GL_RemoveTex(TexRom* texture, u32 name);
// True while a texture is registered under the name (as often as registered).
bool GL_IsTexRomRegistered(u32 name);
