#include "render/fontset.h"

#include "core/database.h"
#include "core/snipheap.h"

namespace {

u32 FontsetNameId(const Fontset* fontset) { return fontset->nameId; }

}  // namespace

void Fontset_Delete(Fontset* fontset) {
  if (fontset != nullptr) Mem_Free(fontset);
}

void Fontset_InstallDatabaseHooks() {
  static const DatabaseFontHooks hooks = {FontsetNameId, Fontset_Delete};
  Database_SetFontHooks(&hooks);
}
