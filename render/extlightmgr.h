// The extra-light manager: the external lights that streamed meshes name,
// switched by light components and scripts. It lives as long as the stream
// manager, which creates and destroys it.
//
// STANDIN for the external-light manager: its life, the number of meshes
// registered with it, and the controllers of the lights that light
// components register (their on state) are kept; no mesh's colours are
// switched yet.
#pragma once

#include "host/types.h"

struct Mesh3d;

// The controller of one named external light.
class ExtLightContoller {
 public:
  // Sets or clears the light's on state.
  void SetState(int on) const;
  u32 Name() const { return mnName; }
  bool IsOn() const { return mbOn; }
  bool IsRegistered() const { return mbRegistered; }

 private:
  friend class ExtLightMgr;
  u32 mnName = 0;
  bool mbRegistered = false;
  mutable bool mbOn = false;
};

class ExtLightMgr {
 public:
  static constexpr int kMaxLights = 50;

  static void Create();
  static void Destroy();
  static bool IsCreated();

  // Registers the external-light names of a mesh with their controllers, and
  // unregisters them.
  static void AddMesh(Mesh3d* mesh);
  static void RemoveMesh(Mesh3d* mesh);
  // Meshes registered and not yet unregistered.
  static int GetNumMeshes();

  // The controller of the name, made when missing and marked as a registered
  // light; null without a manager or when 50 names are known (reported).
  static ExtLightContoller* AddLight(u32 name);
  // Clears the registered mark; the controller is forgotten.
  static void RemoveLight(u32 name);
  // The controller of a registered name, or null.
  static const ExtLightContoller* FindLight(u32 name);
};
