// The extra-light manager: the external lights that streamed meshes name,
// switched by scripts. It lives as long as the stream manager, which creates
// and destroys it.
//
// STANDIN for the external-light manager: only its life is kept; no light is
// registered or switched yet.
#pragma once

class ExtLightMgr {
 public:
  static void Create();
  static void Destroy();
  static bool IsCreated();
};
