#include "render/textureentry.h"

namespace {
const TextureEntryOps* spOps = nullptr;
}  // namespace

void TextureEntry_Install(const TextureEntryOps* ops) { spOps = ops; }

void* TextureEntry_Acquire(u32 nameId) { return spOps != nullptr && nameId != 0 ? spOps->acquire(nameId) : nullptr; }

void TextureEntry_Release(void* entry) {
  if (spOps != nullptr && entry != nullptr) spOps->release(entry);
}

bool TextureEntry_IsReady(const void* entry) {
  if (spOps == nullptr) return true;
  return entry != nullptr && spOps->isReady(entry);
}
