/*
 * Turns a message or a reset into a timed series of seeker fumes. Init copies the parameters into
 * one tuning record, which the launched fumes share by pointer. Update then counts down, launches,
 * reports the end of the series and drops dead fumes from the list. Each listed fume carries a
 * holder count raised here, which keeps the manager from deleting it in its update until this
 * component lets go. Kill, reset and destruction therefore go through ClearSeekers, which also
 * cuts the fumes loose from the record.
 */
#include "components/seekerfumeemittercomponent.h"

#include <cstdlib>

#include "components/randomfactors.h"
#include "components/seekerfume.h"
#include "components/seekerfumemgr.h"
#include "entity/componentcontainer.h"
#include "host/bigendian.h"
#include "host/os.h"

static_assert(SeekerFumeEmitterComponent::kType == 0xA1ECC595u);
template class ComponentFactoryOf<SeekerFumeEmitterComponent>;

using EmitterParams = SeekerFumeEmitterComponentParams;
// The field's C++ name is also the name in the data, so renaming a field listed this way changes
// its id.
#define SFE_FIELD(name, kind) ComponentField(#name, kind, offsetof(EmitterParams, name))
// For rows whose id is written out: the field's name gives only the offset, and the id stays
// whatever the field is called.
#define SFE_FIELD_ID(id, field, kind) ComponentStructDescEntry{id, kind, offsetof(EmitterParams, field), 0, nullptr, 0}
const ComponentStructDescEntry aSeekerFumeEmitterComponentStructDesc[28] = {
    SFE_FIELD(isactive, FieldWord),
    SFE_FIELD(startmessage, FieldWord),
    SFE_FIELD(stopmessage, FieldWord),
    SFE_FIELD(donemessage, FieldWord),
    SFE_FIELD_ID(0xC6789F78u, killmessage, FieldWord),
    SFE_FIELD(spread, FieldVector),
    SFE_FIELD(number, FieldWord),
    SFE_FIELD(time, FieldFloat),
    SFE_FIELD_ID(0x2E05B6D2u, wobble, FieldVector),
    SFE_FIELD(wobbletime, FieldFloat),
    SFE_FIELD_ID(0xFCD4A2B2u, wobblestopdistance, FieldFloat),
    SFE_FIELD(gravity, FieldFloat),
    SFE_FIELD(speed, FieldFloat),
    SFE_FIELD_ID(0x29BB6F44u, lockradious, FieldFloat),
    SFE_FIELD_ID(0xED2E4E40u, lockwaittime, FieldFloat),
    SFE_FIELD(range, FieldFloat),
    SFE_FIELD(lifetime, FieldFloat),
    SFE_FIELD(mesh, FieldWord),
    SFE_FIELD(particles, FieldWord),
    SFE_FIELD_ID(0x7913BE01u, rayradius, FieldFloat),
    SFE_FIELD_ID(0xD4FFCF0Fu, trailballlength, FieldWord),
    SFE_FIELD(isreturning, FieldWord),
    SFE_FIELD(isnolockon, FieldWord),
    SFE_FIELD(isspinattackable, FieldWord),
    SFE_FIELD(isexplodeoncontact, FieldWord),
    SFE_FIELD(explosion, FieldWord),
    SFE_FIELD(damage, FieldFloat),
    SFE_FIELD(damagetime, FieldFloat),
};
#undef SFE_FIELD_ID
#undef SFE_FIELD

SeekerFumeEmitterComponent::SeekerFumeEmitterComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

SeekerFumeEmitterComponent::~SeekerFumeEmitterComponent() {
  // Flush deletes fumes even while they are held, so when the manager lists none the pointers here
  // are not followed.
  if (!mFumes.empty() && SeekerFumeMgr::GetCount() > 0) ClearSeekers();
}

void SeekerFumeEmitterComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

// Leaves the emitter inactive even when `isactive` is set; PersistenceReset is what acts on that
// parameter.
void SeekerFumeEmitterComponent::Init() {
  mnActive = 0;
  mnLaunched = 0;
  mnHeld = 0;
  mvTimer = 0.0f;
  mpOwner = nullptr;
  mFumes.clear();
  // The record has no parameter for the fade, the cone or the steering gain:
  // they keep the descriptor's defaults (fade on, 30 degrees, 2).
  SeekerFumeDesc_SetDefaults(&mRecord);
  const EmitterParams& p = mParams;
  SeekerFumeDesc& r = mRecord;
  for (int i = 0; i < 3; ++i) r.wobble[i] = p.wobble[i].get();
  r.wobbletime = p.wobbletime.get();
  r.wobblestopdistance = p.wobblestopdistance.get();
  r.gravity = p.gravity.get();
  r.speed = p.speed.get();
  r.lockradious = p.lockradious.get();
  r.lockwaittime = p.lockwaittime.get();
  r.lockonrange = p.range.get();
  r.lifetime = p.lifetime.get();
  r.rayid = p.mesh.get();
  r.trailparticles = p.particles.get();
  r.rayradius = p.rayradius.get();
  r.trailballlength = p.trailballlength.get();
  r.isreturning = p.isreturning.get();
  r.isnolockon = p.isnolockon.get();
  r.isspinattackable = p.isspinattackable.get();
  r.isexplodeoncontact = p.isexplodeoncontact.get();
  r.expparticle = p.explosion.get();
  r.damage = p.damage.get();
  r.damagetime = p.damagetime.get();
}

void SeekerFumeEmitterComponent::Start() {
  mnActive = 1;
  mnLaunched = 0;
  // A zero timer makes the first launch due at the next Update. With `number` 3, `time` 0.5 and
  // steps of 0.25, the launches fall on updates 1, 3 and 5.
  mvTimer = 0.0f;
}

void SeekerFumeEmitterComponent::LaunchOne() {
  const Mtx_t& m = GetOwner()->mWorld;
  // Row 2 of the world matrix is the object's z axis. The spread is then added along the world's
  // axes, not the object's.
  V_t direction{m.m[2][0], m.m[2][1], m.m[2][2]};
  direction.x += RandomSignedFactor() * mParams.spread[0];
  direction.y += RandomSignedFactor() * mParams.spread[1];
  direction.z += RandomSignedFactor() * mParams.spread[2];
  // The fume's constructor takes a unit vector, and the spread has changed the length.
  V_Norm(&direction);
  // Counted before the launch is tried, so a failed launch still uses up one of `number`.
  // Otherwise a series that cannot launch would never finish.
  ++mnLaunched;
  SeekerFume* fume = SeekerFume::Launch(&m, &direction, &mRecord, mpOwner);
  if (fume == nullptr) return;
  // A fume the emitter cannot list flies on the emitter's tuning, which
  // nothing would take from it when the emitter goes: it is let go of at
  // once, as a kill does (the manager deletes it at its next update).
  if (!mFumes.push_back(fume)) {
    OSReport("SeekerFumeEmitter: no room to hold another fume; the one launched is let go\n");
    fume->Abandon();
    return;
  }
  // Raised only once the fume is listed, so each count has a list entry through which it is
  // lowered again.
  ++fume->mnHolders;
  ++mnHeld;
}

void SeekerFumeEmitterComponent::Update(float dt) {
  Component::Update(dt);
  if (mnActive != 0) {
    mvTimer -= dt;
    if (mvTimer <= 0.0f && mnLaunched < mParams.number) {
      // The timer is set afresh and the overshoot is dropped, so there is at most one launch per
      // update and the gap rounds up to whole steps: `time` 0.5 with steps of 0.3 gives 0.6
      // seconds.
      mvTimer = mParams.time;
      LaunchOne();
    }
    // While active, this needs all launches made and no fume held. Dead fumes leave the list
    // further down, so the message goes out an update after the last one is let go. With `number`
    // 0 it goes out at the first update.
    if (mParams.donemessage != 0u && IsDead() == 1) {
      GetOwner()->SendMsg(mParams.donemessage, 0);
      mnActive = 0;
    }
  }
  // Runs while inactive too, so fumes still flying after a stop are released in time. Walking
  // backwards, an erase moves only entries already looked at.
  for (std::size_t i = mFumes.size(); i-- > 0;) {
    SeekerFume* fume = mFumes[i];
    if (fume->IsDead() == 0) continue;
    --fume->mnHolders;
    mFumes.erase(mFumes.begin() + static_cast<std::ptrdiff_t>(i));
    --mnHeld;
  }
}

void SeekerFumeEmitterComponent::Message(u32 msg) {
  // A message parameter left at 0 would otherwise match message 0.
  if (msg == 0u) return;
  if (msg == mParams.startmessage) {
    Start();
  } else if (msg == mParams.stopmessage) {
    // Fumes in flight carry on and stay held. No `donemessage` follows, because Update sends it
    // only while active.
    mnActive = 0;
  } else if (msg == mParams.killmessage && !mFumes.empty()) {
    ClearSeekers();
    mnActive = 0;
  }
}

void SeekerFumeEmitterComponent::ClearSeekers() {
  while (!mFumes.empty()) {
    SeekerFume* fume = mFumes.back();
    // Abandon comes while the fume is still held; with the count lowered after it, the manager's
    // next update can delete the fume.
    fume->Abandon();
    --fume->mnHolders;
    mFumes.pop_back();
    --mnHeld;
  }
}

int SeekerFumeEmitterComponent::IsDead() {
  if (!mFumes.empty()) return 0;
  // An active series between launches is not dead: with 1 of 3 launched and that fume gone, this
  // gives 0.
  return mnLaunched >= mParams.number || mnActive == 0 ? 1 : 0;
}

void* SeekerFumeEmitterComponent::PersistenceSave(void* p) {
  host::WriteBig<u32>(p, mnActive);
  return static_cast<u8*>(p) + 4;
}

const void* SeekerFumeEmitterComponent::PersistenceLoad(const void* p) {
  mnActive = host::ReadBig<u32>(p);
  // Moves on by the four bytes PersistenceSave wrote, so the next reader starts at its own data.
  return static_cast<const u8*>(p) + 4;
}

void SeekerFumeEmitterComponent::PersistenceReset() {
  // The fumes in flight belong to the state before the reset: they are let
  // go as a kill does. Only forgetting them would keep them held for ever,
  // reading this component's record after it goes.
  if (!mFumes.empty() && SeekerFumeMgr::GetCount() > 0) ClearSeekers();
  // Also empties the list when the manager had no fumes and ClearSeekers was skipped.
  mFumes.clear();
  mnHeld = 0;
  if (mParams.isactive != 0u) {
    Start();
  } else {
    mnActive = 0;
  }
}
