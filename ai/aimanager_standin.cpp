// STANDIN for the AiManager: see aimanager.h.
#include "ai/aimanager.h"

#include "core/standincalls.h"

// Create, Destroy, Flush, Update and Render only record their own names here; no singleton is made
// and the time step is dropped.
void AiManager::Create() { StandinCalls_Record("AiManager::Create"); }
void AiManager::Destroy() { StandinCalls_Record("AiManager::Destroy"); }
void AiManager::Flush() { StandinCalls_Record("AiManager::Flush"); }

void AiDbgVisual_Register() {}
void AiManager::Update(float) { StandinCalls_Record("AiManager::Update"); }
void AiManager::Render() { StandinCalls_Record("AiManager::Render"); }
