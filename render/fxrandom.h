// The effects' random numbers, from the C library's generator (seeded once
// at start), in the two grains the effects use.
#pragma once

#include <cstdlib>

#include "host/types.h"

// -1..1 in steps of 0.02 (101 values).
inline f32 FxRandomSigned() { return 0.02f * static_cast<f32>(std::rand() % 101 - 50); }
// 0..1 in steps of 0.0001 (10001 values).
inline f32 FxRandomUnit() { return 0.0001f * static_cast<f32>(std::rand() % 10001); }
