/*
 * Switches lights by name on the meshes that list them. The manager's table maps a light name to a
 * controller, and each controller's table maps a mesh to the light's place in that mesh's list.
 * Either side may come first: AddMesh and AddLight both make a missing controller, and it lives
 * until it is unregistered and has no meshes left. A script call reaches SetState, which passes
 * the new state to the linked meshes. The tables hold raw mesh pointers, so RemoveMesh has to run
 * before a mesh goes away.
 */
#include "render/extlightmgr.h"

#include "core/hashfixed.h"
#include "host/arena.h"
#include "host/os.h"
#include "render/core/mesh3d.h"
#include "script/dscriptmgr.h"
#include "script/nativeargs.h"
#include "script/vm.h"
#include "script/vmobject.h"

ExtLightMgr* ExtLightMgr::mpMgr = nullptr;

namespace {

constexpr u32 kLightBuckets = 10;
constexpr u32 kMeshBuckets = 50;

// Where a mesh keeps the light: the mesh and the light's place in its list.
struct MeshEntry : HeapAllocated {
  Mesh3d* mesh;
  s32 index;
};

// Insertion and removal both take their key from here, so the two must keep agreeing.
u32 MeshKey(const Mesh3d* mesh) { return host::Arena_ToOffset(mesh); }

// Frees the link only; the mesh belongs to others.
void DeleteEntry(HashFixed*, u32, void* entry, void*) { delete static_cast<MeshEntry*>(entry); }

}  // namespace

// ---- Controllers ----

ExtLightContoller::ExtLightContoller(u32 name)
    : mnName(name), mpMeshes(HashFixed_New(kMeshBuckets, ExtLightMgr::kMaxMeshesPerLight)) {}

ExtLightContoller::~ExtLightContoller() {
  if (mpMeshes == nullptr) return;
  HashFixed_Call(mpMeshes, DeleteEntry, nullptr);
  HashFixed_Delete(mpMeshes);
}

u32 ExtLightContoller::NumMeshes() const { return mpMeshes != nullptr ? HashFixed_NumEntries(mpMeshes) : 0; }

void ExtLightContoller::UpdateLightState(HashFixed*, u32, void* entry, void* controller) {
  const MeshEntry* e = static_cast<const MeshEntry*>(entry);
  Mesh3d_SetExtLightState(e->mesh, static_cast<u8>(e->index), static_cast<const ExtLightContoller*>(controller)->IsOn());
}

void ExtLightContoller::SetState(int on) const {
  // Any nonzero value means on, and the other flag bits are kept. The flag is written before the
  // walk because UpdateLightState reads it back through IsOn.
  mnFlags = static_cast<u16>(on != 0 ? mnFlags | kFlagOn : mnFlags & ~kFlagOn);
  if (mpMeshes != nullptr) HashFixed_Call(mpMeshes, UpdateLightState, const_cast<ExtLightContoller*>(this));
}

// ---- The manager ----

ExtLightMgr::ExtLightMgr() : mpLights(HashFixed_New(kLightBuckets, kMaxLights)) {}

ExtLightMgr::~ExtLightMgr() {
  if (mpLights == nullptr) return;
  // The table's owner frees what it still holds: nothing else reaches it.
  HashFixed_Call(mpLights, DeleteController, nullptr);
  HashFixed_Delete(mpLights);
}

void ExtLightMgr::DeleteController(HashFixed*, u32, void* controller, void*) {
  delete static_cast<ExtLightContoller*>(controller);
}

void ExtLightMgr::Create() {
  if (mpMgr == nullptr) mpMgr = new ExtLightMgr();
}

void ExtLightMgr::Destroy() {
  delete mpMgr;
  mpMgr = nullptr;
}

ExtLightContoller* ExtLightMgr::Controller(u32 name) {
  return mpLights != nullptr ? static_cast<ExtLightContoller*>(HashFixed_Find(mpLights, name)) : nullptr;
}

ExtLightContoller* ExtLightMgr::FindOrMake(u32 name) {
  // A known name is found even when the table is full; only a new one can be turned away. Callers
  // must expect null.
  if (ExtLightContoller* found = Controller(name)) return found;
  if (mpLights == nullptr) return nullptr;
  if (HashFixed_NumEntries(mpLights) >= kMaxLights) {
    OSReport("ExtLightMgr: all %u external lights are known; %08X is ignored\n", kMaxLights, name);
    return nullptr;
  }
  ExtLightContoller* made = new ExtLightContoller(name);
  if (made == nullptr) return nullptr;
  HashFixed_Insert(mpLights, name, made);
  return made;
}

void ExtLightMgr::DropIfUnused(ExtLightContoller* controller) {
  if (controller->IsRegistered() || controller->NumMeshes() != 0) return;
  // Leaves the table before it is deleted, so no lookup can return a dead controller. The caller
  // must not use the pointer after this call.
  HashFixed_RemoveSpecific(mpLights, controller->mnName, controller);
  delete controller;
}

void ExtLightMgr::AddMesh(Mesh3d* mesh) {
  if (mpMgr == nullptr || mesh == nullptr) return;
  const be_u32* names = mesh->lightNames.get();
  if (names == nullptr) return;
  // The position i in the name list is also the light number given to Mesh3d_SetExtLightState. A
  // light that cannot be linked is skipped and the rest of the list still goes in.
  for (u32 i = 0; i < mesh->numLights && i < MESH3D_MAX_EXTLIGHTS; ++i) {
    ExtLightContoller* controller = mpMgr->FindOrMake(names[i].get());
    if (controller == nullptr || controller->mpMeshes == nullptr) continue;
    if (HashFixed_NumEntries(controller->mpMeshes) >= kMaxMeshesPerLight) {
      OSReport("ExtLightMgr: light %08X lights %u meshes already; one more is not switched\n", names[i].get(),
               kMaxMeshesPerLight);
      continue;
    }
    MeshEntry* entry = new MeshEntry();
    if (entry == nullptr) continue;
    entry->mesh = mesh;
    entry->index = static_cast<s32>(i);
    HashFixed_Insert(controller->mpMeshes, MeshKey(mesh), entry);
    // Only a registered light imposes its state on a mesh as it arrives; otherwise the mesh keeps
    // its own until SetState next runs.
    if (controller->IsRegistered()) Mesh3d_SetExtLightState(mesh, static_cast<u8>(i), controller->IsOn());
  }
  // Counts meshes, not links: a mesh with three lights adds 1, even if some of them were skipped.
  ++mpMgr->mnNumMeshes;
}

void ExtLightMgr::RemoveMesh(Mesh3d* mesh) {
  if (mpMgr == nullptr || mesh == nullptr) return;
  const be_u32* names = mesh->lightNames.get();
  if (names == nullptr) return;
  // Walks the same list as AddMesh, so the names and their count must not have changed in between.
  for (u32 i = 0; i < mesh->numLights && i < MESH3D_MAX_EXTLIGHTS; ++i) {
    ExtLightContoller* controller = mpMgr->Controller(names[i].get());
    if (controller == nullptr) continue;  // its table had no room when the mesh came
    void* entry = nullptr;
    // A mesh turned away by a full controller has no entry here, and then nothing is freed.
    if (controller->mpMeshes != nullptr && HashFixed_Remove1(controller->mpMeshes, MeshKey(mesh), &entry) != 0)
      delete static_cast<MeshEntry*>(entry);
    mpMgr->DropIfUnused(controller);
  }
  if (mpMgr->mnNumMeshes > 0) --mpMgr->mnNumMeshes;
}

int ExtLightMgr::GetNumMeshes() { return mpMgr != nullptr ? mpMgr->mnNumMeshes : 0; }

ExtLightContoller* ExtLightMgr::AddLight(u32 name) {
  if (mpMgr == nullptr) return nullptr;
  ExtLightContoller* controller = mpMgr->FindOrMake(name);
  // Registration is one bit, not a count: adding a name twice returns the same controller, and a
  // single RemoveLight undoes both.
  if (controller != nullptr) controller->mnFlags |= ExtLightContoller::kFlagRegistered;
  return controller;
}

void ExtLightMgr::RemoveLight(u32 name) {
  if (mpMgr == nullptr) return;
  ExtLightContoller* controller = mpMgr->Controller(name);
  if (controller == nullptr) return;
  // Cleared first, because DropIfUnused keeps a registered controller. If meshes still list the
  // light, the controller stays with its on or off state.
  controller->mnFlags &= static_cast<u16>(~ExtLightContoller::kFlagRegistered);
  mpMgr->DropIfUnused(controller);
}

const ExtLightContoller* ExtLightMgr::FindLight(u32 name) {
  return mpMgr != nullptr ? mpMgr->Controller(name) : nullptr;
}

void ExtLightMgr::RegisterTalmyrFunctions() {
  DScriptMgr::AddFunction("extlightmgr_setlight", 2, DExtLightTweak, nullptr);
}

void ExtLightMgr::DExtLightTweak(int nArgs, int retSlot) {
  // Takes the light's name as userdata and a number, nonzero for on. Wrong types or an unknown
  // light change nothing, and the script gets nil in each case.
  if (VM::ArgIs(nArgs, 0, VM::TYPE_USERDATA) && VM::IsNumber(nArgs, 1)) {
    if (const ExtLightContoller* controller = FindLight(VM::Userdata(nArgs, 0)))
      controller->SetState(VM::Int(nArgs, 1));
  }
  VM::ReturnNil(retSlot);
}
