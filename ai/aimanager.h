// The AI manager: non-player characters, their spatial registry and voices.
// STANDIN for the AI manager: records its life calls.
#pragma once

class AiManager {
 public:
  static void Create();
  static void Destroy();
  static void Flush();
  // Once a frame in the world update; nothing to draw yet.
  static void Update(float dt);
  static void Render();
};

// Registers the AI debug visuals: none are registered.
void AiDbgVisual_Register();
