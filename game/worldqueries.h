// Small questions the mission and the world root's states ask of the city,
// the sound, the overlay and the scripts while they load, fade and tear down.
#pragma once

#include "core/db.h"
#include "host/types.h"
#include "script/vm.h"
#include "sound/soundmgr.h"
#include "stream/citymgr.h"
#include "stream/citymgrpub.h"
#include "stream/streammgr.h"
#include "ui/overlay.h"

namespace worldqueries {

// No city, or a city with nothing left to stream in or out.
inline bool CityIdle() {
  const CityMgr* city = CityMgrPub_GetCityMgr();
  return city == nullptr || city->isIdle() != 0;
}

inline void SetVolumeFactor(float factor) {
  if (auto* sound = Halvoran::Sound::SoundMgr::GetIfCreated()) sound->SetGlobalVolumeFactor(factor);
}

inline float FadeAmount() { return Overlay::mpOverlay != nullptr ? Overlay::mpOverlay->mfFadeAmount : 0.0f; }

// The overlay's fade at amount, moving on at rate per second.
inline void SetFade(float amount, float rate) {
  Overlay::SetFadeAmount(amount);
  if (Overlay::mpOverlay != nullptr) Overlay::mpOverlay->mfFadeRate = rate;
}
inline void SetFadeRate(float rate) {
  if (Overlay::mpOverlay != nullptr) Overlay::mpOverlay->mfFadeRate = rate;
}

// No database request pending and the stream manager ready.
inline bool DatabaseAndStreamsReady() { return DB_Pending() == 0 && StreamMgr::isReady() != 0; }

// Whether the scripts define a global function of that name id.
inline bool IsFunction(u32 id) {
  const VM::VarType* v = VM::IsCreated() ? VM::GetVar(id) : nullptr;
  return v != nullptr && v->type == VM::TYPE_FUNCTION;
}

}  // namespace worldqueries
