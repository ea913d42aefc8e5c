// The AI manager: non-player characters, their spatial registry and voices.
// STANDIN for the AI manager: records its life calls.
#pragma once

class AiManager {
 public:
  static void Create();
  static void Destroy();
  static void Flush();
};

// Registers the AI debug visuals: none are registered.
void AiDbgVisual_Register();
