/*
 * Creates, flushes, updates and destroys the AI singletons as one group. spAiManager is the guard:
 * a second Create returns the existing instance, and Destroy and Flush do nothing without one,
 * while Update and Render pass straight on without looking at it.
 */
#include "ai/aimanager.h"

#include "ai/actionbase.h"
#include "ai/ainpc.h"
#include "ai/aiscriptactions.h"
#include "ai/aispatialmgr.h"
#include "ai/aivomanager.h"
#include "ai/aiworlddb.h"
#include "ai/aiworlddbscript.h"

AiManager* AiManager::spAiManager = nullptr;

AiManager* AiManager::Create() {
  if (spAiManager == nullptr) {
    spAiManager = new AiManager;
    // The entry pool is made before the parts that take entries from it, and Destroy frees it
    // after them.
    AiWorldDbEntry::MemPoolCreate();
    AiSpatialMgr::Create();
    AiVoManager::Create();
    AiScriptActions::SetupScriptFunctions();
    AiWorldDbScript::SetupScriptFunctions();
    AiWorldDbEntryScript::SetupScriptFunctions();
    ActionMemPool::Initialize();
  }
  return spAiManager;
}

void AiManager::Destroy() {
  if (spAiManager == nullptr) return;
  AiVoManager::Destroy();
  AiSpatialMgr::Destroy();
  ActionMemPool::Destroy();
  // Last: the NPCs' databases and the plan actions gave their entries back above.
  AiWorldDbEntry::MemPoolDestroy();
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
