#include "player/playerinputmgr.h"

u32 PlayerInputMgr::snUpdateCalls = 0;
float PlayerInputMgr::svLastUpdateDt = 0.0f;

void PlayerInputMgr::Update(float dt) {
  ++snUpdateCalls;
  svLastUpdateDt = dt;
}
