// What the interaction actions ask of the interaction points, which live
// above the AI (the "interact" component of a container). The game installs
// the table once the component exists; until it does (and for each entry
// left null) no container has an interaction point.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"

class PersonSim;

struct AiInteractHooks {
  // Whether a city is loaded.
  int (*hasCity)();
  // 1 with *pos the body position the interact component of the container
  // asks for; 0 when the container has no interact component.
  int (*animPos)(u32 containerId, const PersonSim* body, V_t* pos);
  // The body uses the container's interact component in its own mode:
  // -1 no component, 0 the component is off, 1 asked.
  int (*use)(u32 containerId, PersonSim* body);
};

// hooks must outlive their use; null restores the empty table.
void Ai_SetInteractHooks(const AiInteractHooks* hooks);
const AiInteractHooks& Ai_InteractHooks();
