// The streamed texture entry a render component holds while it draws with a
// texture that only it names (a tree set's leaves, a water's reflection
// map): World streaming's TexRomStr, reference-counted and keyed by the
// texture's name id. World streaming lies above rendering, so it installs
// the entry's operations here at start-up (TextureEntry_Install).
//
// Without an installed table no entry is taken and every texture counts as
// ready: the textures are then whatever the graphics layer was given
// directly (tools and tests that register their own).
#pragma once

#include "host/types.h"

struct TextureEntryOps {
  // The entry of the texture with one more reference (created and queued
  // for reading when missing); null when no file holds it.
  void* (*acquire)(u32 nameId);
  // Drops the reference.
  void (*release)(void* entry);
  // The texture is registered with the graphics layer and can be drawn.
  bool (*isReady)(const void* entry);
};

// ops must outlive its use; null takes the operations away.
void TextureEntry_Install(const TextureEntryOps* ops);

// Null for name 0 or without an installed table. A texture no file holds is
// reported, naming what asked for it (for example "water's reflection") and
// the container that holds it; with what null the texture is optional (a
// skinned mesh's, whose mesh may carry its own) and nothing is said.
void* TextureEntry_Acquire(u32 nameId, const char* what, u32 container);
// Nothing for a null entry.
void TextureEntry_Release(void* entry);
// Whether a texture held through the entry can be drawn: always without an
// installed table; never for a null entry with one (no file holds it).
bool TextureEntry_IsReady(const void* entry);
