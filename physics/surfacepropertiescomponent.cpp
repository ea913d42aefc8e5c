/*
 * Holds the surface record of a container and finds which record applies to a given container.
 * mpRecord points at the block passed in, at a shared zero record or, after a successful
 * LoadParams, at a heap copy that mnOwns marks for freeing. FromComponentContainer picks the
 * component, turning to shared containers when the container has none, and the factory hands
 * GetDefault to the physics layer when it is created.
 */
#include "physics/surfacepropertiescomponent.h"

#include <cstring>
#include <iterator>

#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "physics/havokphysics.h"
#include "physics/surfacerefcomponent.h"

static_assert(SurfacePropertiesComponent::kType == 0x48587B0Fu);

namespace {

// Used when a component gets no parameters, so mpRecord is not null and Record() can dereference
// it without a check.
constexpr SurfacePropertiesRecord kZeroRecord{};

constexpr ComponentStructDescEntry Field(u32 id, ComponentFieldKind kind, u32 offset) {
  return ComponentStructDescEntry{id, kind, offset, 0, nullptr, 0};
}

}  // namespace

// The first entry covers grapplePos and grappleRot together, which is why 16 entries describe 17
// fields.
const ComponentStructDescEntry aSurfacePropertiesComponentStructDesc[16] = {
    Field(0xF0576111, FieldPosQuat, offsetof(SurfacePropertiesRecord, grapplePos)),  // "grapplemtx"
    Field(0x9E296102, FieldWord, offsetof(SurfacePropertiesRecord, flag28)),
    Field(0xDC4B0235, FieldWord, offsetof(SurfacePropertiesRecord, walkOnly)),  // "iswalkonly"
    Field(0x2901EB63, FieldWord, offsetof(SurfacePropertiesRecord, flag36)),
    Field(0xF0B753C4, FieldWord, offsetof(SurfacePropertiesRecord, flag40)),
    Field(0x5E172924, FieldWord, offsetof(SurfacePropertiesRecord, flag44)),
    Field(0x2FD4AB25, FieldWord, offsetof(SurfacePropertiesRecord, groundFlag)),
    Field(0x6FFEAFF4, FieldWord, offsetof(SurfacePropertiesRecord, flag52)),
    Field(0xF52F49C8, FieldFloat, offsetof(SurfacePropertiesRecord, value56)),
    Field(0x0D054473, FieldWord, offsetof(SurfacePropertiesRecord, flag60)),
    Field(0x8CB3373D, FieldWord, offsetof(SurfacePropertiesRecord, decal)),
    Field(0x39946666, FieldWord, offsetof(SurfacePropertiesRecord, harmful)),
    Field(0xE358D2BB, FieldFloat, offsetof(SurfacePropertiesRecord, value72)),
    Field(0xCD810045, FieldFloat, offsetof(SurfacePropertiesRecord, damage)),
    Field(0xCB11814B, FieldWord, offsetof(SurfacePropertiesRecord, value80)),
    Field(0xA5727B0A, FieldWord, offsetof(SurfacePropertiesRecord, materialId)),
};

// The block is not copied here: it must stay valid as long as mpRecord points at it.
SurfacePropertiesComponent::SurfacePropertiesComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner),
      mpRecord(params != nullptr ? static_cast<const SurfacePropertiesRecord*>(params) : &kZeroRecord) {}

SurfacePropertiesComponent::~SurfacePropertiesComponent() {
  // A borrowed block or kZeroRecord must not reach Mem_Free.
  if (mnOwns != 0) Mem_Free(const_cast<SurfacePropertiesRecord*>(mpRecord));
}

void SurfacePropertiesComponent::LoadParams(const ComponentHeader* items, int existed) {
  auto* own = static_cast<SurfacePropertiesRecord*>(_Mem_Alloc(sizeof(SurfacePropertiesRecord)));
  if (own == nullptr) return;  // the shared record stays
  // The copy starts from the current record, so a second call builds on the result of the first.
  std::memcpy(static_cast<void*>(own), mpRecord, sizeof *own);
  Component_InitStruct(own, items, static_cast<unsigned>(std::size(aSurfacePropertiesComponentStructDesc)),
                       aSurfacePropertiesComponentStructDesc, static_cast<int>(GetName()),
                       GetOwner() ? static_cast<int>(GetOwner()->mvId) : 0, existed);
  // The old copy is freed only now because the memcpy above read from it.
  if (mnOwns != 0) Mem_Free(const_cast<SurfacePropertiesRecord*>(mpRecord));
  mpRecord = own;
  mnOwns = 1;
}

SurfacePropertiesComponent* SurfacePropertiesComponent::FromComponentContainer(ComponentContainer* c) {
  if (c == nullptr) return GetDefault();
  if (Component* own = c->GetComponentByType(kType)) return static_cast<SurfacePropertiesComponent*>(own);
  ComponentContainer* shared = nullptr;
  if (auto* ref = static_cast<SurfaceRefComponent*>(c->GetComponentByType(SurfaceRefComponent::kType))) {
    // A ref whose container does not exist leads to null; it does not fall back to the default
    // archetype.
    shared = ref->GetSharedContainer();
  } else {
    shared = ComponentContainerMgr::GetSingleInstance(kDefaultArchetype);
  }
  return shared ? static_cast<SurfacePropertiesComponent*>(shared->GetComponentByType(kType)) : nullptr;
}

SurfacePropertiesComponent* SurfacePropertiesComponent::GetDefault() {
  ComponentContainer* shared = ComponentContainerMgr::GetSingleInstance(kDefaultArchetype);
  return shared ? static_cast<SurfacePropertiesComponent*>(shared->GetComponentByType(kType)) : nullptr;
}

void SurfacePropertiesComponent::GetGrappleMtx(Mtx_t* out) const {
  const Q_t rotation{mpRecord->grappleRot[0], mpRecord->grappleRot[1], mpRecord->grappleRot[2],
                     mpRecord->grappleRot[3]};
  const V_t position{mpRecord->grapplePos[0], mpRecord->grapplePos[1], mpRecord->grapplePos[2]};
  Mtx_t frame;
  Mtx_QV(&frame, &rotation, &position);
  if (mpOwner != nullptr) {
    // The frame goes first because matrices keep their translation in the last row, so the left
    // one applies first. A frame at (0, 1, 0) under an unrotated container at (10, 0, 0) lands at
    // (10, 1, 0).
    PSMTX44Concat(frame.m, mpOwner->mWorld.m, out->m);
  } else {
    *out = frame;
  }
}

// ---- factory ----

SurfacePropertiesComponentFactory SurfacePropertiesComponentFactory::mFactory;

void SurfacePropertiesComponentFactory::Create() {
  ComponentFactoryOf::Create();
  // Only the function is handed over, so the shared container need not exist yet when the factory
  // is created.
  HavokPhysics::SetDefaultSurfaceLookup(SurfacePropertiesComponent::GetDefault);
}

