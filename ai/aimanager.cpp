#include "ai/aimanager.h"

#include "ai/ainpc.h"
#include "ai/aispatialmgr.h"
#include "ai/aivomanager.h"

// The perception pools, the script actions and the action pool join Create
// and Destroy when those subsystems are built.
AiManager* AiManager::spAiManager = nullptr;

AiManager* AiManager::Create() {
  if (spAiManager == nullptr) {
    spAiManager = new AiManager;
    AiSpatialMgr::Create();
    AiVoManager::Create();
  }
  return spAiManager;
}

void AiManager::Destroy() {
  if (spAiManager == nullptr) return;
  AiVoManager::Destroy();
  AiSpatialMgr::Destroy();
  AiNpc::DestroyTalmyrClass();
  delete spAiManager;
  spAiManager = nullptr;
}

void AiManager::Flush() {
  if (spAiManager == nullptr) return;
  AiSpatialMgr::Flush();
  AiVoManager::Flush();
}

void AiManager::Update(float dt) {
  AiSpatialMgr::Update(dt);
  AiVoManager::Update(dt);
}

void AiManager::Render() { AiSpatialMgr::Render(); }

void AiDbgVisual_Register() {}
