// Font sets over made-up glyph metrics: a 256 x 256 texture record (header
// only) whose glyph for each code has a chosen width, for tests that measure
// and lay out text without drawing pixels.
#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include "core/snipheap.h"
#include "render/core/texrom.h"
#include "render/fontset.h"

// Glyph i gets the code and width of glyphs[i], side by side, `height` texels
// high; the others are empty.
struct FakeFont {
  TexRom* texture = nullptr;
  std::vector<MyBitmapST> metrics = std::vector<MyBitmapST>(FONT_NUM_GLYPHS);
};

inline FakeFont MakeFont(const std::vector<std::pair<u32, int>>& glyphs, int height = 20) {
  FakeFont font;
  font.texture = static_cast<TexRom*>(_Mem_AllocAlign(sizeof(TexRom), ALIGN_32));
  std::memset(static_cast<void*>(font.texture), 0, sizeof(TexRom));
  font.texture->width = 256;
  font.texture->height = 256;
  for (MyBitmapST& m : font.metrics) m.code = 0, m.s0 = 0.0f, m.s1 = 0.0f, m.t0 = 0.0f, m.t1 = 0.0f;
  int x = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    MyBitmapST& m = font.metrics[i];
    m.code = glyphs[i].first;
    m.s0 = static_cast<f32>(x) / 256.0f;
    m.s1 = static_cast<f32>(x + glyphs[i].second) / 256.0f;
    m.t0 = 0.0f;
    m.t1 = static_cast<f32>(height) / 256.0f;
    x += glyphs[i].second;
  }
  return font;
}
