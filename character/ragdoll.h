// A limp body: eleven physics bodies joined by limited joints take over a
// character's skeleton, so that a dead body falls, folds and comes to rest.
//
// The pieces (pelvis, body, head, both upper and lower arms and legs) ride on
// the skeleton's bones of their types; a piece whose bone the skeleton lacks
// gets no body and no joint. Shapes, masses, joint kinds and limits come
// from the built-in tables (standing, or crouched when the left knee is bent
// past a right angle); each body is fitted to its bone as the pose stands:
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
class hkpConstraintInstance;
class hkpRigidBody;
class RagDollAction;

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
  // matrices, world the character's matrix. strong: the pelvis action damps
  // harder. layer13: on the finishing ragdoll layer instead.
  RagDoll(const Mtx_t* world, const BoneArray* bones, const Mtx_t* boneMtx, int strong, int layer13);
  ~RagDoll();
  RagDoll(const RagDoll&) = delete;
  RagDoll& operator=(const RagDoll&) = delete;

  // The limits' blend toward their values.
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
  hkpConstraintInstance* Joint(int piece) const { return mapJoints[piece]; }
  int Bone(int piece) const { return manBones[piece]; }
  const PieceInfo& Info(int piece) const { return mpTable[piece]; }
  float BlendDuration() const { return mbCrouched ? 0.4f : 0.2f; }
  // The joint's limits as they stand now (blended), in the row's order.
  void CurrentLimits(int piece, f32 out[5]) const;

 private:
  void Limits(int piece, f32 k, f32 out[5]) const;
  void ApplyLimits(f32 k);

  const PieceInfo* mpTable;
  RagDollAction* mpAction = nullptr;
  hkpRigidBody* mapBodies[kPieces] = {};
  hkpConstraintInstance* mapJoints[kPieces] = {};  // the joint to the parent piece
  Mtx_t maBodyToBone[kPieces];                     // the bone's world matrix in the body's space
  int manBones[kPieces];                           // bone index, -1 none
  int mnBonePiece[256];                            // bone index -> piece, -1 none
  f32 mfBlendTime = 0.0f;
  int mbCrouched = 0;
  u32 mnCollisionGroup = 0;
};
