#include "render/fontset.h"

#include "core/snipheap.h"

void Fontset_Delete(Fontset* fontset) {
  if (fontset != nullptr) Mem_Free(fontset);
}
