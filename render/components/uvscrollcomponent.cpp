/*
 * Advances a texture offset by two speeds and writes it into the mesh data of the owner's mesh
 * component. Init must run first, since it finds the mesh entry and copies the speeds out of the
 * parameters; from then on the update works on those copies, which script calls can change.
 * Messages and the persistence calls set the mOn switch that lets the offset move. The script
 * functions hang on one class table shared by all components of this type, built on first demand.
 */
#include "render/components/uvscrollcomponent.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "entity/componentcontainer.h"
#include "host/os.h"
#include "render/components/meshcomponent.h"
#include "render/components/meshentry.h"
#include "render/core/mesh3d.h"
#include "script/dscriptmgr.h"
#include "script/nativeargs.h"
#include "script/talmyrobject.h"

VM::VMObject* UVScrollComponent_pClassTable = nullptr;

const ComponentStructDescEntry aUVScrollComponentStructDesc[6] = {
    ComponentField("isActive", FieldWord, offsetof(UVScrollParams, isActive)),
    ComponentStructDescEntry{0x8541406C, FieldWord, offsetof(UVScrollParams, onMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0xF7BE9018, FieldWord, offsetof(UVScrollParams, offMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0x2329343A, FieldFloat, offsetof(UVScrollParams, speedU), 0, nullptr, 0},
    ComponentStructDescEntry{0xA5BD4694, FieldFloat, offsetof(UVScrollParams, speedV), 0, nullptr, 0},
    ComponentStructDescEntry{0xBF49DA72, FieldWord, offsetof(UVScrollParams, resetMsg), 0, nullptr, 0},
};

UVScrollComponent::UVScrollComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

// This refreshes the parameter block; the speeds in use, mSpeedU and mSpeedV, are taken from it by
// Init.
void UVScrollComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

// A refused speed becomes 0 and is not clamped: 45 gives 0, while -30 is still accepted. The
// report reads the owner's id, so the owner must not be null; Init tests that before it calls
// here.
f32 UVScrollComponent::CheckedSpeed(f32 speed, const char* which) {
  if (std::isfinite(speed) && std::fabs(speed) <= kMaxSpeed) return speed;
  OSReport("UVScrollComponent %08X of container %u: %s %g is not within -%g..%g texture widths a second; it is 0\n",
           GetName(), GetOwner()->mvId, which, static_cast<double>(speed), static_cast<double>(kMaxSpeed),
           static_cast<double>(kMaxSpeed));
  return 0.0f;
}

void UVScrollComponent::Init() {
  if (GetOwner() == nullptr) return;
  auto* mesh = static_cast<MeshComponent*>(GetOwner()->GetComponentByType(MeshComponent::kType));
  // The entry is picked up once, here; the update does not ask the mesh component again.
  mpMeshEntry = mesh != nullptr ? mesh->mpMesh : nullptr;
  mSpeedU = CheckedSpeed(mParams.speedU, "speedU");
  mSpeedV = CheckedSpeed(mParams.speedV, "speedV");
}

// One correction a step keeps the offset in [0, 1] for speeds up to a texture
// width an update, which is all the offsets' precision needs.
static f32 Wrap(f32 offset) {
  // For example 0.9 moved by 0.3 gives 1.2 and wraps to 0.2, and -0.1 wraps to 0.9. Exactly 1 is
  // left as it is.
  if (offset > 1.0f) return offset - 1.0f;
  if (offset < 0.0f) return offset + 1.0f;
  return offset;
}

void UVScrollComponent::Update(float dt) {
  Component::Update(dt);
  // While the switch is off or the mesh is not loaded the offsets keep their values, so scrolling
  // resumes where it stopped.
  if (mOn == 0 || !MeshEntry_IsLoaded(mpMeshEntry)) return;
  Mesh3d* mesh = MeshEntry_Mesh(mpMeshEntry);
  Mesh3dData* data = mesh != nullptr ? mesh->meshData.get() : nullptr;
  if (data == nullptr) return;
  mOffsetU = Wrap(mOffsetU + mSpeedU * dt);
  mOffsetV = Wrap(mOffsetV + mSpeedV * dt);
  data->scroll[0] = mOffsetU;
  data->scroll[1] = mOffsetV;
}

// The tests are separate, so one message may do several things: with onMsg equal to resetMsg it
// starts the scroll from 0. If onMsg equals offMsg, the later test wins and the scroll is off. A
// reset clears the offsets here; the mesh data shows it at the next update that runs.
void UVScrollComponent::Message(u32 msg) {
  if (msg == 0) return;
  if (msg == mParams.onMsg) mOn = 1;
  if (msg == mParams.offMsg) mOn = 0;
  if (msg == mParams.resetMsg) mOffsetU = mOffsetV = 0.0f;
}

// Only a component that messages switch has a state worth keeping.
u32 UVScrollComponent::PersistenceSize() { return mParams.onMsg != 0 || mParams.offMsg != 0 ? 4 : 0; }

// Loading and saving both ask PersistenceSize, so they agree on whether a word is present; if one
// of them decided otherwise, everything stored after it would be read from the wrong place. With
// no word, the state comes from isActive. Offsets and speeds are not stored.
const void* UVScrollComponent::PersistenceLoad(const void* p) {
  if (PersistenceSize() == 0) {
    PersistenceReset();
    return p;
  }
  be_u32 word;
  std::memcpy(&word, p, sizeof word);
  mOn = static_cast<s32>(word.get());
  return static_cast<const u8*>(p) + sizeof word;
}

void* UVScrollComponent::PersistenceSave(void* p) {
  if (PersistenceSize() == 0) return p;
  const be_u32 word(static_cast<u32>(mOn));
  std::memcpy(p, &word, sizeof word);
  return static_cast<u8*>(p) + sizeof word;
}

void UVScrollComponent::PersistenceReset() { mOn = static_cast<s32>(mParams.isActive.get()); }

bool UVScrollComponent::IsTalmyrType(int typeId) {
  return typeId == kTalmyrTypeId || Component::IsTalmyrType(typeId);
}

namespace {

// The static_cast checks nothing itself, so the object is requested by this class's own type id.
UVScrollComponent* Self() { return static_cast<UVScrollComponent*>(TalmyrObject::GetThis(UVScrollComponent::kTalmyrTypeId)); }

// The number in argument 1, when there is one.
bool Number(int nArgs, float* out) {
  // On false, out is left unwritten. The callers test the result with && before they use their
  // uninitialised local.
  if (!VM::IsNumber(nArgs, 1)) return false;
  *out = VM::Number(nArgs, 1);
  return true;
}

}  // namespace

// uvscroll:modifyu(d), :modifyv(d), :setu(s), :setv(s)
void UVScrollComponent::DModifyU(int nArgs, int retSlot) {
  float d;
  if (UVScrollComponent* self = Self(); self != nullptr && Number(nArgs, &d)) self->ModifyU(d);
  VM::ReturnNil(retSlot);
}
void UVScrollComponent::DModifyV(int nArgs, int retSlot) {
  float d;
  if (UVScrollComponent* self = Self(); self != nullptr && Number(nArgs, &d)) self->ModifyV(d);
  VM::ReturnNil(retSlot);
}
void UVScrollComponent::DSetU(int nArgs, int retSlot) {
  float s;
  if (UVScrollComponent* self = Self(); self != nullptr && Number(nArgs, &s)) self->SetU(s);
  VM::ReturnNil(retSlot);
}
void UVScrollComponent::DSetV(int nArgs, int retSlot) {
  float s;
  if (UVScrollComponent* self = Self(); self != nullptr && Number(nArgs, &s)) self->SetV(s);
  VM::ReturnNil(retSlot);
}

// uvscroll:getu(), :getv()
void UVScrollComponent::DGetU(int, int retSlot) {
  // This is the speed in use, with earlier script changes included, not the one in the parameters.
  if (UVScrollComponent* self = Self()) VM::ReturnNumber(retSlot, self->mSpeedU);
  else VM::ReturnNil(retSlot);
}
void UVScrollComponent::DGetV(int, int retSlot) {
  if (UVScrollComponent* self = Self()) VM::ReturnNumber(retSlot, self->mSpeedV);
  else VM::ReturnNil(retSlot);
}

// The table is built once and held by a lock. If the virtual machine is not up or gives no table,
// the pointer stays null and the next call tries again.
VM::VMObject* UVScrollComponent::GetTalmyrClass() {
  if (UVScrollComponent_pClassTable == nullptr && VM::IsCreated()) {
    VM::VMObject* table = VM::NewTable(nullptr);
    if (table == nullptr) return nullptr;
    VM::LockObject(table);
    UVScrollComponent_pClassTable = table;
    DScriptMgr::AddClassFunction(table, "modifyu", "uvscroll_modifyu", 2, DModifyU, nullptr);
    DScriptMgr::AddClassFunction(table, "modifyv", "uvscroll_modifyv", 2, DModifyV, nullptr);
    DScriptMgr::AddClassFunction(table, "setu", "uvscroll_setu", 2, DSetU, nullptr);
    DScriptMgr::AddClassFunction(table, "setv", "uvscroll_setv", 2, DSetV, nullptr);
    DScriptMgr::AddClassFunction(table, "getu", "uvscroll_getu", 1, DGetU, nullptr);
    DScriptMgr::AddClassFunction(table, "getv", "uvscroll_getv", 1, DGetV, nullptr);
  }
  return UVScrollComponent_pClassTable;
}

// The lock is released only while the machine exists and still knows the object. The pointer is
// cleared in either case, so that a later GetTalmyrClass builds a new table instead of returning
// an old one.
void UVScrollComponent::DestroyTalmyrClass() {
  if (UVScrollComponent_pClassTable != nullptr && VM::IsCreated() && VM::CheckObject(UVScrollComponent_pClassTable))
    VM::UnlockObject(UVScrollComponent_pClassTable);
  UVScrollComponent_pClassTable = nullptr;
}

template class ComponentFactoryOf<UVScrollComponent>;
