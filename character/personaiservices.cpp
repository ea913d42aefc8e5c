/*
 * Holds the current service table behind a pointer that is never null, so callers test only single
 * entries.
 */
#include "character/personaiservices.h"

namespace {
const PersonAiServices kNone{};
const PersonAiServices* sServices = &kNone;
}  // namespace

void PersonSim_SetAiServices(const PersonAiServices* services) { sServices = services != nullptr ? services : &kNone; }

const PersonAiServices& PersonSim_AiServices() { return *sServices; }
