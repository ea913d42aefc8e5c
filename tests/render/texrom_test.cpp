// Texture records: mip level sizes, registration with the layer, the checks
// of records from the disc and the palette copy.
#include <cstring>
#include <vector>

#include "core/snipheap.h"
#include "render/core/texrom.h"
#include "render/texanimmgr.h"
#include "tests/render/glfixture.h"
#include "tools/discwriter/texromwriter.h"

namespace {

using discwriter::Image;
using discwriter::TexRomFormat;
using discwriter::TexRomSpec;

Image Picture(u32 width, u32 height) {
  Image image{width, height, std::vector<u8>(static_cast<size_t>(width) * height * 4)};
  for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<u8>(i * 7);
  return image;
}

// A record in an arena block, as a dataset or a stream entry holds it.
class TexRomTest : public GLLayerTest {
 protected:
  void TearDown() override {
    for (void* block : mBlocks) Mem_Free(block);
    TexAnimMgr::Destroy();
    GLLayerTest::TearDown();
  }
  TexRom* Record(const std::vector<u8>& bytes) {
    EXPECT_FALSE(bytes.empty());
    auto* block = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(bytes.size()), ALIGN_32));
    std::memcpy(block, bytes.data(), bytes.size());
    mBlocks.push_back(block);
    return reinterpret_cast<TexRom*>(block);
  }
  TexRom* Written(TexRomFormat format, u32 w = 16, u32 h = 16, u32 levels = 1) {
    TexRomSpec spec;
    spec.format = format;
    spec.mipLevels = levels;
    return Record(discwriter::TexRomBytes(Picture(w, h), spec));
  }
  std::vector<void*> mBlocks;
};

TEST(TexRomSizeTest, LevelsAreSizedWithTheFormatsMinimumButMeasuredWithout) {
  // The texels lie behind the header, as in a file: the level pointers stay inside the record.
  struct {
    TexRom header;
    u8 texels[1024 + 256 + 64 + 16];
  } record{};
  TexRom& t = record.header;
  t.width = 64;
  t.height = 32;
  t.format = TEXROM_FORMAT_COMPRESSED4;
  EXPECT_EQ(TexRom_MipMapWidth(&t, 3), 8u);
  EXPECT_EQ(TexRom_MipMapHeight(&t, 3), 4u);
  EXPECT_EQ(TexRom_MipMapSizeofLevel(&t, 3), 32u) << "8 x 8 at 4 bits";
  EXPECT_EQ(TexRom_MipMapSizeofLevel(&t, 0), 1024u);
  const u8* base = reinterpret_cast<const u8*>(&t);
  EXPECT_EQ(TexRom_MipMapImage(&t, 0), base + 128);
  EXPECT_EQ(TexRom_MipMapImage(&t, 2), base + 128 + 1024 + 256);
  t.format = TEXROM_FORMAT_RGBA8;
  EXPECT_EQ(TexRom_MipMapSizeofLevel(&t, 5), 64u) << "2 x 1 sized as 4 x 4 at 32 bits";
  t.format = TEXROM_FORMAT_I8;
  EXPECT_EQ(TexRom_MipMapSizeofLevel(&t, 6), 0u) << "no minimum: 1 x 0";
  EXPECT_EQ(TexRom_MipMapWidth(&t, 40), 0u);
}

TEST(TexRomSizeTest, FormatsMapToTheLayersFormatsByClassAndTexelType) {
  const struct {
    u32 code, pixelFormat, texelType, drawn;
  } cases[] = {
      {TEXROM_FORMAT_I8, GX_TF_I8, 1, GX_TF_I8},
      {TEXROM_FORMAT_IA8, GX_TF_IA8, 1, GX_TF_IA8},
      {TEXROM_FORMAT_C8, GX_TF_C8, 1, GX_TF_C8},
      {TEXROM_FORMAT_RGBA8, GX_TF_RGBA8, 1, GX_TF_RGBA8},
      {0x80000000, GX_TF_RGBA8, 1, GX_TF_RGBA8},
      {TEXROM_FORMAT_RGB565, GX_TF_RGB565, 10, GX_TF_RGB565},
      {TEXROM_FORMAT_RGB5A3, GX_TF_RGB565, GL_TYPE_RGB5A3, GX_TF_RGB5A3},
      {0x01045551, GX_TF_RGB565, 9, GX_TF_RGB565},
      {TEXROM_FORMAT_COMPRESSED4, GX_TF_RGB565, 1, GX_TF_CMPR},
      {TEXROM_FORMAT_COMPRESSED, GX_TF_RGBA8, 9, GX_TF_CMPR},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glPixelFormat(c.code), c.pixelFormat) << std::hex << c.code;
    EXPECT_EQ(TexRom_TexelType(c.code), c.texelType) << std::hex << c.code;
    EXPECT_EQ(TexRom_DrawnFormat(c.code), c.drawn) << std::hex << c.code;
  }
}

TEST_F(TexRomTest, RegistrationDescribesTheLayersTextureFromTheRecord) {
  const struct {
    TexRomFormat format;
    u32 gxFormat;
  } cases[] = {{TexRomFormat::I8, GX_TF_I8},         {TexRomFormat::IA8, GX_TF_IA8},
               {TexRomFormat::RGB565, GX_TF_RGB565}, {TexRomFormat::RGB5A3, GX_TF_RGB5A3},
               {TexRomFormat::RGBA8, GX_TF_RGBA8},   {TexRomFormat::Compressed, GX_TF_CMPR},
               {TexRomFormat::C8, GX_TF_C8}};
  u32 name = 0x100;
  for (const auto& c : cases) {
    TexRom* t = Written(c.format);
    GL_AddTexRom(t, ++name);
    const TextureObject_t* obj = _glTextureManager_Find(name);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->format, c.gxFormat) << name;
    EXPECT_EQ(obj->image, TexRom_MipMapImage(t, 0));
    EXPECT_EQ(obj->width, 16);
    EXPECT_EQ(t->name.get(), name) << "a record without a name takes the registration's";
  }
}

TEST_F(TexRomTest, FlagsGiveWrapModesAndFilters) {
  TexRomSpec spec;
  spec.repeatT = true;
  spec.linearMin = true;
  GL_AddTexRom(Record(discwriter::TexRomBytes(Picture(8, 8), spec)), 0x200);
  const TextureObject_t* obj = _glTextureManager_Find(0x200);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->wrapS, GX_CLAMP);
  EXPECT_EQ(obj->wrapT, GX_REPEAT);
  EXPECT_EQ(obj->minFilter, GX_LINEAR);
  EXPECT_EQ(obj->magFilter, GX_LINEAR);
}

TEST_F(TexRomTest, ANamedRecordKeepsItsNameAndTheLayerBindsTheRegistrationsName) {
  TexRomSpec spec;
  spec.name = 0x55;
  TexRom* t = Record(discwriter::TexRomBytes(Picture(8, 8), spec));
  GL_AddTexRom(t, 0x300);
  EXPECT_EQ(t->name.get(), 0x55u);
  EXPECT_NE(_glTextureManager_Find(0x300), nullptr);
  EXPECT_EQ(_glTextureManager_Find(0x55), nullptr);
}

TEST_F(TexRomTest, AResidentRecordIsNamedButNeitherBoundNorAnimatedNorDeleted) {
  TexRomSpec spec;
  spec.resident = true;
  spec.frames = {{0.5f, 0x77}};
  TexRom* t = Record(discwriter::TexRomBytes(Picture(8, 8), spec));
  glBindTexture(GL_TEXTURE_2D, 0x400);  // another texture of that name, bound elsewhere
  GL_AddTexRom(t, 0x400);
  EXPECT_EQ(t->name.get(), 0x400u);
  EXPECT_EQ(_glTextureManager_Find(0x400)->image, g_vDefaultTexObj_I8.image) << "not described by the record";
  EXPECT_EQ(TexAnimMgr::Find(0x400), nullptr);
  GL_RemoveTex(t, 0x400);
  EXPECT_NE(_glTextureManager_Find(0x400), nullptr);
}

TEST_F(TexRomTest, AnimatedRecordsGoToTheAnimatedTextureManagerUnderTheirName) {
  TexRomSpec spec;
  spec.frames = {{0.25f, 0x901}, {0.25f, 0x902}};
  TexRom* t = Record(discwriter::TexRomBytes(Picture(8, 8), spec));
  GL_AddTexRom(t, 0x900);
  EXPECT_EQ(TexAnimMgr::Find(0x900), t);
  GL_RemoveTex(t, 0x900);
  EXPECT_EQ(TexAnimMgr::Find(0x900), nullptr);
  EXPECT_EQ(_glTextureManager_Find(0x900), nullptr);

  // A record with a name of its own is filed under it, and must leave the
  // manager under it too, not under the registration's name: else the
  // manager keeps a record whose memory is gone.
  spec.name = 0x950;
  TexRom* named = Record(discwriter::TexRomBytes(Picture(8, 8), spec));
  GL_AddTexRom(named, 0x960);
  EXPECT_EQ(TexAnimMgr::Find(0x950), named);
  GL_RemoveTex(named, 0x960);
  EXPECT_EQ(TexAnimMgr::Find(0x950), nullptr);
}

// The layer takes a palette to follow the indices; a record's follows its mip
// levels. Registering a palettised record with levels must hand the layer
// the palette where it is, not the second level's texels.
TEST_F(TexRomTest, APalettisedRecordWithMipLevelsGivesTheLayerItsRealPalette) {
  TexRom* t = Written(TexRomFormat::C8, 16, 16, 3);
  ASSERT_GT(t->mipBytes.get(), 0u);
  GL_AddTexRom(t, 0x500);
  const TextureObject_t* obj = _glTextureManager_Find(0x500);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->palette, TexRom_Palette(t));
  EXPECT_EQ(static_cast<const u8*>(obj->palette), TexRom_MipMapImage(t, 0) + 256 + t->mipBytes);
}

// The layer draws the further levels that lie within the record where GX
// reads them; a level that is not whole tiles, or not all in the record, ends
// them.
TEST_F(TexRomTest, TheLayerIsToldOfTheMipLevelsItCanDraw) {
  const struct {
    const char* what;
    TexRomFormat format;
    u32 size, levels;
    u32 mipBytes;  // the record's claim; ~0u: as written
    u32 drawn;
  } cases[] = {
      {"four levels of RGBA8", TexRomFormat::RGBA8, 64, 4, ~0u, 3},
      {"compressed", TexRomFormat::Compressed, 64, 4, ~0u, 3},
      {"palettised", TexRomFormat::C8, 32, 3, ~0u, 2},
      {"I8 stops at 8 x 8 (its tiles are 8 wide)", TexRomFormat::I8, 16, 4, ~0u, 1},
      {"level 0 alone", TexRomFormat::RGBA8, 64, 1, ~0u, 0},
      {"a claim of one level's bytes", TexRomFormat::RGBA8, 64, 4, 32 * 32 * 4, 1},
      {"a claim short of the first level", TexRomFormat::RGBA8, 64, 4, 32 * 32 * 4 - 1, 0},
  };
  u32 name = 0x600;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TexRom* t = Written(c.format, c.size, c.size, c.levels);
    if (c.mipBytes != ~0u) t->mipBytes = c.mipBytes;
    EXPECT_EQ(TexRom_DrawnMipLevels(t), c.drawn);
    GL_AddTexRom(t, ++name);
    const TextureObject_t* obj = _glTextureManager_Find(name);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->mipLevels, c.drawn);
  }
  // A record whose level 0 is not whole tiles of its drawn format: GX would
  // not find level 1 where the record has it.
  TexRom odd{};
  odd.format = TEXROM_FORMAT_I8;
  odd.width = 12;
  odd.height = 8;
  odd.mipBytes = 1024;
  EXPECT_EQ(TexRom_DrawnMipLevels(&odd), 0u);
}

TEST_F(TexRomTest, ChecksRefuseRecordsWhoseImageLiesOutsideThem) {
  const std::vector<u8> rgba8 = discwriter::TexRomBytes(Picture(16, 16), {});
  TexRomSpec palettised;
  palettised.format = TexRomFormat::C8;
  palettised.mipLevels = 2;
  const std::vector<u8> c8 = discwriter::TexRomBytes(Picture(16, 16), palettised);
  const u32 rgba8Size = static_cast<u32>(rgba8.size()), c8Size = static_cast<u32>(c8.size());
  auto with = [](std::vector<u8> bytes, auto&& change) {
    change(*reinterpret_cast<TexRom*>(bytes.data()));
    return bytes;
  };
  const struct {
    const char* what;
    std::vector<u8> bytes;
    u32 size;
    bool usable;
  } cases[] = {
      {"a whole record", rgba8, rgba8Size, true},
      {"a byte short of level 0", rgba8, rgba8Size - 1, false},
      {"a short header", rgba8, 127, false},
      {"no width", with(rgba8, [](TexRom& t) { t.width = 0; }), rgba8Size, false},
      {"wider than 1024", with(rgba8, [](TexRom& t) { t.width = 2048; }), rgba8Size, false},
      {"a larger image than the record", with(rgba8, [](TexRom& t) { t.height = 32; }), rgba8Size, false},
      {"further levels past the end", with(rgba8, [](TexRom& t) { t.mipBytes = 1; }), rgba8Size, false},
      {"huge further levels", with(rgba8, [](TexRom& t) { t.mipBytes = 0xFFFFFFFF; }), rgba8Size, false},
      {"a resident header alone", with(rgba8, [](TexRom& t) { t.flags = TEXROM_FLAG_RESIDENT; }), 128, true},
      {"a palettised record", c8, c8Size, true},
      {"a palette cut short", c8, c8Size - 2, false},
      // GX reads whole 8 x 4 tiles: a 4 x 4 I8 image is sized 16 bytes but read as 32.
      {"a level smaller than a tile", with(rgba8, [](TexRom& t) { t.format = TEXROM_FORMAT_I8; t.width = t.height = 4; }),
       128 + 16, false},
      {"a whole tile", with(rgba8, [](TexRom& t) { t.format = TEXROM_FORMAT_I8; t.width = t.height = 4; }), 128 + 32,
       true},
  };
  for (const auto& c : cases) {
    const char* why = TexRom_Check(reinterpret_cast<const TexRom*>(c.bytes.data()), c.size);
    EXPECT_EQ(why == nullptr, c.usable) << c.what << ": " << (why ? why : "usable");
  }
}

TEST_F(TexRomTest, PaletteCopiesTakeARangeOfBothTablesHeldToTheirLength) {
  TexRom* dst = Written(TexRomFormat::C8, 8, 8);
  TexRom* src = Written(TexRomFormat::C8, 8, 8);
  u8* to = TexRom_Palette(dst);
  u8* from = TexRom_Palette(src);
  for (u32 i = 0; i < TEXROM_PALETTE_BYTES; ++i) {
    to[i] = 1;
    from[i] = 2;
  }
  TexRom_Palettized_CopyPalette(dst, src, 10, 3);
  const u32 second = TEXROM_PALETTE_ENTRIES * 2;
  EXPECT_EQ(to[19], 1);
  EXPECT_EQ(to[20], 2);
  EXPECT_EQ(to[25], 2);
  EXPECT_EQ(to[26], 1);
  EXPECT_EQ(to[second + 20], 2);
  EXPECT_EQ(to[second + 26], 1);

  // From the character palette descriptors: a range past the table's end
  // stops at it, and a negative start copies nothing.
  TexRom_Palettized_CopyPalette(dst, src, 250, 100);
  EXPECT_EQ(to[second - 1], 2);
  EXPECT_EQ(to[second], 1) << "entry 0 of the second table is not reached by running on";
  EXPECT_EQ(to[TEXROM_PALETTE_BYTES - 1], 2);
  TexRom_Palettized_CopyPalette(dst, src, -5, 10);
  EXPECT_EQ(to[0], 1);
}

}  // namespace
