// The font descriptor over any text (its first two bytes choose the font
// texture's size), fixed up, built into a font set, and the same text then
// measured, drawn into the recorder-less layer state and word-wrapped in it.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/snipheap.h"
#include "core/xmlparse.h"
#include "render/core/texrom.h"
#include "render/fontset.h"
#include "render/texstr.h"
#include "ui/gltextmgr.h"
#include "ui/mffontdesc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 20) return 0;
  Mem_InitCoreHeaps();
  auto* texture = static_cast<TexRom*>(_Mem_AllocAlign(sizeof(TexRom), ALIGN_32));
  auto* font = static_cast<MFFontDesc*>(_Mem_AllocAlign(sizeof(MFFontDesc), ALIGN_16));
  if (texture == nullptr || font == nullptr) return 0;
  std::memset(static_cast<void*>(texture), 0, sizeof(TexRom));
  texture->width = static_cast<u16>(1 + data[0] * 4);
  texture->height = static_cast<u16>(1 + data[1] * 4);
  const char* text = reinterpret_cast<const char*>(data + 2);
  const int length = static_cast<int>(size - 2);

  static XML xml;
  XML_Init(&xml, 1.0f, text, length);
  XML_GetRow(&xml, nullptr);
  MFFontDesc_ParseXML(&xml, font);
  // The record as a binary file would give it, too: whatever its bytes.
  if (size >= sizeof(MFFontDesc) + 2 && data[0] == 0xFF) std::memcpy(static_cast<void*>(font), data + 2, sizeof(MFFontDesc));
  MFFontDesc_FixupWith(font, data[1] & 1 ? texture : nullptr);
  if (MFFontDesc_IsReady(font)) {
    Fontset* set = Fontset_New2(font->name, font->texture.get(), 1, font->glyphs);
    if (set != nullptr) {
      Fontset_SetPage1(set, font->texture.get(), 2, font->glyphs);
      const std::string terminated(text, static_cast<size_t>(length));
      TexStr* str = TexStr_New(set, terminated.c_str(), 0, 0, 0);
      if (str != nullptr) {
        TexStr_CalcSize(str, 20, data[0] & 1);
        TexStr_Delete(str);
      }
      glTextMgr::AddFont(set);
      glTextMgr::SetFont(set);
      glTextMgr::CalcWidth(terminated.c_str(), 1.0f);
      glTextMgr::WordWrap(terminated.c_str(), static_cast<f32>(data[0]));
      glTextMgr::CalcHeight(1.0f);
      glTextMgr::Destroy();
      Fontset_Delete(set);
    }
  }
  Mem_Free(font);
  Mem_Free(texture);
  return 0;
}
