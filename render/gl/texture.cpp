// Texture images: describing the bound object's image, sending objects to
// GX, and copying the frame buffer into a texture.
#include "host/gx/gx.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"
#include "render/gl/texobj.h"

namespace {

void UseOnActiveStage(TextureObject_t* obj) {
  TextureStage_t& stage = __gl.stages[__gl.activeStage];
  stage.texture = obj;
  stage.flags |= GL_STAGE_CHANGED;
}

// Further levels beyond level 0: a 1024-texel image halves ten times.
constexpr u32 kMaxMipLevels = 10;

// The minification filter a mipmapped image is drawn with: the level filter
// the texture asked for, blended linearly between the two nearest levels.
u32 MipFilter(u32 filter) { return filter == GX_NEAR ? GX_NEAR_MIP_LIN : filter == GX_LINEAR ? GX_LIN_MIP_LIN : filter; }

// Sends obj's image description and filters to a GX object.
void InitLod(const TextureObject_t& obj, GXTexObj* gxObj) {
  const bool mipmapped = obj.mipLevels > 0;
  GXInitTexObjLOD(gxObj, mipmapped ? MipFilter(obj.minFilter) : obj.minFilter, obj.magFilter, 0.0f,
                  static_cast<f32>(obj.mipLevels), 0.0f, 0, 0, 0);
}

}  // namespace

void glTexImage2D(u32, s32 level, u32, u32 width, u32 height, s32, u32 format, u32 type, const void* pixels) {
  TextureObject_t* obj = __gl.boundTexture;
  if (obj == nullptr) return;
  obj->format = type == GL_TYPE_RGB5A3 ? GX_TF_RGB5A3 : format;
  obj->width = static_cast<u16>(width);
  obj->height = static_cast<u16>(height);
  obj->image = pixels;
  obj->mipmap = level != 0 ? 1 : 0;
  obj->mipLevels = 0;
  obj->dirty = 1;
  // A palettised image's palette follows its indices.
  if (format == GX_TF_C8 && type == GL_TYPE_PALETTE && pixels != nullptr)
    obj->palette = static_cast<const u8*>(pixels) + width * height;
  UseOnActiveStage(obj);
}

void _glTexture_SetPalette(const void* palette) {
  TextureObject_t* obj = __gl.boundTexture;
  if (obj == nullptr) return;
  obj->palette = palette;
  obj->dirty = 1;
}

void glCompressedTexImage2D(u32, s32 level, u32, u32 width, u32 height, s32, u32, const void* data) {
  TextureObject_t* obj = __gl.boundTexture;
  if (obj == nullptr) return;
  obj->format = GX_TF_CMPR;
  obj->width = static_cast<u16>(width);
  obj->height = static_cast<u16>(height);
  obj->image = data;
  obj->mipmap = level != 0 ? 1 : 0;
  obj->mipLevels = 0;
  obj->dirty = 1;
  UseOnActiveStage(obj);
}

void _glTexture_SetMipLevels(u32 further) {
  TextureObject_t* obj = __gl.boundTexture;
  if (obj == nullptr) return;
  obj->mipLevels = static_cast<u8>(further < kMaxMipLevels ? further : kMaxMipLevels);
  obj->dirty = 1;
}

void TextureObject_t::Flush() {
  if (format == GX_TF_C8) {
    FlushPalettized8Bit32Entry();
    return;
  }
  GXInitTexObj(&gxObj, image, width, height, format, wrapS, wrapT, mipmap || mipLevels > 0 ? 1 : 0);
  InitLod(*this, &gxObj);
  GXLoadTexObj(&gxObj, texMap);
  dirty = 0;
}

// The 32-bit palette is two 16-bit palettes: red and green in the first
// half, blue and alpha in the second. Each goes to its own palette slot and
// texture map over the same indices; the TEV puts the colour back together.
void TextureObject_t::FlushPalettized8Bit32Entry() {
  const auto* half = static_cast<const u8*>(palette);
  DCStoreRange(palette, 1024);
  GXInitTlutObj(&tlut, half, GX_TL_IA8, 256);
  GXInitTlutObj(&tlut2, half != nullptr ? half + 512 : nullptr, GX_TL_IA8, 256);
  GXLoadTlut(&tlut, texMap);
  GXLoadTlut(&tlut2, texMap + 1);
  const u8 mipmapped = mipLevels > 0 ? 1 : 0;
  GXInitTexObjCI(&gxObj, image, width, height, GX_TF_C8, wrapS, wrapT, mipmapped, texMap);
  InitLod(*this, &gxObj);
  GXLoadTexObj(&gxObj, texMap);
  GXInitTexObjCI(&gxObj2, image, width, height, GX_TF_C8, wrapS, wrapT, mipmapped, texMap + 1);
  InitLod(*this, &gxObj2);
  GXLoadTexObj(&gxObj2, texMap + 1);
  dirty = 0;
}

void glCopyTexImage2D(u32, s32, u32 internalFormat, s32 x, s32 y, u32 width, u32 height, s32 border) {
  TextureObject_t* obj = __gl.boundTexture;
  if (obj == nullptr) return;
  const s32 fbWidth = static_cast<s32>(wiigl_FbWidth());
  const s32 efbHeight = static_cast<s32>(wiigl_EfbHeight());
  s64 w = width, h = height;
  if (x + w < 0 || y + h < 0 || x > fbWidth || y > efbHeight) return;
  // Clip to the frame buffer: the origin moves inside and the size shrinks
  // with it, so nothing outside the frame buffer or the image is copied.
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (x + w > fbWidth) w = fbWidth - x;
  if (y + h > efbHeight) h = efbHeight - y;
  if (w <= 0 || h <= 0) return;

  obj->format = internalFormat;
  obj->width = static_cast<u16>(w);
  obj->height = static_cast<u16>(h);
  obj->dirty = 1;

  GXSetCopyFilter(0, nullptr, 0, nullptr);
  GXSetTexCopySrc(static_cast<u16>(x), static_cast<u16>(efbHeight - y - h), static_cast<u16>(w),
                  static_cast<u16>(h));
  GXSetTexCopyDst(static_cast<u16>(w), static_cast<u16>(h), internalFormat, 0);
  GXCopyTex(const_cast<void*>(obj->image), border != 0 ? 1 : 0);
  GXPixModeSync();
  const GXRenderModeObj* mode = wiiglGetRenderModePtr();
  if (mode != nullptr) GXSetCopyFilter(mode->aa, mode->sample_pattern, 1, mode->vfilter);

  TextureObject_t* active = __gl.stages[__gl.activeStage].texture;
  if (active != nullptr) {
    active->texMap = 2 * __gl.activeStage;
    active->Flush();
  }
}
