/*
 * Overwrites the owner's world matrix on every update so that the object faces the camera. Update
 * picks one of three frames: upright, the user camera handed in through SetUserCamera, or the full
 * facing of the scene camera, with upright tested first. Drawing that uses the matrix must come
 * after Update.
 */
#include "render/components/billboardcomponent.h"

#include "core/vecops.h"
#include "entity/componentcontainer.h"
#include "render/core/nimbra.h"

using namespace vecops;

static_assert(BillboardComponent::kType == 0xF66C33F6u);

const ComponentStructDescEntry aBillboardComponentStructDesc[1] = {
    ComponentStructDescEntry{0x61DD1C13, FieldWord, offsetof(BillboardParams, upright), 0, nullptr, 0},
};

void Billboard_Facing(Mtx_t* out, const V_t& at, const V_t& eye, const Mtx_t& camera, const V_t* uprightUp) {
  if (uprightUp != nullptr) {
    // An eye at (0, 5, 10) and an object at the origin give forward (0, 0, 1): the height
    // difference is dropped, so forward stays level.
    const V_t forward = Unit(V_t{eye.x - at.x, 0.0f, eye.z - at.z});
    const V_t up = Unit(*uprightUp);
    SetMtxRow(out, 0, Cross(up, forward), 0.0f);
    SetMtxRow(out, 1, up, 0.0f);
    SetMtxRow(out, 2, forward, 0.0f);
  } else {
    SetMtxRow(out, 0, MtxRow(camera, 0), 0.0f);
    SetMtxRow(out, 1, MtxRow(camera, 1), 0.0f);
    SetMtxRow(out, 2, Unit(Sub(eye, at)), 0.0f);
  }
  SetMtxRow(out, 3, at, 1.0f);
}

BillboardComponent::BillboardComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
  Mtx_EulerY(&mUserCamera, 0.0f);
}

void BillboardComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void BillboardComponent::SetUserCamera(int use, const Mtx_t* m) {
  mUseUserCamera = use != 0 ? 1 : 0;
  // A null matrix with use on keeps the one stored before.
  if (use != 0 && m != nullptr) mUserCamera = *m;
}

void BillboardComponent::Update(float dt) {
  Component::Update(dt);
  Mtx_t& world = GetOwner()->mWorld;
  const V_t at = GetOwner()->GetWorldPosition();
  Mtx_t facing;
  if (mParams.upright != 0) {
    // The up row must be read before world, a reference to the owner's matrix, is overwritten
    // below.
    const V_t up = MtxRow(world, 1);
    Billboard_Facing(&facing, at, Nimbra_CamEye, Nimbra_CamToWorldMtx, &up);
  } else if (mUseUserCamera != 0) {
    // Inside a menu the object faces the menu's camera straight on.
    SetMtxRow(&facing, 0, MtxRow(mUserCamera, 0), 0.0f);
    SetMtxRow(&facing, 1, MtxRow(mUserCamera, 1), 0.0f);
    SetMtxRow(&facing, 2, V_t{0, 0, 1}, 0.0f);
    SetMtxRow(&facing, 3, at, 1.0f);
  } else {
    Billboard_Facing(&facing, at, Nimbra_CamEye, Nimbra_CamToWorldMtx, nullptr);
  }
  world = facing;
}

template class ComponentFactoryOf<BillboardComponent>;
