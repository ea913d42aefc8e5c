// The extra-light manager: the external lights that streamed meshes name,
// switched by scripts. It lives as long as the stream manager, which creates
// and destroys it.
//
// STANDIN for the external-light manager: only its life and the number of
// meshes registered with it are kept; no light is switched yet.
#pragma once

struct Mesh3d;

class ExtLightMgr {
 public:
  static void Create();
  static void Destroy();
  static bool IsCreated();

  // Registers the external-light names of a mesh with their controllers, and
  // unregisters them.
  static void AddMesh(Mesh3d* mesh);
  static void RemoveMesh(Mesh3d* mesh);
  // Meshes registered and not yet unregistered.
  static int GetNumMeshes();
};
