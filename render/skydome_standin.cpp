// STANDIN for the Skydome: see skydome.h.
#include "render/skydome.h"

#include "core/standincalls.h"

Skydome::Skydome(u32 modelId) : mnModelId(modelId) { StandinCalls_Record("Skydome::Skydome"); }

Skydome::~Skydome() { StandinCalls_Record("Skydome::~Skydome"); }
