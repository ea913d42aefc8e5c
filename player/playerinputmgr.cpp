#include "player/playerinputmgr.h"

#include "core/inputmgr.h"

u32 PlayerInputMgr::snUpdateCalls = 0;
float PlayerInputMgr::svLastUpdateDt = 0.0f;

namespace {

bool sCreated = false;

}  // namespace

void PlayerInputMgr::Create() {
  if (sCreated) return;
  InputMgr::Create();
  sCreated = true;
}

void PlayerInputMgr::Destroy() {
  if (!sCreated) return;
  sCreated = false;
  InputMgr::Destroy();
}

bool PlayerInputMgr::Exists() { return sCreated; }

void PlayerInputMgr::Update(float dt) {
  ++snUpdateCalls;
  svLastUpdateDt = dt;
  if (sCreated) InputMgr::Update(dt);
}
