// The external-light manager: the named lights that world meshes were prelit
// by. A mesh carries one vertex colour set for every on/off combination of
// its external lights; switching a light here moves every mesh lit by it to
// the colour set of the new combination.
//
// One controller per light name, made by whichever comes first: a mesh that
// names the light (streaming registers each mesh as it arrives or resumes
// and unregisters it when it suspends or dies) or a light component that
// registers the light it switches. A controller lives while it is a
// registered light or still has a mesh. At most 50 names and 200 meshes a
// name are known; a further one is dropped by its table.
//
// The manager lives as long as the stream manager, which creates and
// destroys it. Main thread only.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

struct HashFixed;
struct Mesh3d;

// The controller of one named external light.
class ExtLightContoller : public HeapAllocated {
 public:
  static constexpr u16 kFlagRegistered = 0x1;  // a light component or script owns the name
  static constexpr u16 kFlagOn = 0x2;

  // Sets or clears the on state and applies it to every mesh lit by the light.
  void SetState(int on) const;
  u32 Name() const { return mnName; }
  bool IsOn() const { return (mnFlags & kFlagOn) != 0; }
  bool IsRegistered() const { return (mnFlags & kFlagRegistered) != 0; }
  u32 NumMeshes() const;

 private:
  friend class ExtLightMgr;
  explicit ExtLightContoller(u32 name);
  ~ExtLightContoller();
  static void UpdateLightState(HashFixed* table, u32 key, void* entry, void* user);

  u32 mnName;
  HashFixed* mpMeshes;  // mesh entries by the mesh's arena offset
  mutable u16 mnFlags = 0;
};

class ExtLightMgr : public HeapAllocated {
 public:
  static constexpr u32 kMaxLights = 50;
  static constexpr u32 kMaxMeshesPerLight = 200;

  static void Create();
  // Deletes the table with every controller and mesh entry still in it.
  static void Destroy();
  static bool IsCreated() { return mpMgr != nullptr; }

  // For each external-light name of the mesh: an entry under that name's
  // controller (made when missing); a registered light's state is applied at
  // once, otherwise the mesh keeps the state it has.
  static void AddMesh(Mesh3d* mesh);
  // Drops the mesh's entries; a controller left with no mesh and no
  // registration goes.
  static void RemoveMesh(Mesh3d* mesh);
  // Meshes registered and not yet unregistered.
  static int GetNumMeshes();

  // The controller of the name (made when missing), marked registered; null
  // without a manager or when the table has no room for the name.
  static ExtLightContoller* AddLight(u32 name);
  // Clears the registered mark; a controller without meshes goes.
  static void RemoveLight(u32 name);
  // The controller of the name (registered or only named by meshes), or null.
  static const ExtLightContoller* FindLight(u32 name);

  // The global script function extlightmgr_setlight(name, state).
  static void RegisterTalmyrFunctions();
  static void DExtLightTweak(int nArgs, int retSlot);

  static ExtLightMgr* mpMgr;

 private:
  ExtLightMgr();
  ~ExtLightMgr();
  ExtLightContoller* Controller(u32 name);
  ExtLightContoller* FindOrMake(u32 name);
  void DropIfUnused(ExtLightContoller* controller);
  static void DeleteController(HashFixed* table, u32 key, void* controller, void* user);

  HashFixed* mpLights;  // controllers by light name id
  int mnNumMeshes = 0;
};
