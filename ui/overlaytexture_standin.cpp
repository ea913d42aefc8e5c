// STANDIN for the streamed texture entry: see overlaytexture.h.
#include "ui/overlaytexture.h"

namespace {
int sHeldBack = 0;
u32 sRefused = 0;
}  // namespace

OverlayTexture* OverlayTexture::Create(u32 id, int, unsigned) {
  if (id == 0 || id == sRefused) return nullptr;
  return new OverlayTexture(id, sHeldBack ? 0 : 1);
}

void OverlayTexture::Release() { delete this; }

void OverlayTexture::SetHeldBack(int on) { sHeldBack = on; }

void OverlayTexture::SetRefused(u32 id) { sRefused = id; }
