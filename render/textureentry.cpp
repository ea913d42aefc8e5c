/*
 * Passes texture entry calls on to the installed table, and answers by itself without one: no
 * entry is given, releasing does nothing and everything counts as ready.
 */
#include "render/textureentry.h"

#include "host/os.h"

namespace {
const TextureEntryOps* spOps = nullptr;
}  // namespace

void TextureEntry_Install(const TextureEntryOps* ops) { spOps = ops; }

void* TextureEntry_Acquire(u32 nameId, const char* what, u32 container) {
  if (spOps == nullptr || nameId == 0) return nullptr;
  void* entry = spOps->acquire(nameId);
  if (entry == nullptr && what != nullptr) {
    OSReport("TextureEntry: no file holds the texture %08X of the %s of container %u; it is drawn without it\n", nameId,
             what, container);
  }
  return entry;
}

void TextureEntry_Release(void* entry) {
  if (spOps != nullptr && entry != nullptr) spOps->release(entry);
}

bool TextureEntry_IsReady(const void* entry) {
  // Tested before the entry, since Acquire gives null when no table is installed.
  if (spOps == nullptr) return true;
  return entry != nullptr && spOps->isReady(entry);
}
