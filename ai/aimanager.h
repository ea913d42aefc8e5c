// AiManager: the front of the AI that the game world root calls. It creates
// and destroys the AI singletons for a mission, flushes them between
// missions, updates them once a frame and hands their drawing to the render
// bins. The one instance only marks that the AI is created.
#pragma once

#include "core/snipheap.h"

class AiManager : public HeapAllocated {
 public:
  static AiManager* spAiManager;

  static AiManager* Create();
  static void Destroy();
  static void Flush();
  static void Update(float dt);
  static void Render();
};

// Registers the AI debug visuals: none are registered.
void AiDbgVisual_Register();
