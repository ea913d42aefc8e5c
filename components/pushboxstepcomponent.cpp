// The push box's life: finding its body and floor, the moves, the tip over
// an edge, the fall, the support messages, persistence and the factory.
#include "components/pushboxstepcomponent.h"

#include <cmath>

#include "character/personmath.h"
#include "character/personsim.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/instancerecord.h"
#include "host/bigendian.h"
#include "host/os.h"
#include "host/physics/rigidbody.h"
#include "physics/materialpropertiescomponent.h"
#include "physics/physicalbasecomponent.h"
#include "physics/physicaldynamiccomponent.h"
#include "physics/surfacepropertiescomponent.h"
#include "physics/triggercomponent.h"
#include "physics/triggermgr.h"
#include "player/player.h"
#include "sound/soundemitter.h"
#include "sound/soundmgr.h"

using Halvoran::Sound::SoundMgr;
using namespace personmath;

static_assert(PushBoxStepComponent::kType == 0x013183B0u && PushBoxStepComponent::kTalmyrTypeId == 0x19669EB0);

VM::VMObject* PushBoxStepComponent_pClassTable = nullptr;
// While this is null, UpdateInitializing skips the call and the mesh rotate component is not given
// the visual matrix.
PushBoxStepComponent::VisualMtxSetter PushBoxStepComponent::spVisualMtxSetter = nullptr;

#define PBS_FIELD(name, kind) ComponentField(#name, kind, offsetof(PushBoxStepComponentParams, name))
const ComponentStructDescEntry aPushBoxStepComponentStructDesc[13] = {
    PBS_FIELD(isactive, FieldWord),        PBS_FIELD(startmessage, FieldWord),    PBS_FIELD(stopmessage, FieldWord),
    PBS_FIELD(activatetext, FieldWord),    PBS_FIELD(releasetext, FieldWord),     PBS_FIELD(entermessage, FieldWord),
    PBS_FIELD(exitmessage, FieldWord),     PBS_FIELD(startsupportmsg, FieldWord), PBS_FIELD(endsupportmsg, FieldWord),
    PBS_FIELD(canpickup, FieldWord),       PBS_FIELD(stepsize, FieldFloat),       PBS_FIELD(halflength, FieldFloat),
    PBS_FIELD(interactdist, FieldFloat),
};
#undef PBS_FIELD

namespace {

using pushboxstep::kFilterPushBox;
using pushboxstep::kRayDrop;

constexpr f32 kQuarterTurn = 1.5707964f;
constexpr unsigned kFilterStatic = 1;   // layer_static
constexpr u32 kMeshRotateType = Halvoran::Crc32("meshrotate").Value();
constexpr V_t kUp{0.0f, 1.0f, 0.0f};

Mtx_t IdentityMtx() {
  Mtx_t m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// Tests of a support record's direction against the move's axis.
bool Leaving(f32 dot) { return dot < 0.9f; }  // all but the object the box moves away from
// A record's direction points from the neighbour to the box. For a push along +X the neighbour in
// front has direction -X and dot -1 and passes both tests; the one behind has dot 1 and passes
// neither; the floor, recorded with up, has dot 0 and passes only Leaving.
bool Ahead(f32 dot) { return dot < -0.9f; }   // the object the box now leans against

}  // namespace

void PushBoxStepComponent::SupportList::Append(ComponentContainer* object, const V_t& direction) {
  // A record beyond kMax is dropped without notice. Duplicates are not looked for, so an object
  // met on two sides is stored twice and gets its message twice.
  if (count >= kMax) return;
  records[count++] = Support{object, direction};
}

PushBoxStepComponent::PushBoxStepComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner),
      mInteractMtx(IdentityMtx()),
      mCarryMtx(IdentityMtx()),
      mTiltMtx(IdentityMtx()),
      mVisualMtx(IdentityMtx()) {
  kParams.Copy(&mParams, params);
}

PushBoxStepComponent::~PushBoxStepComponent() {
  // The mesh rotate component is not handed its own matrix back: it is its
  // container's, which deletes it with the box, before or after it, and it
  // reads the visual matrix only while both live.
  StopPushSfx();
  // A person using the box rides on its interaction matrix: it gets off.
  if (mpPerson != nullptr) mpPerson->ForgetPushBox(this);
  // A player that pushes it or waits to keeps it over frames too.
  Player::ForgetWorldObject(this, nullptr, nullptr);
}

void PushBoxStepComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void PushBoxStepComponent::Init() {
  ComponentContainer* owner = GetOwner();
  const u32 bits = TriggerMgr::ParseCollisionFilterStr("interact");
  // Walks all components because a container may have several triggers and each needs the interact
  // bits.
  for (u32 i = 0; i < owner->GetNumComponents(); ++i) {
    Component* c = owner->GetComponent(i);
    if (c != nullptr && c->GetType() == TriggerComponent::kType) static_cast<TriggerComponent*>(c)->AddTriggerBits(bits);
  }
  mpMaterial = static_cast<MaterialPropertiesComponent*>(owner->GetComponentByType(MaterialPropertiesComponent::kType));
  mInteractMtx = IdentityMtx();
  mCarryMtx = IdentityMtx();
  // The body and the floor are not looked for here; UpdateInitializing tries again each frame
  // until it has both.
  mnState = kInitialising;
}

void PushBoxStepComponent::Message(u32 msg) {
  if (msg == mParams.startmessage) {
    mnFlags |= kActive;
  } else if (msg == mParams.stopmessage) {
    mnFlags &= ~kActive;
  }
}

void PushBoxStepComponent::Update(float dt) {
  switch (mnState) {
    case kInitialising:
      UpdateInitializing();
      break;
    case kPushing:
      UpdatePushing(dt);
      break;
    case kRotating:
      UpdateRotating(dt);
      break;
    case kFalling:
      UpdateFalling(dt);
      break;
    case kTurning:
      UpdateTurning(dt);
      break;
    default:
      break;
  }
  ComponentContainer* owner = GetOwner();
  // The states write only the container's local matrix through PlaceContainer, so the container is
  // updated before its world matrix is read for the visual one. The tilt stands on the left and so
  // turns the box about its own origin before the world placement.
  owner->UpdateCompMtx();
  mVisualMtx = CanPickUp() != 0 ? owner->mWorld : Mul(mTiltMtx, owner->mWorld);
}

const Mtx_t& PushBoxStepComponent::GetBoxMatrix() const { return GetOwner()->mWorld; }

// ---- the states ----

void PushBoxStepComponent::UpdateInitializing() {
  ComponentContainer* owner = GetOwner();
  if (mpBody == nullptr) {
    mpDynamic = static_cast<PhysicalDynamicComponent*>(owner->GetComponentByType(PhysicalDynamicComponent::kType));
    mpBody = mpDynamic != nullptr ? mpDynamic->GetRigidBody() : nullptr;
    if (mpBody != nullptr) {
      // Keyframed motion leaves the moving to this component: gravity and contacts do not push the
      // body.
      mpBody->setMotionType(hkpMotion::MOTION_KEYFRAMED, HK_ENTITY_ACTIVATION_DO_ACTIVATE,
                            HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK);
      mpDynamic->SetDynamic(0);
    }
  }
  if (mpMeshRotate == nullptr) {
    const V_t from = owner->GetWorldPosition();
    const V_t to = Sub(from, V_t{0.0f, kRayDrop, 0.0f});
    V_t hit{};
    hkpRigidBody* floor = nullptr;
    if (DoRayCast(&hit, &floor, from, to, kFilterPushBox) != 0) {
      Component* rotate = owner->GetComponentByType(kMeshRotateType);
      // Without its mesh rotate component the box is outside what it
      // supports: it stays here, as without a floor.
      if (rotate != nullptr) {
        mpSurface = HavokPhysics::GetObjectSurfaceComponent(floor);
        if (PhysicalBaseComponent* below = HavokPhysics::GetObjectComponent(floor))
          mCurrent.Append(below->GetOwner(), kUp);
        mTiltMtx = IdentityMtx();
        mpMeshRotate = rotate;
        if (spVisualMtxSetter != nullptr) spVisualMtxSetter(mpMeshRotate, &mVisualMtx);
        // The neighbours hear the box once: the step is not repeated while
        // the body is still missing, so the lists never overfill.
        GetMsgObjects(owner->GetWorldPosition(), 30, 1);
        SendSupport(mCurrent, mParams.startsupportmsg, nullptr, V_t{});
        // Keeps the objects that were told of the support; the next move sends its end messages to
        // this list.
        mPrevious = mCurrent;
      }
    }
  }
  // Either half may be found first. Each is looked up only while its pointer is null, so the
  // finished half is not repeated.
  if (mpMeshRotate != nullptr && mpBody != nullptr) mnState = kIdle;
}

void PushBoxStepComponent::UpdatePushing(float dt) {
  if ((mnFlags & kMoving) == 0) return;
  V_t step = Scale(mvMoveDir, mfSpeed * dt);
  // Pushing is level: height changes only by tipping and falling.
  step.y = 0.0f;
  const bool edge = (mnFlags & kEdge) != 0;
  const V_t goal = edge ? mvEdgePoint : mvTarget;
  const V_t remaining = Sub(goal, mvLogicalPos);
  V_t stand = Row(mInteractMtx, 3);
  // Compares squared lengths. With a step of 0.05 and 0.12 left, 0.0025 is below 0.0144 and the
  // full step is taken. With 0.02 left, 0.0025 is above 0.0004, so the move ends below and
  // advances by the 0.02 only, without passing the goal.
  if (LenSq(step) <= LenSq(remaining)) {
    mvLogicalPos = Add(mvLogicalPos, step);
    SetRow(&mInteractMtx, 3, Add(stand, step), 1.0f);
    return;
  }
  // A move to an edge sends nothing here: its end messages go out when the tip is complete and its
  // start messages on landing.
  if (!edge && CanPickUp() == 0) {
    SendSupport(mPrevious, mParams.endsupportmsg, Leaving, mvMoveDir);
    SendSupport(mCurrent, mParams.startsupportmsg, Ahead, mvMoveDir);
  }
  mnFlags &= ~kMoving;
  mfSpeed = 0.0f;
  SetRow(&mInteractMtx, 3, Add(stand, remaining), 1.0f);
  mvLogicalPos = goal;
  if (!edge) {
    mnState = kIdle;
    return;
  }
  // The tip starts from exactly this point, as UpdateRotating works out each position from
  // mvEdgePoint.
  PlaceContainer(mvEdgePoint);
  mnState = kRotating;
  mnFlags &= ~(kEdge | kGrabbed);
}

void PushBoxStepComponent::UpdateRotating(float dt) {
  const f32 h = HalfLength();
  // The step uses the rate from before this frame's increase. With a rate of 1.0 and dt 0.1 the
  // box turns by 0.1 and the next frame starts at 1.98.
  f32 s = mfAngularRate * dt;
  mfAngularRate += 9.8f * dt;
  const f32 a = mfAngle + s;
  V_t position;
  if (a >= kQuarterTurn) {
    SendSupport(mPrevious, mParams.endsupportmsg, Leaving, mvMoveDir);
    // This is the formula of the other branch at a right angle, where up has turned into the move
    // direction. With h 0.5 the origin ends 0.5 beyond the edge and 0.5 below it.
    position = Sub(Add(mvEdgePoint, Scale(mvMoveDir, h)), V_t{0.0f, h, 0.0f});
    mnState = kFalling;
    // Only the rest of the quarter turn is applied: from angle 1.50 a step of 0.10 would reach
    // 1.60, so it is cut to about 0.0708.
    s = kQuarterTurn - mfAngle;
    mfAngle += s;
    mfFallSpeed = -mfAngularRate;
  } else {
    mfAngle = a;
    Mtx_t m;
    if (mpTipRotation != nullptr) {
      mpTipRotation(&m, a * mfRotationSign);
    } else {
      m = IdentityMtx();
    }
    // Swings the point h above the origin about the edge, then puts the origin straight below it
    // again. The container stays upright; the turning shows only through mTiltMtx.
    const V_t up{0.0f, h, 0.0f};
    V_t turned;
    Mtx_MulV(&m, &up, &turned);
    position = Sub(Add(mvEdgePoint, turned), up);
  }
  Mtx_t tip = IdentityMtx();
  // Turns by this frame's step s and not by the whole angle, because mTiltMtx already holds the
  // earlier steps.
  if (mpTipRotation != nullptr) mpTipRotation(&tip, s * mfRotationSign);
  mTiltMtx = Mul(tip, mTiltMtx);
  PlaceContainer(position);
}

void PushBoxStepComponent::UpdateFalling(float dt) {
  ComponentContainer* owner = GetOwner();
  // The speed is changed before it is used: from -1.0 with dt 0.1 it becomes -2.96 and the box
  // drops by 0.296.
  mfFallSpeed += -19.6f * dt;
  const V_t at = owner->GetWorldPosition();
  f32 y = at.y + mfFallSpeed * dt;
  // Clamps to the landing height, so a long frame cannot carry the box below it.
  if (y < mfLandingHeight) {
    y = mfLandingHeight;
    mnState = kIdle;
    // The old supports belong to the place the box fell from. Setting the count is enough, since
    // readers stop there.
    mCurrent.count = 0;
    const V_t landing{at.x, y, at.z};
    // Rays start from the computed landing point because the container is placed only at the end
    // of this function.
    AppendStaticBelow(landing);
    GetMsgObjects(landing, 30, 1);
    SendSupport(mCurrent, mParams.startsupportmsg, nullptr, V_t{});
    mPrevious = mCurrent;
    if (mpMaterial != nullptr && mpSurface != nullptr) {
      // The fall speed is negative, and the material lookup is given its size.
      const f32 v = std::fabs(mfFallSpeed);
      PlayMaterialSound(Halvoran::Crc32("sound_landing").Value(), v);
      const int effect = MaterialAttribute(Halvoran::Crc32("particle_landing").Value(), v);
      if (effect != 0) {
        // The effect stands with its Z along the box's X: rows Z, X, Y of
        // the box's world matrix.
        const Mtx_t& w = owner->mWorld;
        Mtx_t m = w;
        SetRow(&m, 0, Row(w, 2), 0.0f);
        SetRow(&m, 1, Row(w, 0), 0.0f);
        SetRow(&m, 2, Row(w, 1), 0.0f);
        SetRow(&m, 3, landing, 1.0f);
        if (ComponentContainer* fx =
                ComponentContainerMgr::CreateContainer(&m, static_cast<u32>(effect), 0, 0, 0, nullptr))
          fx->Release();
      }
    }
  }
  PlaceContainer(V_t{at.x, y, at.z});
}

void PushBoxStepComponent::UpdateTurning(float dt) {
  const f32 a = mfAngle + mfAngularRate * dt;
  f32 s;
  // Cuts the last step as the tip does, so overshoot does not add up over several turns. Only the
  // interaction frame turns here; the box keeps its orientation.
  if (a >= kQuarterTurn) {
    s = kQuarterTurn - mfAngle;
    mfAngle = kQuarterTurn;
    mnState = kIdle;
  } else {
    s = mfAngularRate * dt;
    mfAngle = a;
  }
  Mtx_t turn;
  Mtx_EulerY(&turn, s * mfRotationSign);
  // Turned first, the frame turns about its own stand point.
  mInteractMtx = Mul(turn, mInteractMtx);
}

// ---- rays and support records ----

int PushBoxStepComponent::DoRayCast(V_t* hitPoint, hkpRigidBody** hitBody, const V_t& from, const V_t& to,
                                    unsigned filterWord) {
  // Only the start is raised. A ray down from y 2 begins at 2.5, and a ray to the side slopes down
  // by 0.5 to its end.
  const V_t start{from.x, from.y + 0.5f, from.z};
  // Asks for up to three hits, so that the box's own body can be passed over and something behind
  // it still found.
  const int n = HavokPhysics::DoRayCastList(&start, &to, filterWord, maRayHits, 3);
  if (n <= 0) {
    *hitPoint = V_t{0.0f, 0.0f, 0.0f};
    return 0;
  }
  for (int i = 0; i < n && maRayHits[i].body != nullptr; ++i) {
    PhysicalBaseComponent* owner = HavokPhysics::GetObjectComponent(maRayHits[i].body);
    // Bodies without a component and the box itself are skipped. If nothing else was hit, the
    // function returns 0 with both outputs unwritten, so callers set them beforehand.
    if (owner == nullptr || owner->GetOwner() == GetOwner()) continue;
    *hitBody = maRayHits[i].body;
    *hitPoint = Add(start, Scale(Sub(to, start), maRayHits[i].fraction));
    return 1;
  }
  return 0;
}

// The mask picks sides of the interaction frame, not of the box: 30 is 2 + 4 + 8 + 16, all four.
// Each ray reaches twice the half length, so with 0.5 it ends 1.0 from the position.
void PushBoxStepComponent::GetMsgObjects(const V_t& position, int mask, int toCurrent) {
  SupportList& list = toCurrent != 0 ? mCurrent : mPrevious;
  const f32 reach = 2.0f * HalfLength();
  const V_t r = Row(mInteractMtx, 0);
  const V_t f = Row(mInteractMtx, 2);
  const struct {
    int bit;
    V_t toward;
  } sides[] = {{0x2, r}, {0x4, Scale(r, -1.0f)}, {0x8, f}, {0x10, Scale(f, -1.0f)}};
  for (const auto& side : sides) {
    if ((mask & side.bit) == 0) continue;
    V_t hit{};
    hkpRigidBody* body = nullptr;
    if (DoRayCast(&hit, &body, position, Add(position, Scale(side.toward, reach)), 18) == 0) continue;
    if (PhysicalBaseComponent* c = HavokPhysics::GetObjectComponent(body))
      list.Append(c->GetOwner(), Scale(side.toward, -1.0f));
  }
}

void PushBoxStepComponent::AppendStaticBelow(const V_t& from) {
  V_t hit{};
  hkpRigidBody* body = nullptr;
  if (DoRayCast(&hit, &body, from, Sub(from, V_t{0.0f, kRayDrop, 0.0f}), kFilterStatic) == 0) return;
  if (PhysicalBaseComponent* c = HavokPhysics::GetObjectComponent(body)) mCurrent.Append(c->GetOwner(), kUp);
}

// A null test sends to every object in the list, and the axis is then not used.
void PushBoxStepComponent::SendSupport(const SupportList& list, u32 msg, bool (*test)(f32), const V_t& axis) {
  for (int i = 0; i < list.count; ++i) {
    const Support& s = list.records[i];
    if (s.object == nullptr || (test != nullptr && !test(Dot(s.direction, axis)))) continue;
    s.object->SendMsg(msg, 1);
  }
}

void PushBoxStepComponent::PlaceContainer(const V_t& position) {
  ComponentContainer* owner = GetOwner();
  // Writes only the position row, so the container's orientation is kept.
  SetRow(&owner->mLocal, 3, position, 1.0f);
  owner->mvFlags |= CONTAINER_FLAG_MOVABLE;
}

int PushBoxStepComponent::MaterialAttribute(u32 event, f32 magnitude) const {
  // Zero means no entry: the callers then play no sound and create no effect.
  if (mpMaterial == nullptr || mpSurface == nullptr) return 0;
  return mpMaterial->GetMaterialAttribute(static_cast<int>(static_cast<u32>(mpSurface->Record().materialId)),
                                          static_cast<int>(event), magnitude);
}

void PushBoxStepComponent::PlayMaterialSound(u32 event, f32 magnitude) {
  const int sound = MaterialAttribute(event, magnitude);
  SoundMgr* mgr = SoundMgr::GetIfCreated();
  if (sound == 0 || mgr == nullptr) return;
  const V_t at = GetOwner()->GetWorldPosition();
  mgr->Play(Halvoran::Crc32::FromValue(static_cast<u32>(sound)), Halvoran::Math::Vector3(at));
}

// ---- persistence ----

const void* PushBoxStepComponent::PersistenceLoad(const void* p) {
  const auto* bytes = static_cast<const u8*>(p);
  const u32 active = host::ReadBig<u32>(bytes);
  // The parameter is replaced as well because PersistenceSave writes the active word from it;
  // otherwise a save after this load would store the old value.
  mParams.isactive = active;
  PlaceContainer(V_t{host::ReadBig<f32>(bytes + 4), host::ReadBig<f32>(bytes + 8), host::ReadBig<f32>(bytes + 12)});
  if (active != 0u) {
    mnFlags |= kActive;
  } else {
    mnFlags &= ~kActive;
  }
  return bytes + 16;
}

void* PushBoxStepComponent::PersistenceSave(void* p) {
  auto* bytes = static_cast<u8*>(p);
  // Saves the local position, the same row PlaceContainer writes on load, so no conversion from
  // world space is needed.
  const Mtx_t& local = GetOwner()->mLocal;
  host::WriteBig<u32>(bytes, mParams.isactive);
  host::WriteBig<f32>(bytes + 4, local.m[3][0]);
  host::WriteBig<f32>(bytes + 8, local.m[3][1]);
  host::WriteBig<f32>(bytes + 12, local.m[3][2]);
  return bytes + 16;
}

void PushBoxStepComponent::PersistenceReset() {
  // Without an instance record the box stays where it is, and only the active flag is reset.
  if (const RomInstance* record = GetOwner()->GetRomInstance())
    PlaceContainer(V_t{record->position[0], record->position[1], record->position[2]});
  if (mParams.isactive != 0u) {
    mnFlags |= kActive;
  } else {
    mnFlags &= ~kActive;
  }
}

template class ComponentFactoryOf<PushBoxStepComponent, 15>;
