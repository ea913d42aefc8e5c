/*
 * Forwards requests for streamed meshes and textures to the one installed source, and answers null
 * while no source, or no matching callback, is set.
 */
#include "character/characterstream.h"

namespace {
const CharacterStreamSource* gSource = nullptr;
}  // namespace

void CharacterStream_SetSource(const CharacterStreamSource* source) { gSource = source; }

CharacterMeshEntry* CharacterStream_CreateMesh(u32 nameId) {
  return gSource != nullptr && gSource->createMesh != nullptr && nameId != 0 ? gSource->createMesh(nameId) : nullptr;
}

CharacterTexEntry* CharacterStream_CreateTex(u32 nameId) {
  return gSource != nullptr && gSource->createTex != nullptr && nameId != 0 ? gSource->createTex(nameId) : nullptr;
}

// Unlike the Create calls, this passes name id 0 on to the source.
TexRom* CharacterStream_FindReadyTex(u32 nameId) {
  return gSource != nullptr && gSource->findReadyTex != nullptr ? gSource->findReadyTex(nameId) : nullptr;
}
