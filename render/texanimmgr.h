// The texture-animation manager: animated textures of the streamed world. It
// lives as long as the stream manager, which creates and destroys it.
//
// STANDIN for the texture-animation manager: only its life is kept; no
// texture animates yet.
#pragma once

class TexAnimMgr {
 public:
  static void Create();
  static void Destroy();
  static bool IsCreated();
};
