// STANDIN for the voice-over manager: see aivomanager.h.
#include "ai/aivomanager.h"

// Counts the calls to Play and QueuePlay since the last Create; Destroy leaves the count readable.
u32 AiVoManager::snLinesAsked = 0;
u8 AiVoManager::sbCreated = 0;

void AiVoManager::Create() {
  sbCreated = 1;
  snLinesAsked = 0;
}
void AiVoManager::Destroy() { sbCreated = 0; }
void AiVoManager::Flush() {}
void AiVoManager::Update(float) {}
void AiVoManager::Remove(const V_t*) {}
void AiVoManager::Play(const V_t*, TalmyrObject*, VM::VMObject*, u32, VM::VMObject*, bool) { ++snLinesAsked; }
void AiVoManager::QueuePlay(const V_t*, TalmyrObject*, VM::VMObject*, u32, bool) { ++snLinesAsked; }
void AiVoManager::FlushQueue(const V_t*) {}
void AiVoManager::Stop(const V_t*) {}
// No line ever runs here, so a wait for the speaker to fall silent ends at once.
int AiVoManager::IsVoPlaying(const V_t*, int) { return 0; }
