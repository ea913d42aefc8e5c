// A limp body: eleven physics bodies joined by limited joints take over a
// character's skeleton, so that a dead body falls, folds and comes to rest.
//
// The pieces (pelvis, body, head, both upper and lower arms and legs) ride on
// the skeleton's bones of their types; a piece whose bone the skeleton lacks
// gets no body and no joint. A "ragdoll" descriptor, when the character names
// one, gives the bodies (their frames in the skeleton's bind pose, shapes,
// masses, damping) and the joints between them; a piece the descriptor marks
// for removal (see Update) goes with the pieces hanging from it. Without
// one, shapes, masses, joint kinds and limits come from the built-in tables
// (standing, or crouched when the left knee is bent past a right angle); each
// body is then fitted to its bone as the pose stands:
// a capsule from the bone to its next piece's bone (or on along the limb by
// the table's length), the pelvis and body boxes at their bones. Joints sit
// at the child piece's bone: knees and elbows are limited hinges about the
// bone's side axis, the others cone-and-twist joints. The limits start wide
// and tighten to their values over 0.2 s (0.4 s crouched), so that a body
// whose pose lies outside them is not thrown apart. An action on the pelvis
// damps fast motion.
//
// The bodies share one collision group (they never meet each other) on the
// ragdoll layer. Each frame MapToBoneMtx writes the bodies back into the
// pose: a driven bone takes its body's pose, the others follow their parents.
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/types.h"

struct BoneArray;
struct RagdollDesc_t;
class hkpConstraintInstance;
class hkpShape;
class hkpRigidBody;
class RagDollAction;
class RagdollProbes;

class RagDoll : public HeapAllocated {
 public:
  static constexpr int kPieces = 11;
  enum Piece : int {
    kPelvis,
    kBody,
    kHead,
    kUpperArmL,
    kUpperArmR,
    kLowerArmL,
    kLowerArmR,
    kUpperLegL,
    kUpperLegR,
    kLowerLegL,
    kLowerLegR
  };
  // The name id under which a body's object property holds its ragdoll.
  static constexpr u32 kPropertyKey = 0x74A28C4Fu;

  // One row of the built-in tables.
  struct PieceInfo {
    const char* name;
    int boneType;
    int parent;    // -1: none
    int hinge;     // 0: cone-and-twist joint
    int isBox;
    f32 size[3];   // a box's edges; a capsule's length and radius
    // Cone-and-twist: twist min, twist max, plane min, plane max, cone.
    // Hinge: min and max angle.
    f32 limits[5];
    f32 friction;
  };
  static const PieceInfo maPieceInfo[kPieces];
  static const PieceInfo maCrouchedConstraints[kPieces];

  // Builds the bodies at the pose: boneMtx are the pose's model-space bone
  // matrices, world the character's matrix. desc (null: the built-in
  // tables) must have passed RagdollDesc_Check; its frames are placed on the
  // pose through the skeleton's inverse bind matrices invBind. strong: the
  // pelvis action damps harder. layer13: on the finishing ragdoll layer.
  RagDoll(const RagdollDesc_t* desc, const Mtx_t* world, const BoneArray* bones, const Mtx_t* boneMtx,
          const Mtx_t* invBind, int strong, int layer13);
  ~RagDoll();
  RagDoll(const RagDoll&) = delete;
  RagDoll& operator=(const RagDoll&) = delete;

  // The limits' blend toward their values; with a descriptor, the pieces
  // whose touch probes a key-framed or fixed body reached are marked
  // (character/ragdollprobes.h), and the pieces marked for removal go.
  void Update(float dt);
  // Each body driven toward its bone's pose in boneMtx within dt (at least
  // 0.02 s), then pushed by vel.
  void SetBoneVels(const Mtx_t* world, const V_t* vel, const Mtx_t* boneMtx, float dt);
  // The bodies back into the pose and its model-space matrices.
  void MapToBoneMtx(const Mtx_t* world, BoneArray* bones, Mtx_t* boneMtx, float spineOffset);
  // The pelvis body's position (the first body's without a pelvis).
  void GetPos(V_t* out) const;
  // Takes a piece out with every piece hanging from it.
  void RemoveRigidBody(int piece);

  bool IsCrouched() const { return mbCrouched != 0; }
  hkpRigidBody* Body(int piece) const { return mapBodies[piece]; }
  // The joint that holds a piece to the piece above it (null: none).
  hkpConstraintInstance* Joint(int piece) const;
  bool IsHinge(int piece) const;
  int Bone(int piece) const { return manBones[piece]; }
  const PieceInfo& Info(int piece) const { return mpTable[piece]; }
  const RagdollDesc_t* Desc() const { return mpDesc; }
  int NumJoints() const { return mnJoints; }
  float BlendDuration() const { return mbCrouched ? 0.4f : 0.2f; }
  // The joint's limits as they stand now (blended): twist min, twist max,
  // plane min, plane max, cone; a hinge's min and max angle.
  void CurrentLimits(int piece, f32 out[5]) const;
  // Marks a piece to go at the next Update (descriptor ragdolls only).
  void MarkForRemoval(int piece);
  // The collision group its bodies share (bodies of the group never touch).
  u32 CollisionGroup() const { return mnCollisionGroup; }

 private:
  // One joint: the child piece it holds, its kind and its own limits.
  struct JointSlot {
    hkpConstraintInstance* instance;
    int child;
    int hinge;
    f32 limits[5];
  };
  static constexpr int kMaxJoints = 2 * kPieces;

  void FindBones(const BoneArray* bones);
  void BuildFromTables(const Mtx_t* world, const Mtx_t* boneMtx, unsigned filter);
  void BuildFromDesc(const Mtx_t* world, const Mtx_t* boneMtx, const Mtx_t* invBind, unsigned filter);
  hkpRigidBody* AddBody(int piece, hkpShape* shape, const Mtx_t& body, const Mtx_t& bone, f32 mass, f32 friction,
                        f32 restitution, f32 linearDamping, f32 angularDamping, const V_t& inertia,
                        const V_t* centreOfMass, unsigned filter);
  void AddJoint(hkpConstraintInstance* instance, int child, int hinge, const f32 limits[5]);
  const JointSlot* SlotOf(int piece) const;
  void Limits(const JointSlot& joint, f32 k, f32 out[5]) const;
  void ApplyLimits(f32 k);
  void RemoveJoint(JointSlot* joint);

  const RagdollDesc_t* mpDesc;
  const PieceInfo* mpTable;
  RagDollAction* mpAction = nullptr;
  RagdollProbes* mpProbes = nullptr;  // descriptor ragdolls only
  hkpRigidBody* mapBodies[kPieces] = {};
  JointSlot maJoints[kMaxJoints] = {};
  int mnJoints = 0;
  Mtx_t maBodyToBone[kPieces];  // the bone's world matrix in the body's space
  int manBones[kPieces];        // bone index, -1 none
  int manParent[kPieces];       // the piece above, -1 none
  u8 mabRemove[kPieces] = {};
  int mnBonePiece[256];         // bone index -> piece, -1 none
  f32 mfBlendTime = 0.0f;
  int mbCrouched = 0;
  u32 mnCollisionGroup = 0;
};
