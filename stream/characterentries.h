// Characters draw the streamed mesh and texture entries: a character's
// meshes and skins are Mesh3dStr and TexRomStr entries, found in the stream
// files or in a loaded dataset like any other.
#pragma once

// Installs the entries as the characters' stream source; called once at
// start-up.
void CharacterEntries_Install();
