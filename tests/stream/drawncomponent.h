// A component of type "drawn" whose Render gives 1, registered with the
// component factories at start-up: objects of the archetypes made of it are
// drawn and counted by the city without a drawing layer.
#pragma once

#include "core/crc32.h"
#include "host/types.h"

constexpr u32 kDrawnComponentType = Halvoran::Crc32("drawn").Value();
