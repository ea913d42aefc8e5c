/*
 * Checks a texture record when its data arrives, then adds it to the graphics layer or takes it
 * out as the entry is resolved, suspended, resumed, flushed or destroyed. Register and Unregister
 * share one condition, so a refused record or a dataset's texture passes through neither.
 */
#include "stream/texromstr.h"

#include "host/os.h"
#include "render/core/texrom.h"
#include "stream/streammgr.h"

TexRomStr* TexRomStr::Create(u32 id, int locked, unsigned priority) {
  return CreateShared<TexRomStr>(
      id, locked, [&] { return new TexRomStr(id, locked, priority); },
      [](TexRomStr* entry) { entry->mvFlags |= FLAG_LOADED | FLAG_RESOLVED | FLAG_READY; });
}

TexRomStr::~TexRomStr() {
  if (IsReady() && !(mvFlags & FLAG_SUSPENDED) && !IsDatasetData()) Unregister();
}

// A dataset's texture is registered by its dataset, for as long as it is loaded.
void TexRomStr::Register() {
  if (!mbRefused && mpData != nullptr && !IsDatasetData()) GL_AddTexRom(GetTexRom(), mvId);
}

void TexRomStr::Unregister() {
  if (!mbRefused && mpData != nullptr && !IsDatasetData()) GL_RemoveTex(GetTexRom(), mvId);
}

void TexRomStr::Resolve(int reloaded) {
  if (mpData == nullptr) return;
  // Read back after a city memory lock, the data is checked again before it
  // goes to graphics.
  const bool wasRefused = mbRefused;
  if (const char* why = TexRom_Check(GetTexRom(), mnSize)) {
    // A record that was already refused is not reported again on a re-read.
    if (!wasRefused) OSReport("TexRomStr: texture %08X of %s refused: %s\n", mvId, StreamMgr::GetFileName(mpFile), why);
    mbRefused = true;
  } else {
    mbRefused = false;
  }
  if (reloaded) {
    // A suspended texture stays out of graphics after a re-read; OnResume registers it later.
    if (IsReady() && !(mvFlags & FLAG_SUSPENDED)) Register();
    return;
  }
  Register();
  // The flags come before the callbacks, so a callback that asks finds the entry ready.
  mvFlags |= FLAG_RESOLVED | FLAG_READY;
  OnObjectReadyToUse();
}

void TexRomStr::OnSuspend() { Unregister(); }

void TexRomStr::OnResume() { Register(); }

void TexRomStr::OnFlushData() {
  if (IsReady() && !(mvFlags & FLAG_SUSPENDED)) Unregister();
}

TexRom* TexRomStr::FindReady(u32 id) {
  auto* entry = static_cast<TexRomStr*>(StreamMgr::FindEntry(id, kType));
  // A refused entry still counts as ready, so it needs its own test.
  if (entry == nullptr || !entry->IsReady() || entry->mbRefused || (entry->mvFlags & FLAG_SUSPENDED) ||
      entry->IsDataAway()) {
    return nullptr;
  }
  return entry->GetTexRom();
}
