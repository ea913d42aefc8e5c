#include "game/gameroot_font.h"

#include "core/crc32.h"
#include "core/db.h"
#include "core/descmgr.h"
#include "host/os.h"
#include "render/fontset.h"
#include "ui/gltextmgr.h"
#include "ui/mffontdesc.h"

const u32 kFontDescTypeId = Halvoran::Crc32("font").Value();

namespace {

constexpr int kMaxFontRecords = 8;

const MFFontDesc* FindFont(const char* name) {
  return static_cast<const MFFontDesc*>(DescMgr::FindName(name, static_cast<int>(kFontDescTypeId)));
}

// A font set from the record, with the button page from "font_button" when
// asked; registered in the permanent group. Nothing for a missing record or
// one whose texture never loaded (its fix-up said so).
void BuildFontset(const char* name, bool buttons = true) {
  const MFFontDesc* desc = FindFont(name);
  if (desc == nullptr) return;
  if (!MFFontDesc_IsReady(desc)) {
    OSReport("Game_InitFonts: the font %s has no texture; it is left out\n", name);
    return;
  }
  const int texture = static_cast<int>(desc->textureId.get());
  Fontset* fontset = Fontset_New2(desc->name, desc->texture.get(), texture, desc->glyphs);
  if (fontset == nullptr) {
    OSReport("Game_InitFonts: no memory for the font %s\n", name);
    return;
  }
  const MFFontDesc* page1 = buttons ? FindFont("font_button") : nullptr;
  if (page1 != nullptr && MFFontDesc_IsReady(page1))
    Fontset_SetPage1(fontset, page1->texture.get(), static_cast<int>(page1->textureId.get()), page1->glyphs);
  DB_AddFontset(DB_GROUP_PERMANENT, fontset);
}

}  // namespace

void Game_FixupFonts() {
  void* fonts[kMaxFontRecords];
  const int count = DescMgr::FindAllByType(static_cast<int>(kFontDescTypeId), fonts, kMaxFontRecords);
  for (int i = 0; i < count; ++i) MFFontDesc_Fixup(fonts[i]);
}

void Game_InitFonts() {
  glTextMgr::Create();
  BuildFontset("font_ingame");
  if (Fontset* ingame = DB_GetFont("font_ingame")) {
    glTextMgr::AddFont(ingame);
    glTextMgr::SetFont(ingame);
  }
  BuildFontset("font_header");
  if (Fontset* header = DB_GetFont("font_header")) glTextMgr::AddFont(header);
  // The kana page takes no slot: the on-screen keyboard draws its kana with
  // it by name. Without buttons: its bytes 1 and 2 are kana punctuation.
  BuildFontset("font_kana", false);
}
