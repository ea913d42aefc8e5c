// The streamed meshes and textures a character draws with. World streaming
// owns these entries and lies above this library, so it installs a source at
// start-up; without one a character requests nothing and stays invisible.
// An entry is shared and counted: each Create gives one reference that its
// holder hands back with Release.
#pragma once

#include "host/types.h"

struct Mesh3d;
struct TexRom;

class CharacterTexEntry {
 public:
  virtual u32 NameId() const = 0;
  // The entry is ready: what draws with it can draw (a texture whose record
  // was refused is ready too, and is drawn without).
  virtual bool IsReadyToDraw() = 0;
  // The entry's data has been resolved (it may still wait for more).
  virtual bool IsResolved() = 0;
  virtual void Release() = 0;

 protected:
  ~CharacterTexEntry() = default;
};

class CharacterMeshEntry {
 public:
  // The mesh once it and its mesh data can be used, else null.
  virtual Mesh3d* GetMesh() = 0;
  // Makes the groups of slot (-1: every group) draw with the texture.
  virtual void ForceTexture(CharacterTexEntry* texture, int slot) = 0;
  virtual void Release() = 0;

 protected:
  ~CharacterMeshEntry() = default;
};

struct CharacterStreamSource {
  // The entry of a name id with one more reference; null when nothing holds it.
  CharacterMeshEntry* (*createMesh)(u32 nameId);
  CharacterTexEntry* (*createTex)(u32 nameId);
  // The texture of a ready entry that already exists, without a reference.
  TexRom* (*findReadyTex)(u32 nameId);
};

// source must outlive its use; null removes it.
void CharacterStream_SetSource(const CharacterStreamSource* source);
CharacterMeshEntry* CharacterStream_CreateMesh(u32 nameId);
CharacterTexEntry* CharacterStream_CreateTex(u32 nameId);
TexRom* CharacterStream_FindReadyTex(u32 nameId);
