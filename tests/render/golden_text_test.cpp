// Pictures of text: text strings with each alignment, escapes and button
// glyphs, and a system-font error screen, drawn headless and compared with the
// goldens.
#include "render/core/nimbra.h"
#include "render/core/vtxheap.h"
#include "render/gl/romfont.h"
#include "render/texstr.h"
#include "tests/render/fontfixture.h"
#include "tests/render/goldenfixture.h"

namespace {

class GoldenTextTest : public GoldenTest {
 protected:
  // The base set-up runs first because it creates the core heaps that the vertex ring is then
  // allocated from. The tear-down goes in reverse, freeing the ring before the base finishes.
  void SetUp() override {
    GoldenTest::SetUp();
    mVertices = _Mem_AllocAlign(65536, ALIGN_32);
    VtxHeap_Init(mVertices, 65536);
  }
  void TearDown() override {
    VtxHeap_Init(nullptr, 0);  // no later case draws into the freed ring
    Mem_Free(mVertices);
    GoldenTest::TearDown();
  }
  void* mVertices = nullptr;
};

TEST_F(GoldenTextTest, TextStringsAlignEscapeAndShowButtons) {
  TestFont text = MakeTestFont(discwriter::Latin1FontGlyphs(), 22, 0x7E57001);
  TestFont buttons = MakeTestFont(discwriter::ButtonFontGlyphs(), 28, 0x7E57002);
  Fontset* set = Fontset_New2("font_ingame", text.texture, static_cast<int>(text.name), text.metrics);
  ASSERT_NE(set, nullptr);
  // The set now has two pages, the Latin-1 glyphs it was created with and the button glyphs on
  // page 1, so one string can mix letters and buttons.
  Fontset_SetPage1(set, buttons.texture, static_cast<int>(buttons.name), buttons.metrics);
  GL_PushOrtho();
  // Guides through each anchor.
  glColor4f(0.3f, 0.3f, 0.35f, 1);
  // The guides are two units wide, centred on x = 320 and y = 240, the anchor of the line that is
  // centred both ways.
  GoldenTest::Quad(319, 0, 321, 480);
  GoldenTest::Quad(0, 239, 640, 241);

  // One string object serves for every line: the loop overwrites its text, flags, place and colour
  // before each render. It leaves the alpha and scale alone, so those keep their starting values
  // until the scaled line sets them.
  TexStr* str = TexStr_New(set, "", 0, 0, 0);
  // A doubled backslash here is a single backslash in memory, so the text holds a backslash and an
  // n, and the renderer has to turn the pair into a line break. The \x01 style bytes are single
  // characters. Flags of 0 name no edge, which centres the text on both axes.
  struct Line {
    const char* text;
    u32 flags;
    f32 x, y;
    u8 r, g, b;
    int caseSensitive;
  } lines[] = {
      {"Left, top", TEXSTR_ALIGN_LEFT | TEXSTR_ALIGN_TOP, 20, 470, 255, 255, 255, 1},
      {"Right, bottom", TEXSTR_ALIGN_RIGHT | TEXSTR_ALIGN_BOTTOM, 620, 400, 255, 220, 120, 1},
      {"Centred both ways", 0, 320, 240, 140, 220, 255, 1},
      {"Two lines\\nthe second\\tafter a tab", TEXSTR_ALIGN_LEFT | TEXSTR_ALIGN_TOP, 20, 200, 200, 255, 200, 1},
      {"Escaped \\\\ and \\q, then the end\\", TEXSTR_ALIGN_LEFT | TEXSTR_ALIGN_TOP, 20, 130, 255, 255, 255, 1},
      {"Press \x01 to jump, \x02 to roll, \x12\x16 \x1A \x1D", TEXSTR_ALIGN_LEFT | TEXSTR_ALIGN_TOP, 20, 90, 255, 180,
       180, 1},
      {"folded to capitals: \xe9t\xe9", TEXSTR_ALIGN_LEFT | TEXSTR_ALIGN_TOP, 20, 45, 180, 180, 255, 0},
  };
  for (const Line& l : lines) {
    str->text = l.text;
    str->flags = l.flags;
    str->x = l.x;
    str->y = l.y;
    str->colour[0] = l.r;
    str->colour[1] = l.g;
    str->colour[2] = l.b;
    TexStr_Render(str, l.caseSensitive);
  }
  // Scaled, half transparent.
  str->text = "Scaled 1.5";
  str->flags = TEXSTR_ALIGN_RIGHT | TEXSTR_ALIGN_TOP;
  str->x = 620;
  str->y = 300;
  str->scaleX = str->scaleY = 1.5f;
  str->colour[3] = 160;
  TexStr_Render(str, 1);
  GL_PopOrtho();
  EXPECT_TRUE(Frame("text_strings"));
  // The string goes before the set it was made from, and the set before the two fonts whose
  // textures and metrics it was given.
  TexStr_Delete(str);
  Fontset_Delete(set);
  FreeTestFont(&text);
  FreeTestFont(&buttons);
}

TEST_F(GoldenTextTest, SystemFontErrorScreen) {
  glClearColor(0, 0, 0, 1);
  glClear(0);
  // The encoding is chosen before InitROMFont, and the font is freed and loaded again below for
  // the second encoding.
  host::SetFontEncodeOverride(OS_FONT_ENCODE_ANSI);
  InitROMFont();
  ASSERT_NE(gpFontData, nullptr);
  ROMFontPutsEx(60, 300, 0, "An error has occurred.", 520, 200);
  ROMFontPutsEx(60, 250, 0,
                "The disc could not be read. Please read the manual for more information, "
                "then take the disc out and put it back in.\nCaf\xe9 \xa9 \xbd \xc6\xd8\xc5",
                520, 400);
  FreeROMFont();
  host::SetFontEncodeOverride(OS_FONT_ENCODE_SJIS);
  InitROMFont();
  // In Shift-JIS each pair of bytes here is one character, with single-byte spaces between the
  // groups.
  ROMFontPutsEx(60, 110, 0, "\x83\xbf\x83\xc0\x83\xc1 \x84\x40\x84\x41\x84\x42 \x82\x60\x82\x61 \x88\x9f", 520, 200);
  FreeROMFont();
  // This ends the override, so the Shift-JIS choice does not carry over into later cases.
  host::SetFontEncodeOverride(-1);
  wiigl_HomeMenu_Reset();
  EXPECT_TRUE(Frame("rom_font_error_screen"));
}

}  // namespace
