// Font sets, as the database keeps them. The font set belongs to rendering;
// what is here is what the database needs of it.
//
// STANDIN for font sets with their pages.
#pragma once

#include "host/types.h"

struct Fontset {
  u32 nameId;  // the name id under which DB_GetFont finds it
};

// Deletes a font set made from the heaps (and its pages, once it has them).
void Fontset_Delete(Fontset* fontset);

// Lets the database find font sets by name id and delete them with their
// entries (installed at start-up).
void Fontset_InstallDatabaseHooks();
