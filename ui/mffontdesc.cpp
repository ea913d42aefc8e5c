/*
 * Builds font records from descriptor text and makes them ready for drawing in two stages. Parsing
 * stores the glyph rectangles in texels along with the texture's name id; the fix-up then finds
 * that texture, scales the rectangles by its size and sets the pointer and the mark that later
 * calls test. A font set can be made only after the fix-up has succeeded, since a record without a
 * texture pointer is refused.
 */
#include "ui/mffontdesc.h"

#include <cstdlib>
#include <cstring>

#include "core/crc32.h"
#include "core/db.h"
#include "core/xmlparse.h"
#include "host/arena.h"
#include "host/os.h"
#include "render/core/texrom.h"

namespace {

constexpr u8 kFixedMark = 1;  // in reserved[0] once the rectangles are texture coordinates
constexpr int kRowChar = 0;
constexpr int kRowFontEnd = 1;
const XMLKeyword kFontKeywords[] = {{kRowChar, "char"}, {kRowFontEnd, "/font"}, {XML_ID_END, nullptr}};

}  // namespace

int MFFontDesc_ParseXML(XML* xml, void* record) {
  auto* font = static_cast<MFFontDesc*>(record);
  char name[XML_VALUE_SIZE] = {};
  char texture[XML_VALUE_SIZE] = {};
  XML_Tag1z(xml, "name", name, true);
  XML_Tag1z(xml, "texture", texture, true);
  std::memset(static_cast<void*>(font), 0, sizeof(MFFontDesc));
  // A longer name is cut; the record was zeroed, so it stays terminated.
  std::memcpy(font->name, name, strnlen(name, MFFONTDESC_NAME_SIZE - 1));
  font->textureId = Halvoran::Crc32(texture).Value();
  // The id covers the whole name as read, not the 255 characters kept in the record.
  const int nameId = static_cast<int>(Halvoran::Crc32(name).Value());
  // Without this return the loop would run on into the rows after the element, looking for a
  // "/font" that is not its own.
  if (xml->closes > 0 && xml->opens > 0) return nameId;  // <font .../> holds no glyphs
  u32 count = 0;
  while (!xml->end) {
    XML_GetRow(xml, kFontKeywords);
    if (xml->rowId == kRowFontEnd) break;
    if (xml->rowId != kRowChar) {
      XML_SkipSection(xml);
      continue;
    }
    // The 321st glyph row reports and lifts count to 321, so later ones fall to the silent test
    // below and the message appears once per font.
    if (count == FONT_NUM_GLYPHS) {
      OSReport("font %s: line %d: more than %u glyphs; the rest are passed over\n", font->name, xml->line,
               FONT_NUM_GLYPHS);
      ++count;
      continue;
    }
    if (count > FONT_NUM_GLYPHS) continue;
    char id[XML_VALUE_SIZE] = {};
    XML_Tag1z(xml, "id", id, false);
    f32 left = 0, right = 0, top = 0, bottom = 0;
    XML_Tag4f(xml, "st", &left, &right, &top, &bottom);
    MyBitmapST& glyph = font->glyphs[count++];
    // Base 0 takes "65" and "0x41" alike, while a leading zero means octal; an id without digits
    // becomes 0.
    glyph.code = static_cast<u32>(std::strtoul(id, nullptr, 0));
    glyph.s0 = left;
    glyph.t0 = top;
    glyph.s1 = right;
    glyph.t1 = bottom;
  }
  return nameId;
}

void MFFontDesc_Fixup(void* record) {
  auto* font = static_cast<MFFontDesc*>(record);
  MFFontDesc_FixupWith(font, DB_GetTex(font->textureId.get()));
}

void MFFontDesc_FixupWith(MFFontDesc* font, TexRom* texture) {
  // Fixed already (by this fix-up, over this texture): the rectangles are
  // texture coordinates. A record's pointer and mark as a file gives them are
  // not trusted.
  // The words are compared as they stand: the file's word need not be an
  // address at all.
  if (font->reserved[0] == kFixedMark && texture != nullptr && font->texture.offset() == host::Arena_ToOffset(texture))
    return;
  // Both are cleared before the size test so that a refused font fails MFFontDesc_IsReady.
  font->texture.set(nullptr);
  font->reserved[0] = 0;
  const u32 width = texture != nullptr ? texture->width.get() : 0;
  const u32 height = texture != nullptr ? texture->height.get() : 0;
  if (width == 0 || height == 0) {
    OSReport("font %s: its texture (id %08x) is not loaded; the font is skipped\n", font->name,
             font->textureId.get());
    return;
  }
  font->texture.set(texture);
  font->reserved[0] = kFixedMark;
  for (MyBitmapST& glyph : font->glyphs) {
    glyph.s0 = Font_TexelToST(glyph.s0.get(), width);
    // Right and bottom are inclusive, so one is added to reach the far edge: texels 10 to 19
    // become 10 to 20, ten texels wide.
    glyph.s1 = Font_TexelToST(glyph.s1.get() + 1.0f, width);
    glyph.t0 = Font_TexelToST(glyph.t0.get(), height);
    glyph.t1 = Font_TexelToST(glyph.t1.get() + 1.0f, height);
  }
}

void MFFontDesc_FlipEndian(void*) {}

bool MFFontDesc_IsReady(const MFFontDesc* font) { return font != nullptr && static_cast<bool>(font->texture); }

Fontset* MFFontDesc_NewFontset(const MFFontDesc* font, const MFFontDesc* buttons) {
  if (!MFFontDesc_IsReady(font)) {
    if (font != nullptr) OSReport("font %s: not fixed up; no font set is made\n", font->name);
    return nullptr;
  }
  Fontset* set = Fontset_New2(font->name, font->texture.get(), static_cast<int>(font->textureId.get()), font->glyphs);
  // A missing or unfixed button font is no error; the set then has its first page alone.
  if (set != nullptr && MFFontDesc_IsReady(buttons))
    Fontset_SetPage1(set, buttons->texture.get(), static_cast<int>(buttons->textureId.get()), buttons->glyphs);
  return set;
}
