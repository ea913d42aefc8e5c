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

// A font set from the record, with the button page from "font_button";
// registered in the permanent group. Nothing for a missing record or one
// whose texture never loaded (its fix-up said so).
void BuildFontset(const char* name) {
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
  if (const MFFontDesc* buttons = FindFont("font_button"); buttons != nullptr && MFFontDesc_IsReady(buttons))
    Fontset_SetPage1(fontset, buttons->texture.get(), static_cast<int>(buttons->textureId.get()), buttons->glyphs);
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
}
