// Texture objects: names, binding, images, parameters, deletion, frame-buffer
// copies; and how the texture stages set up the TEV for them.
#include <vector>

#include "core/crc32.h"
#include "tests/render/glfixture.h"

namespace {

TEST_F(GLLayerTest, GeneratedNamesAreNameIdsOfTheCounterText) {
  u32 names[2];
  glGenTextures(1, &names[0]);
  glGenTextures(1, &names[1]);
  // The hashed text holds the counter as digits, the lowest at index 3 and the next at index 7, so
  // a counter of 8 reads 00080000. These values rely on the fixture starting the counter at 8.
  EXPECT_EQ(names[0], Halvoran::Crc32("00080000").Value());
  EXPECT_EQ(names[1], Halvoran::Crc32("00090000").Value());
  // A digit is '0' plus its value, with no step to letters: in 0x1A the low digit ten becomes ':'
  // at index 3 and the 1 lands at index 7.
  __gl.textureNameCounter = 0x1A;
  glGenTextures(1, &names[0]);
  EXPECT_EQ(names[0], Halvoran::Crc32("000:0001").Value());
}

TEST_F(GLLayerTest, BindingAnUnknownNameCreatesADefaultObject) {
  glBindTexture(GL_TEXTURE_2D, 0x1234);
  const TextureObject_t* obj = _glTextureManager_Find(0x1234);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(__gl.boundTexture, obj);
  // The active stage must point to the same object as the binding, because draws take their
  // texture from the stage.
  EXPECT_EQ(__gl.stages[0].texture, obj);
  EXPECT_EQ(obj->name, 0x1234u);
  EXPECT_EQ(obj->format, GX_TF_I8);
  EXPECT_EQ(obj->width, 8);
  EXPECT_EQ(obj->height, 8);
  EXPECT_EQ(obj->wrapS, GX_REPEAT);
  EXPECT_EQ(obj->wrapT, GX_REPEAT);
  s32 v = 0;
  glGetIntegerv(GL_TEXTURE_WIDTH, &v);
  EXPECT_EQ(v, 8);
}

TEST_F(GLLayerTest, BindingWithoutMemoryBindsTheDefaultObject) {
  Mem_FailAllocation(1);
  glBindTexture(GL_TEXTURE_2D, 0x5678);
  // Allocation failure is switched off again before the checks, so it cannot leak into teardown or
  // later tests.
  Mem_FailAllocation(0);
  EXPECT_EQ(_glTextureManager_Find(0x5678), nullptr);
  EXPECT_EQ(__gl.boundTexture, _glTextureManager_GetTexObject_Default());
}

TEST_F(GLLayerTest, TexImageDescribesTheBoundObject) {
  alignas(32) static u8 pixels[64 * 32 + 1024];
  glBindTexture(GL_TEXTURE_2D, 77);
  // The type decides the stored format here: RGB5A3 wins over the RGBA8 passed as format.
  glTexImage2D(GL_TEXTURE_2D, 0, 0, 64, 32, 0, GX_TF_RGBA8, GL_TYPE_RGB5A3, pixels);
  const TextureObject_t* obj = __gl.boundTexture;
  EXPECT_EQ(obj->format, GX_TF_RGB5A3);
  EXPECT_EQ(obj->image, pixels);
  EXPECT_EQ(obj->mipmap, 0);
  // The level argument ends up in the mipmap field. A C8 image takes one byte per texel, so the
  // palette is expected right behind the indices, at 64 * 32 = 2048 bytes.
  glTexImage2D(GL_TEXTURE_2D, 1, 0, 64, 32, 0, GX_TF_C8, GL_TYPE_PALETTE, pixels);
  EXPECT_EQ(obj->format, GX_TF_C8);
  EXPECT_EQ(obj->palette, pixels + 2048);
  EXPECT_EQ(obj->mipmap, 1);
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, 0, 16, 16, 0, 128, pixels);
  EXPECT_EQ(obj->format, GX_TF_CMPR);
}

TEST_F(GLLayerTest, TexParametersChangeOnlyOnANewValue) {
  glBindTexture(GL_TEXTURE_2D, 77);
  TextureObject_t* obj = __gl.boundTexture;
  // Creating the object may leave it dirty, so the flag is cleared by hand before each step to
  // show which call sets it.
  obj->dirty = 0;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GX_LINEAR);
  EXPECT_EQ(obj->minFilter, GX_LINEAR);
  EXPECT_EQ(obj->dirty, 1);
  obj->dirty = 0;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GX_LINEAR);
  // An unknown parameter name must be ignored without marking the object for another upload.
  glTexParameteri(GL_TEXTURE_2D, 99, 3);
  EXPECT_EQ(obj->dirty, 0);
  // Sphere mapping changes the bound object as a side effect: both wraps go from the initial
  // repeat to clamp.
  glTexGeni(0, 0, GL_SPHERE_MAP);
  EXPECT_EQ(obj->wrapS, GX_CLAMP);
  EXPECT_EQ(obj->wrapT, GX_CLAMP);
  EXPECT_EQ(obj->dirty, 1);
}

TEST_F(GLLayerTest, DeletingTheBoundTextureLeavesTheDefaultOnItsStage) {
  glBindTexture(GL_TEXTURE_2D, 77);
  // Zero and the never-bound 555 surround the real name, so the loop has to pass over both and
  // must not delete the default object.
  const u32 names[3] = {0, 77, 555};
  glDeleteTextures(3, names);
  EXPECT_EQ(_glTextureManager_Find(77), nullptr);
  EXPECT_NE(_glTextureManager_GetTexObject_Default(), nullptr);
  EXPECT_EQ(__gl.stages[0].texture, _glTextureManager_GetTexObject_Default());
  EXPECT_EQ(__gl.boundTexture, _glTextureManager_GetTexObject_Default());
}

TEST_F(GLLayerTest, CopyTexImageCopiesAGLOrientedRectangle) {
  alignas(32) static u8 image[160 * 128 * 4];
  glBindTexture(GL_TEXTURE_2D, 77);
  glTexImage2D(GL_TEXTURE_2D, 0, 0, 160, 128, 0, GX_TF_RGBA8, 0, image);
  rec.Clear();
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GX_TF_RGBA8, 0, 0, 160, 128, 1);
  // GL counts rows from the bottom and GX from the top, so the source top is 480 - 0 - 128 = 352.
  EXPECT_EQ(rec.Last("GXSetTexCopySrc"), "GXSetTexCopySrc(0, 352, 160, 128)");
  EXPECT_EQ(rec.Last("GXSetTexCopyDst"), "GXSetTexCopyDst(160, 128, 6, 0)");
  EXPECT_EQ(rec.Count("GXCopyTex"), 1);
  // Only the tail of the call is compared, since the text before it holds the address of the
  // image.
  EXPECT_EQ(rec.Last("GXCopyTex").substr(rec.Last("GXCopyTex").size() - 3), " 1)");  // with clear
  EXPECT_EQ(rec.Count("GXLoadTexObj"), 1);  // sent at once

  // A rectangle partly outside is clipped in size with its origin.
  rec.Clear();
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GX_TF_RGBA8, -10, -20, 100, 100, 0);
  // The part below zero is cut from the size: 100 - 10 = 90 wide and 100 - 20 = 80 high, with the
  // top at 480 - 80 = 400. The texture takes the clipped size too.
  EXPECT_EQ(rec.Last("GXSetTexCopySrc"), "GXSetTexCopySrc(0, 400, 90, 80)");
  EXPECT_EQ(__gl.boundTexture->width, 90);
  EXPECT_EQ(__gl.boundTexture->height, 80);
  rec.Clear();
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GX_TF_RGBA8, 600, 0, 100, 100, 0);
  // At the right edge only the width shrinks, to 640 - 600 = 40.
  EXPECT_EQ(rec.Last("GXSetTexCopySrc"), "GXSetTexCopySrc(600, 380, 40, 100)");
  rec.Clear();
  // Rectangles wholly to the left or right of the frame must issue no copy at all.
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GX_TF_RGBA8, -200, 0, 100, 100, 0);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GX_TF_RGBA8, 700, 0, 100, 100, 0);
  EXPECT_EQ(rec.Count("GXCopyTex"), 0);
}

// The TEV stages a texture stage adds to a draw, with texturing on.
u32 TevStagesFor(u32 format, u32 mode, bool currentColor) {
  // Room for 256 one-byte indices and 1024 bytes of palette data, which also covers 16 x 16 RGBA8
  // texels.
  alignas(32) static u8 pixels[16 * 16 + 1024];
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 99);
  glTexImage2D(GL_TEXTURE_2D, 0, 0, 16, 16, 0, format, GL_TYPE_PALETTE, pixels);
  glTexEnvi(0, 0, mode);
  static f32 position[3] = {};
  glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, position);
  // An array draw with no colour array takes the current colour, while glBegin/glEnd supplies a
  // colour with each vertex.
  if (currentColor) {
    glDrawArrays(GX_POINTS, 0, 1);
  } else {
    glBegin(GX_POINTS);
    glVertex3f(0, 0, 0);
    glEnd();
  }
  // The count is read after the draw, because it is the draw that sets up the TEV.
  return __gl.numTevStages;
}

TEST_F(GLLayerTest, TevStageCountsOfTheTextureLooks) {
  EXPECT_EQ(TevStagesFor(GX_TF_RGBA8, GL_TEV_REPLACE, false), 1u);
  EXPECT_EQ(rec.Last("GXSetTevColorIn"), "GXSetTevColorIn(0, 15, 15, 15, 8)");
  EXPECT_EQ(TevStagesFor(GX_TF_C8, GL_TEV_MODULATE, true), 2u);
  // With vertex colours the palettised modulate needs a third stage; with the current colour two
  // are enough.
  EXPECT_EQ(TevStagesFor(GX_TF_C8, GL_TEV_MODULATE, false), 3u);
  EXPECT_EQ(TevStagesFor(GX_TF_C8, GL_TEV_DECAL, false), 0u);
  EXPECT_EQ(rec.Last("GXLoadTlut").substr(rec.Last("GXLoadTlut").size() - 3), " 1)");  // second half on map 1
}

TEST_F(GLLayerTest, LeavingTheMovieModeResendsTheCachedState) {
  glTexEnvi(0, 0, GL_TEV_YUV);
  EXPECT_EQ(rec.Count("GXSetBlendMode"), 0);
  glTexEnvi(0, 0, GL_TEV_MODULATE);
  // Nothing here changes the blend mode, so this one call can only come from leaving the movie
  // mode.
  EXPECT_EQ(rec.Count("GXSetBlendMode"), 1);
}

}  // namespace
