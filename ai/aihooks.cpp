/*
 * Keeps the installed hook table, or an empty one, so sHooks is never null.
 */
#include "ai/aihooks.h"

namespace {
const AiGameHooks kNone{};
const AiGameHooks* sHooks = &kNone;
}  // namespace

void Ai_SetGameHooks(const AiGameHooks* hooks) { sHooks = hooks != nullptr ? hooks : &kNone; }

const AiGameHooks& Ai_GameHooks() { return *sHooks; }
