/*
 * Points the characters' mesh and texture requests at the streamed entry classes through a
 * constant table of three functions, whose address the install function passes on.
 */
#include "stream/characterentries.h"

#include "character/characterstream.h"
#include "stream/mesh3dstr.h"
#include "stream/texromstr.h"

namespace {

const CharacterStreamSource kCharacterSource = {
    [](u32 id) -> CharacterMeshEntry* { return Mesh3dStr::Create(id, 0, 0); },
    [](u32 id) -> CharacterTexEntry* { return TexRomStr::Create(id, 0, 0); },
    TexRomStr::FindReady,
};

}  // namespace

void CharacterEntries_Install() { CharacterStream_SetSource(&kCharacterSource); }
