// Texture objects: named GX textures in a hash table by 32-bit name. Game
// textures are named by the name id of their file, glGenTextures names by the
// name id of a counter text; names 0 to 7 belong to the layer.
#pragma once

#include "host/gx/gx.h"
#include "host/types.h"

struct HashTab;

struct TextureObject_t {
  u32 name;
  const void* image;    // texel data, 32-byte aligned
  const void* palette;  // 1024 bytes of a palettised image: two 512-byte halves
  u32 texMap;           // GX map, 2 x stage at each draw (the second palette half uses map + 1)
  GXTexObj gxObj;
  GXTexObj gxObj2;      // the second half of a palettised texture
  GXTlutObj tlut;
  GXTlutObj tlut2;
  u32 format;
  u16 width, height;
  u32 wrapS, wrapT;
  u32 magFilter;
  u32 minFilter;
  u8 mipmap;
  u8 dirty;
  u8 mipLevels;  // further mip levels following the image (0: level 0 alone)

  // Sends the object to GX on its map (every draw, dirty or not).
  void Flush();
  void FlushPalettized8Bit32Entry();
};

extern const TextureObject_t g_vDefaultTexObj_I8;
extern HashTab* g_pTexHashTable;

// The layer's reserved names.
constexpr u32 GL_TEXTURE_DEFAULT = 0;
constexpr u32 GL_TEXTURE_FRAME_COPY = 1;
constexpr u32 GL_TEXTURE_FRAME_HISTORY = 2;
constexpr u32 GL_TEXTURE_SHADOW_DEPTH = 3;
constexpr u32 GL_TEXTURE_SHADOW_RAMP = 4;
constexpr u32 GL_TEXTURE_GLOW = 5;
constexpr u32 GL_TEXTURE_EFFECT = 6;
constexpr u32 GL_TEXTURE_BLUR = 7;
constexpr u32 GL_TEXTURE_FIRST_FREE = 8;

void _glTextureManager_Init();
TextureObject_t* _glTextureManager_Find(u32 name);
TextureObject_t* _glTextureManager_GetTexObject_Default();
void _glTextureManager_ReplaceData(u32 name, TextureObject_t* obj);
// A new object named name, a copy of the default template, in the hash;
// null when WiiGL1 is full.
TextureObject_t* _glTextureObject_New(u32 name);
void TextureObject_Delete(u32 name);
