// The push-box step component: a crate that a person moves one cell at a
// time. In push mode (`canpickup` 0) the person pushes it away or pulls it
// back by `stepsize` along the world X or Z axis; pushed over an edge it
// slides to the edge, tips over it by a quarter turn and falls to the floor
// below. In carry mode the person picks it up, walks with it a step at a
// time, turns with it by quarter turns and puts it down in front, on a step
// at carrying height, or drops it over an edge.
//
// The box has no body of its own: its container's dynamic component's body
// becomes key-framed and follows the container, and the container's mesh
// rotate component draws the mesh with the box's visual matrix, which carries
// the tilt while the box tips. Around every move the objects the box rests on
// or leans against hear the support messages.
//
// A cell is a cube of edge 2h (h = `halflength`): the box's centre stands h
// above the floor it rests on. The person side (where to stand, grab, move,
// push, release) is in pushboxstepmoves.cpp; the person's push-box state
// calls it in the order given in character/personstatelinks.h.
#pragma once

#include <cstddef>

#include "character/personstatelinks.h"
#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "physics/havokphysics.h"

class ComponentContainer;
class MaterialPropertiesComponent;
class PhysicalDynamicComponent;
class SurfacePropertiesComponent;
class hkpRigidBody;
namespace Halvoran::Sound {
class SoundEmitter;
}
namespace VM {
struct VMObject;
}

// The floor rays of the box and of the person's side: how far down they
// reach, and the layer of the push boxes they meet.
namespace pushboxstep {
constexpr f32 kRayDrop = 50.0f;
constexpr unsigned kFilterPushBox = 9;  // layer_dynamic_pushbox
}  // namespace pushboxstep

// The parameter block: 52 bytes, 13 rows.
struct PushBoxStepComponentParams {
  be_u32 isactive;         // active after a persistence reset
  be_u32 startmessage;     // sets the active flag
  be_u32 stopmessage;      // clears it
  be_u32 activatetext;     // the player's prompt near the box
  be_u32 releasetext;      // the prompt while a person holds it
  be_u32 entermessage;     // to the own container as a person begins
  be_u32 exitmessage;      // to the own container as the person is done
  be_u32 startsupportmsg;  // to objects the box comes to rest on or against
  be_u32 endsupportmsg;    // to objects the box leaves
  be_u32 canpickup;        // 0 push mode, else carry mode
  be_f32 stepsize;         // length of one move
  be_f32 halflength;       // half the box's edge
  be_f32 interactdist;     // how near the player may take the box
};
static_assert(sizeof(PushBoxStepComponentParams) == 52 && offsetof(PushBoxStepComponentParams, canpickup) == 36 &&
              offsetof(PushBoxStepComponentParams, interactdist) == 48);

extern const ComponentStructDescEntry aPushBoxStepComponentStructDesc[13];
extern VM::VMObject* PushBoxStepComponent_pClassTable;

class PushBoxStepComponent : public Component, public PersonPushBox {
 public:
  static constexpr u32 kType = Halvoran::Crc32("pushboxstep").Value();
  static constexpr int kTalmyrTypeId = static_cast<int>(Halvoran::Crc32("pushboxstepcomponent").Value());
  static constexpr ComponentParamBlock kParams{sizeof(PushBoxStepComponentParams), aPushBoxStepComponentStructDesc};

  enum State : s32 { kInitialising = 0, kIdle = 1, kPushing = 2, kRotating = 3, kFalling = 4, kTurning = 5 };
  enum Flag : u32 { kActive = 0x2, kMoving = 0x4, kDrop = 0x8, kEdge = 0x10, kGrabbed = 0x20 };
  // ApplyPushForce's answers.
  enum Push : int { kRefused = 0, kPushAway = 1, kPullBack = 2, kTurnToR = 3, kTurnToMinusR = 4 };

  // Who the box rests on or leans against, and the unit direction from that
  // object towards the box.
  struct Support {
    ComponentContainer* object;
    V_t direction;
  };
  struct SupportList {
    static constexpr int kMax = 5;
    int count = 0;
    Support records[kMax]{};
    // A full list keeps what it has (one pass adds at most five).
    void Append(ComponentContainer* object, const V_t& direction);
  };

  // The mesh rotate component's visual-matrix call, installed by the code
  // that builds that component: from the call on it draws with *m (null: its
  // own matrix again).
  using VisualMtxSetter = void (*)(Component* meshRotate, const Mtx_t* m);
  static void SetVisualMtxSetter(VisualMtxSetter setter) { spVisualMtxSetter = setter; }

  PushBoxStepComponent(u32 name, ComponentContainer* owner, const void* params);
  ~PushBoxStepComponent() override;

  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  static void DestroyTalmyrClass();
  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Tags the container's triggers "interact"; finds the material table.
  void Init() override;
  // The state's step, the container's component matrices, the visual matrix.
  void Update(float dt) override;
  // startmessage sets the active flag; otherwise stopmessage clears it.
  void Message(u32 msg) override;
  // Saved: isactive (u32) and the container's local position (3 floats).
  u32 PersistenceSize() override { return 16; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  // Back at the instance record's position; active as `isactive` says.
  void PersistenceReset() override;

  // The person's side (pushboxstepmoves.cpp).
  const Mtx_t* GetInteractPos(const V_t& personPos, int upper) override;
  void SetInUse(PersonSim* person) override { mpPerson = person; }
  void SendEnterMessage() override;
  void SendExitMessage() override;
  void GrabBox() override;
  void MoveBox(const Mtx_t& hold) override;
  int ApplyPushForce(const V_t& direction) override;
  void SetMoveTime(float seconds) override;
  int GetReleaseType() override;
  void ReleaseBox() override;
  void StopPushSfx() override;
  int IsMoving() const override { return mnState == kPushing || mnState == kTurning; }
  int CanPickUp() const override { return mParams.canpickup != 0u; }

  // The box tests: 1 when the move fits.
  int CanPush(const V_t& axis, int sense);
  int CanPushBackward(const V_t& axis);
  int CanTurn(int side);  // 3 towards R, any other value towards -R
  // The number of objects in the span from P to Q widened by h - 0.35.
  int TestPhantomCollision(const V_t& p, const V_t& q);

  // The ground or side ray: from 0.5 above `from` to `to`; the nearest hit
  // on a body owned by another container's component. 1 when found.
  int DoRayCast(V_t* hitPoint, hkpRigidBody** hitBody, const V_t& from, const V_t& to, unsigned filterWord);
  // Side records round `position` into the current (toCurrent) or previous
  // list: mask bits 0x2 +R, 0x4 -R, 0x8 +F, 0x10 -F.
  void GetMsgObjects(const V_t& position, int mask, int toCurrent);
  const Mtx_t& GetBoxMatrix() const;

  // movebox(box, direction 1..4, time, callback) (script).
  static void DMoveBox(int nArgs, int retSlot);
  // The sound manager deleted the sliding emitter.
  static void EmitterDeleteCB(void* box);

  bool IsActive() const { return (mnFlags & kActive) != 0; }
  float HalfLength() const { return mParams.halflength; }
  float Step() const { return mParams.stepsize; }

  PushBoxStepComponentParams mParams;
  Mtx_t mInteractMtx;  // rows: side R, up, facing F, stand point S
  Mtx_t mCarryMtx;     // quarter turn between the hold and the carried box
  Mtx_t mTiltMtx;      // accumulated while tipping over an edge
  Mtx_t mVisualMtx;    // what the mesh is drawn with
  V_t mvTarget{};
  V_t mvMoveDir{};
  V_t mvLogicalPos{};
  V_t mvEdgePoint{};
  s32 mnState = kInitialising;
  f32 mfLandingHeight = 0.0f;
  PersonSim* mpPerson = nullptr;
  f32 mfSpeed = 0.0f;
  f32 mfFallSpeed = 0.0f;
  f32 mfAngularRate = 0.0f;
  f32 mfAngle = 0.0f;
  f32 mfRotationSign = 0.0f;
  void (*mpTipRotation)(Mtx_t*, f32) = nullptr;
  Component* mpMeshRotate = nullptr;
  PhysicalDynamicComponent* mpDynamic = nullptr;
  MaterialPropertiesComponent* mpMaterial = nullptr;
  SurfacePropertiesComponent* mpSurface = nullptr;
  hkpRigidBody* mpBody = nullptr;
  Halvoran::Sound::SoundEmitter* mpSlidingEmitter = nullptr;
  HavokPhysics::RayCastHitObject maRayHits[3]{};
  SupportList mCurrent;
  SupportList mPrevious;
  u32 mnFlags = 0;

 private:
  void UpdateInitializing();
  void UpdatePushing(float dt);
  void UpdateRotating(float dt);
  void UpdateFalling(float dt);
  void UpdateTurning(float dt);

  // The support message to every record of a list whose direction's dot
  // product with `axis` passes the test (all records when test is null).
  void SendSupport(const SupportList& list, u32 msg, bool (*test)(f32 dot), const V_t& axis);
  // The record of the owning container of a body hit by a static ray from
  // `from` down 50, into the current list.
  void AppendStaticBelow(const V_t& from);
  // The container's local position, marked movable.
  void PlaceContainer(const V_t& position);
  // A carried box let go: upright, turned by the quarter turns it was carried
  // through, where it is.
  void StandCarriedBoxUpright();
  // A material sound (attribute of the surface's material) at the box.
  void PlayMaterialSound(u32 event, f32 magnitude);
  int MaterialAttribute(u32 event, f32 magnitude) const;

  static VisualMtxSetter spVisualMtxSetter;
};

using PushBoxStepComponentFactory = ComponentFactoryOf<PushBoxStepComponent, 15>;
