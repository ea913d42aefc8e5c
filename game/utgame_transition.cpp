// State 13, the transition: a script moves the player to another place of
// the same city (world:dotransition(marker, callback)). The marker's
// instance entry becomes player 1's start marker, the city streams round it,
// the player is held on it (a second player beside him) until the city is
// idle, and the script's callback then runs once.
//
// The screen fades to the overlay's fade colour before the player is taken
// and stays covered until the view has followed him to the marker: the
// world's streaming in and out round a view left behind (the empty sky, the
// place he left without him) is never seen. The fade back in starts in the
// first world update after the transition (UpdateWorld), whose camera cuts
// behind him.
#include <cmath>

#include "ai/aimanager.h"
#include "core/snipmath.h"
#include "game/utgame.h"
#include "game/worldqueries.h"
#include "host/os.h"
#include "player/playermgr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "sound/musicmgr.h"
#include "stream/citymgr.h"
#include "stream/citymgrpub.h"
#include "stream/rominstance.h"
#include "ui/overlay.h"

using worldqueries::CityIdle;
using worldqueries::FadeAmount;
using worldqueries::SetFade;
using worldqueries::SetFadeRate;

namespace {

void SetPlayerInWorldCB(CityMgrPub* city, UTGame* game, bool on) {
  CityMgr* mgr = city != nullptr ? city->GetCityMgr() : nullptr;
  if (mgr == nullptr) return;
  if (on) {
    mgr->SetIsPlayerInWorldCB(UTGame::OnIsPlayerInWorld, game);
  } else {
    mgr->SetIsPlayerInWorldCB(nullptr, nullptr);
  }
}

}  // namespace

void UTGame::UpdateStateTransition(float) {
  switch (mnStateStep) {
    case 0: {
      // A marker no stream file or dataset holds would keep the transition
      // waiting for ever: the player stays where he is, and the script's
      // callback runs so that its story goes on.
      RomInstanceStr* marker = RomInstanceStr::Create(mnTransitionMarker, 0, 0);
      if (marker == nullptr) {
        OSReport("UTGame: no stream file holds the transition's marker 0x%08x; the player stays where he is\n",
                 mnTransitionMarker);
        FinishTransition();
        return;
      }
      if (mpStartMarker1 != nullptr) mpStartMarker1->Delete(0);
      mpStartMarker1 = marker;
      SetFade(FadeAmount(), kTransitionFadeRate);
      mbTransitionCovered = 1;
      AiManager::Flush();
      MusicMgr::Flush(1);
      MusicMgr::mvIsMissionStarted = 0;
      SetPlayerInWorldCB(mpCity, this, false);
      mnStateStep = 1;
      return;
    }
    case 1:
      if (mpStartMarker1 != nullptr && mpStartMarker1->isReady() != 0) mnStateStep = 2;
      return;
    case 2:
      // Taken once the screen is covered (a fade a script started since
      // is turned back toward the cover).
      if (Overlay::mpOverlay != nullptr && FadeAmount() < 1.0f) {
        SetFadeRate(kTransitionFadeRate);
        return;
      }
      FindStartPos();
      mnStateStep = 3;
      return;
    default: {
      const RomInstance* marker = mpStartMarker1 != nullptr ? mpStartMarker1->RomInstance() : nullptr;
      if (marker != nullptr) {
        const Q_t q{marker->rotation[0], marker->rotation[1], marker->rotation[2], marker->rotation[3]};
        const V_t at{marker->position[0], marker->position[1], marker->position[2]};
        Mtx_t m;
        Mtx_QV(&m, &q, &at);
        // Player 2 goes too, beside player 1: left behind he would hold
        // the view the two share across the city.
        PlayerMgr::BeamPlayers(&at, std::atan2(m.m[2][2], m.m[2][0]));
      }
      if (!CityIdle()) return;
      SetPlayerInWorldCB(mpCity, this, true);
      FinishTransition();
      return;
    }
  }
}

void UTGame::UncoverAfterTransition() {
  if (mbTransitionCovered == 0) return;
  mbTransitionCovered = 0;
  SetFade(1.0f, -kTransitionFadeRate);
}

void UTGame::FinishTransition() {
  VM::VMObject* callback = mpTransitionCallback;
  mpTransitionCallback = nullptr;
  if (callback != nullptr && VM::CheckObject(callback) != nullptr) {
    DScriptMgr::Call(callback, 0, -1);
    VM::UnlockObject(callback);
  }
  MusicMgr::mvIsMissionStarted = 1;
  SwitchState(kRun, 0);
}
