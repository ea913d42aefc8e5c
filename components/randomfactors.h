// The random factors the gameplay components draw from the standard
// generator `rand`, so that a seeded run repeats: each call draws once.
#pragma once

#include <cstdlib>

#include "host/types.h"

// From -1 to 1 in steps of 0.02 (one of 101 values).
inline f32 RandomSignedFactor() { return 0.02f * static_cast<f32>(std::rand() % 101 - 50); }
// From 0 to 1 in steps of 0.0001.
inline f32 RandomUnitFactor() { return 0.0001f * static_cast<f32>(std::rand() % 10001); }
