/*
 * Answers one question per update, whether any player is in view, and turns a change in the answer
 * into a message to the owner. Messages, the reset and a loaded save all switch the component
 * through SetOn, and Update does no work until one of them has put it on. mnSeen carries the
 * previous answer between updates, so a player who stays in view causes a single enter message.
 */
#include "components/visioncomponent.h"

#include <cmath>

#include "character/personsim.h"
#include "entity/componentcontainer.h"
#include "host/bigendian.h"
#include "physics/havokphysics.h"
#include "player/playermgr.h"

static_assert(VisionComponent::kType == 0x8E789EA9u);

template class ComponentFactoryOf<VisionComponent>;

#define VIS_FIELD(name, kind) ComponentField(#name, kind, offsetof(VisionComponentParams, name))
#define VIS_FIELD_ID(id, field, kind) \
  ComponentStructDescEntry { id, kind, offsetof(VisionComponentParams, field), 0, nullptr, 0 }
const ComponentStructDescEntry aVisionComponentStructDesc[7] = {
    VIS_FIELD(isactive, FieldWord),
    VIS_FIELD(startmessage, FieldWord),
    VIS_FIELD(stopmessage, FieldWord),
    VIS_FIELD_ID(0x7478B3B0u, conecos, FieldCosHalfAngle),
    VIS_FIELD_ID(0xE77EACF0u, range, FieldFloat),
    VIS_FIELD(entermessage, FieldWord),
    VIS_FIELD_ID(0x79484953u, lostmessage, FieldWord),
};
#undef VIS_FIELD_ID
#undef VIS_FIELD

VisionComponent::VisionComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void VisionComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

// Switching on while already on leaves mnSeen alone, so a repeated start message brings no second
// enter message.
void VisionComponent::SetOn(bool on) {
  if (on) {
    mnOn = 1;
  } else if (mnOn != 0) {
    mnOn = 0;
    mnSeen = 0;
  }
}

void VisionComponent::Message(u32 msg) {
  // The start message is tested first: if both parameters hold the same word, that message
  // switches on and never off.
  if (msg == mParams.startmessage) {
    SetOn(true);
  } else if (msg == mParams.stopmessage) {
    SetOn(false);
  }
}

void VisionComponent::Update(float dt) {
  Component::Update(dt);
  if (mnOn == 0) return;
  ComponentContainer* owner = GetOwner();
  const Mtx_t& m = owner->mWorld;
  const V_t eye{m.m[3][0], m.m[3][1], m.m[3][2]};
  const V_t axis{m.m[2][0], m.m[2][1], m.m[2][2]};
  const f32 range = mParams.range;
  const f32 cone = mParams.conecos;
  // Stays 1 unless a ray comes back clear, so no players, no point inside the cone and an
  // obstructed ray all count as not seen. The first clear ray ends both loops.
  int blocked = 1;
  const int players = PlayerMgr::EffectivePlayerCount();
  for (int i = 0; i < players && blocked != 0; ++i) {
    const PersonSim* body = PlayerMgr::GetPersonSim(i);
    if (body == nullptr) continue;
    V_t points[2];
    body->GetHeadPosition(&points[0]);
    body->GetBodyPosition(&points[1]);
    for (const V_t& p : points) {
      if (blocked == 0) break;
      V_t dir{p.x - eye.x, p.y - eye.y, p.z - eye.z};
      const f32 distance = V_Norm(&dir);
      // With a unit axis the dot product is the cosine of the angle off it, so larger means nearer
      // the axis. A full angle of 90 degrees gives a limit of about 0.707, and a point 30 degrees
      // off (0.866) passes.
      if (!(distance < range) || dir.x * axis.x + dir.y * axis.y + dir.z * axis.z < cone) continue;
      const f32 reach = std::fmin(distance, range);
      const V_t to{eye.x + dir.x * reach, eye.y + dir.y * reach, eye.z + dir.z * reach};
      blocked = HavokPhysics::DoRayCast(&eye, &to, kSightFilter, nullptr, nullptr, nullptr);
      if (blocked == 0 && mnSeen == 0) {
        // Marked before sending, so that a stop message handled during SendMsg clears the mark for
        // good.
        mnSeen = 1;
        owner->SendMsg(mParams.entermessage, 0);
      }
    }
  }
  if (blocked != 0 && mnSeen != 0) {
    mnSeen = 0;
    owner->SendMsg(mParams.lostmessage, 0);
  }
}

const void* VisionComponent::PersistenceLoad(const void* p) {
  // mnSeen is not saved: after a load into a new object, a player already in view causes the enter
  // message again.
  SetOn(host::ReadBig<s32>(p) != 0);
  return static_cast<const u8*>(p) + 4;
}

void* VisionComponent::PersistenceSave(void* p) {
  host::WriteBig<s32>(p, static_cast<s32>(mnOn));
  return static_cast<u8*>(p) + 4;
}
