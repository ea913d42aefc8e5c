// Fonts made for tests with the disc writer's font writer from the project's
// TrueType font: the texture registered with the layer, the glyph metrics
// kept beside it, and font sets built over them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/snipheap.h"
#include "render/core/texrom.h"
#include "render/fontset.h"
#include "tools/discwriter/fontwriter.h"

struct TestFont {
  TexRom* texture = nullptr;
  MyBitmapST* metrics = nullptr;
  u32 name = 0;
};

// Rasterises the glyphs at a line height (from the project's font unless
// another is named) and registers the texture under name.
inline TestFont MakeTestFont(const std::vector<discwriter::FontGlyphSource>& glyphs, f32 lineHeight, u32 name,
                             const std::string& ttf = discwriter::DefaultFontPath()) {
  TestFont font;
  discwriter::FontSource source;
  source.ttfPath = ttf;
  source.pixelHeight = lineHeight;
  source.glyphs = glyphs;
  discwriter::FontBitmap bitmap;
  std::string error;
  EXPECT_TRUE(discwriter::RasteriseFont(source, &bitmap, &error)) << error;
  const std::vector<u8> bytes = discwriter::FontTexRomBytes(bitmap, &error);
  EXPECT_FALSE(bytes.empty()) << error;
  font.texture = static_cast<TexRom*>(_Mem_AllocAlign(static_cast<u32>(bytes.size()), ALIGN_32));
  std::memcpy(static_cast<void*>(font.texture), bytes.data(), bytes.size());
  GL_AddTexRom(font.texture, name);
  const std::vector<MyBitmapST> metrics = discwriter::FontMetrics(bitmap);
  font.metrics = static_cast<MyBitmapST*>(_Mem_Alloc(static_cast<u32>(metrics.size() * sizeof(MyBitmapST))));
  std::memcpy(static_cast<void*>(font.metrics), metrics.data(), metrics.size() * sizeof(MyBitmapST));
  font.name = name;
  return font;
}

inline void FreeTestFont(TestFont* font) {
  if (font->texture != nullptr) GL_RemoveTex(font->texture, font->name);
  Mem_Free(font->texture);
  Mem_Free(font->metrics);
  *font = TestFont{};
}
