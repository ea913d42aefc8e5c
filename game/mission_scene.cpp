// The special scene (the mission's state 7): the screen fades out, an object
// of the scene's type is made at player 1, the scene plays between its
// messages, and the screen fades back in (or, for the button-ended scene,
// the mission restarts from its checkpoint).
#include "ai/aispatialmgr.h"
#include "character/personsimmgr.h"
#include "core/input.h"
#include "core/snipsys_wii.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "game/worldqueries.h"
#include "host/os.h"
#include "game/mission.h"
#include "game/mission_calls.h"
#include "player/playermgr.h"
#include "render/rendermgr.h"
#include "stream/streammgr.h"
#include "ui/overlay.h"

namespace {

using worldqueries::FadeAmount;
using worldqueries::SetFadeRate;

constexpr u32 kMsgSceneCreated = 0x8EA1AF53;
constexpr u32 kMsgSceneReady = 0x3347FBCE;
constexpr u32 kMsgSceneButton = 0x3B01179D;
constexpr u32 kPressedButton1 = 0x80000;  // "btn_1" in the pressed word

bool ScenePrepared() {
  const bool persons = PersonSimMgr::mpMgr == nullptr || PersonSimMgr::mpMgr->IsPreloadingDone() != 0;
  const bool npcs = AiSpatialMgr::spAiSpatialMgr == nullptr || AiSpatialMgr::spAiSpatialMgr->mnRequests == 0;
  return StreamMgr::isIdle() != 0 && persons && npcs;
}

}  // namespace

void Mission::SpecialSceneContainerCB(void* mission, ComponentContainer* container) {
  auto* m = static_cast<Mission*>(mission);
  m->mpSpecialSceneObject = container;
  m->mnSpecialSceneStep = 30;
}

void Mission::UpdateSpecialScene() {
  const bool buttonEnded = mnSpecialSceneType == MissionIds::kButtonEndedScene;
  switch (mnSpecialSceneStep) {
    case 0:
      if (FadeAmount() < 1.0f) return;
      RenderMgr_SetDeathSequence(1);
      mnSpecialSceneStep = 10;
      return;
    case 10: {
      const Mtx_t* at = PlayerMgr::GetMtx(0);
      Mtx_t identity = {};
      for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
      // A type that names no instance would leave the screen black for ever,
      // waiting for a creation that never comes: the scene is skipped.
      if (!ComponentContainerMgr::CreateContainer(mnSpecialSceneType, at != nullptr ? at : &identity, 1,
                                                  SpecialSceneContainerCB, this, 0, nullptr)) {
        OSReport("Mission: the special scene's type 0x%08x names no instance that can be made; the scene is skipped\n",
                 mnSpecialSceneType);
        mnSpecialSceneStep = 60;
        return;
      }
      mnSpecialSceneStep = 20;
      return;
    }
    case 20:  // the creation callback moves on to 30
      return;
    case 30:
      if (mpSpecialSceneObject != nullptr) mpSpecialSceneObject->SendMsg(kMsgSceneCreated, 1);
      mnSpecialSceneStep = 40;
      return;
    case 40: {
      VM::VMObject* setup = MissionCalls::Function(mpDesc->specialscenesetup.get());
      if (setup == nullptr) {
        mnSpecialSceneStep = 60;
        return;
      }
      const int base = VM::mnSafeStackIndex;
      VM::SetUserdata(&VM::mpStack[base], mpDesc->PlayerDesc.get());
      VM::SetUserdata(&VM::mpStack[base + 1], mnSpecialSceneType);
      VM::Call(setup, base, 2, -1);
      mnSpecialSceneStep = 45;
      return;
    }
    case 45:
      if (!ScenePrepared()) return;
      if (mpSpecialSceneObject != nullptr) mpSpecialSceneObject->SendMsg(kMsgSceneReady, 1);
      mnSpecialSceneStep = 50;
      return;
    case 50:
      if (FadeAmount() > 0.0f) return;
      if (buttonEnded) {
        if (Sys_Input1 == nullptr || (Sys_Input1->pressed & kPressedButton1) == 0) return;
        if (mpSpecialSceneObject != nullptr) mpSpecialSceneObject->SendMsg(kMsgSceneButton, 1);
      }
      mnSpecialSceneStep = 55;
      return;
    case 55:
      if (FadeAmount() >= 1.0f) mnSpecialSceneStep = 60;
      return;
    case 60:
      MissionCalls::Call(mpDesc->specialscenefinish.get());
      if (mpSpecialSceneObject != nullptr) mpSpecialSceneObject->Release();
      mpSpecialSceneObject = nullptr;
      mnSpecialSceneStep = 0;
      RenderMgr_SetDeathSequence(0);
      if (buttonEnded) {
        // The world root restarts the mission from its checkpoint.
        mbRestartRequest = 1;
      } else if (mbNoEndFade != 0) {
        MissionCalls::CallObject(mpSpecialSceneCallback);
        MissionCalls::Release(&mpSpecialSceneCallback);
        mnState = kRunning;
      } else {
        SetFadeRate(-1.0f / mfSpecialSceneTime);
        if (mpSpecialSceneCallback != nullptr) {
          mnSpecialSceneStep = 70;
        } else {
          mnState = kRunning;
        }
      }
      return;
    case 70:
      if (FadeAmount() > 0.0f) return;
      MissionCalls::CallObject(mpSpecialSceneCallback);
      MissionCalls::Release(&mpSpecialSceneCallback);
      mnSpecialSceneStep = 0;
      mnState = kRunning;
      return;
    default:
      mnSpecialSceneStep = 0;
      return;
  }
}
