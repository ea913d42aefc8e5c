/*
 * Makes streamed mesh data usable: checks and resolves it, asks for each texture it names, and
 * reports the entry ready once those textures are. Resolve and OnResume take the textures;
 * OnSuspend and the destructor give them back. When textures are still on their way, their resolve
 * callbacks finish the work, so readiness may come long after Resolve has returned.
 */
#include "stream/mesh3ddatastr.h"

#include "host/arena.h"
#include "host/os.h"
#include "render/core/mesh3d.h"
#include "stream/streammgr.h"
#include "stream/texromstr.h"

Mesh3dDataStr* Mesh3dDataStr::Create(u32 id, int locked, unsigned priority) {
  return CreateShared<Mesh3dDataStr>(
      id, locked, [&] { return new Mesh3dDataStr(id, locked, priority); },
      [](Mesh3dDataStr* entry) { entry->mvFlags |= FLAG_LOADED | FLAG_RESOLVED | FLAG_READY; });
}

Mesh3dDataStr::~Mesh3dDataStr() {
  // A suspended entry gave its textures back in OnSuspend.
  if (!(mvFlags & FLAG_SUSPENDED)) ReleaseTextures();
}

// The entry's arena offset, so its callbacks can be told from those of other entries waiting on
// the same texture.
u32 Mesh3dDataStr::CallbackKey() const { return host::Arena_ToOffset(this); }

bool Mesh3dDataStr::AllTexturesReady() const {
  for (u32 i = 0; i < mnTextures; ++i) {
    // An empty slot, for a nameless or unavailable texture, does not hold the mesh back.
    if (mapTextures[i] != nullptr && !mapTextures[i]->IsReady()) return false;
  }
  return true;
}

void Mesh3dDataStr::BecomeReady() {
  if (IsReady()) return;  // the callbacks run once
  mvFlags |= FLAG_READY;
  OnObjectReadyToUse();
}

bool Mesh3dDataStr::TakeTextures() {
  u32 names[kMaxTextures] = {};
  mnTextures = Mesh3dData_GetTexNames(GetMesh3dData(), kMaxTextures, names);
  bool waits = false;
  for (u32 i = 0; i < mnTextures; ++i) {
    mapTextures[i] = names[i] != 0 ? TexRomStr::Create(names[i], 0, mnPriority) : nullptr;
    if (mapTextures[i] == nullptr || mapTextures[i]->IsReady()) continue;
    // The call stands left of the || so that it is made for every texture, even when waits is
    // already true.
    waits = mapTextures[i]->AddResolveCallback(TextureResolveCallBack, this, CallbackKey()) != 0 || waits;
  }
  return waits;
}

void Mesh3dDataStr::ReleaseTextures() {
  for (u32 i = 0; i < mnTextures; ++i) {
    TexRomStr* texture = mapTextures[i];
    if (texture == nullptr) continue;
    mapTextures[i] = nullptr;
    // A callback of this entry may still wait on it (each slot added at most one).
    texture->DeleteResolveCallback(CallbackKey());
    // Given back only after the callback is removed; otherwise the texture could later call into
    // an entry that is gone.
    texture->Delete(0);
  }
}

void Mesh3dDataStr::Resolve(int reloaded) {
  if (IsDatasetData()) return;
  if (reloaded) {
    if (!(mvFlags & FLAG_RESOLVED)) return;
    Mesh3dData_Resolve(GetMesh3dData());
    if (AllTexturesReady()) {
      // Does not go through BecomeReady, whose guard would skip the notification for an entry that
      // was ready before the reload.
      mvFlags |= FLAG_READY;
      OnObjectReadyToUse();
    }
    return;
  }
  if (mpData == nullptr || (mvFlags & FLAG_RESOLVED)) return;
  // Checked before anything is resolved. Refused data leaves FLAG_RESOLVED unset, so a later
  // reload does nothing either.
  if (const char* why = Mesh3dData_Check(GetMesh3dData(), mnSize)) {
    OSReport("Mesh3dDataStr: mesh data %08X of %s refused: %s\n", mvId, StreamMgr::GetFileName(mpFile), why);
    Mesh3dData_Unresolve(GetMesh3dData(), mnSize);  // the element may be shorter than the header
    return;
  }
  Mesh3dData_Resolve(GetMesh3dData());
  const bool waits = TakeTextures();
  mvFlags |= FLAG_RESOLVED;
  if (!waits && AllTexturesReady()) BecomeReady();
}

void Mesh3dDataStr::TextureResolveCallBack(StreamDataEntry*, void* meshData) {
  auto* entry = static_cast<Mesh3dDataStr*>(meshData);
  // Runs for each texture waited on; only when the last one is ready does the mesh become ready.
  if (entry->AllTexturesReady()) entry->BecomeReady();
}

void Mesh3dDataStr::OnSuspend() { ReleaseTextures(); }

void Mesh3dDataStr::OnResume() {
  // The textures are asked for again by name: one given back when this was
  // suspended may have gone since.
  if (mpData == nullptr || IsDatasetData()) return;
  const bool waits = TakeTextures();
  if (!waits && AllTexturesReady()) BecomeReady();
}

int Mesh3dDataStr::ForceResolveTextures(TexRomStr* texture, int groupOrAll) {
  if (mpData == nullptr) return 0;
  if (texture != nullptr) {
    if (!(texture->mvFlags & FLAG_RESOLVED)) return 0;
    Mesh3dData_SetTexID(GetMesh3dData(), texture->mvId, groupOrAll);
    return 1;
  }
  for (u32 i = 0; i < mnTextures; ++i) {
    if (mapTextures[i] != nullptr && (mapTextures[i]->mvFlags & FLAG_RESOLVED)) {
      // The slot index matches the order in which Mesh3dData_GetTexNames listed the names.
      // Unresolved textures are skipped, and the result is 1 all the same.
      Mesh3dData_SetTex(GetMesh3dData(), static_cast<int>(i), mapTextures[i]->mvId);
    }
  }
  return 1;
}
