#include "render/texanimmgr.h"

#include "core/hashfixed.h"
#include "core/standincalls.h"
#include "host/os.h"
#include "render/core/texrom.h"

namespace {

constexpr u32 kBuckets = 32;
constexpr u32 kNodes = 127;

HashFixed* sTextures = nullptr;
bool sCreated = false;

}  // namespace

void TexAnimMgr::AddTexRom(TexRom* texture) {
  if (sTextures == nullptr) sTextures = HashFixed_New(kBuckets, kNodes);
  if (sTextures == nullptr) return;
  if (HashFixed_NumEntries(sTextures) >= kNodes && HashFixed_Find(sTextures, texture->name) == nullptr)
    OSReport("TexAnimMgr: %u animated textures already; texture %08x is not animated\n", kNodes,
             texture->name.get());
  HashFixed_Insert(sTextures, texture->name, texture);
}

void TexAnimMgr::RemoveTexRom(u32 name) {
  if (sTextures != nullptr) HashFixed_Remove(sTextures, name);
}

TexRom* TexAnimMgr::Find(u32 name) {
  return sTextures != nullptr ? static_cast<TexRom*>(HashFixed_Find(sTextures, name)) : nullptr;
}

void TexAnimMgr::Update(float) { StandinCalls_Record("TexAnimMgr::Update"); }

void TexAnimMgr::Create() { sCreated = true; }

void TexAnimMgr::Destroy() {
  HashFixed_Delete(sTextures);
  sTextures = nullptr;
  sCreated = false;
}

bool TexAnimMgr::IsCreated() { return sCreated; }
