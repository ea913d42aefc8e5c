// STANDIN for world streaming's mesh and texture entries (Mesh3dStr and
// TexRomStr) as characters use them: until those entries exist, a
// character's meshes and textures are served from the loaded datasets, where
// they are ready at once (the dataset fix-ups resolve meshes and register
// textures). Installed at start-up as the characters' stream source.
#pragma once

#include "character/characterstream.h"

// The source itself, for code that wraps it (tests hold entries back).
const CharacterStreamSource* CharacterAssets_Source();
void CharacterAssets_Install();
