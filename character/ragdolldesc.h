// The "ragdoll" descriptor: a ragdoll's eleven bodies and the joints between
// them, as a text descriptor file describes them, for a character whose
// ragdoll should not be the built-in one.
//
// The record is also the data of a binary descriptor record, so its layout
// (3968 bytes, big-endian) is a file format. The text reader brings every
// record into body space when the record ends: a body's frame becomes its
// rotation and position placed by its transform, its centre of mass is
// taken into that frame, and each joint's pivots and directions are taken
// into the frames of its two bodies. A record read from a binary file is
// used only once RagdollDesc_Check has found it sound (counts, body indices
// and every number finite).
#pragma once

#include <cstddef>

#include "character/bevec.h"
#include "core/crc32.h"
#include "host/bigendian.h"
#include "host/types.h"

struct XML;

constexpr int kRagdollDescPieces = 11;
constexpr u32 kRagdollDescTypeId = 0x74A28C4Fu;
static_assert(kRagdollDescTypeId == Halvoran::Crc32("ragdoll").Value());

// The pieces' names, in piece order (pelvis, body, head, upper arms, lower
// arms, upper legs, lower legs; left before right).
extern const char* const RagdollDesc_apzBodies[kRagdollDescPieces];

struct RagdollBodyDesc {
  be_f32 mass;
  be_f32 linearDamping;
  be_f32 angularDamping;
  be_f32 friction;
  be_f32 restitution;
  BeV_t position;
  BeQ_t rotation;
  BeV_t inertia;
  BeV_t centreOfMass;
  be_f32 transform[4][4];  // rows; the fourth column 0, 0, 0, 1
  be_s32 isBox;
  BeV_t halfExtents;
};

struct RagdollConstraintDesc {
  be_u32 bodyA;
  be_u32 bodyB;
  BeV_t pivotA;
  BeV_t pivotB;
  BeV_t planeA;
  BeV_t planeB;
  BeV_t twistA;
  BeV_t twistB;
  be_f32 coneMin;
  be_f32 planeMin;
  be_f32 planeMax;
  be_f32 twistMin;
  be_f32 twistMax;
  be_f32 friction;
};

struct RagdollHingeDesc {
  be_u32 bodyA;
  be_u32 bodyB;
  BeV_t pivotA;
  BeV_t pivotB;
  BeV_t axleA;
  BeV_t axleB;
  BeV_t perpA1;
  BeV_t perpA2;
  BeV_t perpB;
  be_f32 minAngle;
  be_f32 maxAngle;
  be_f32 friction;
};

struct RagdollDesc_t {
  RagdollBodyDesc bodies[kRagdollDescPieces];
  be_u32 numRagdollConstraints;
  RagdollConstraintDesc ragdollConstraints[kRagdollDescPieces];
  be_u32 numHingeConstraints;
  RagdollHingeDesc hingeConstraints[kRagdollDescPieces];
};

static_assert(sizeof(RagdollBodyDesc) == 152 && offsetof(RagdollBodyDesc, transform) == 72 &&
              offsetof(RagdollBodyDesc, isBox) == 136);
static_assert(sizeof(RagdollConstraintDesc) == 104 && offsetof(RagdollConstraintDesc, coneMin) == 80);
static_assert(sizeof(RagdollHingeDesc) == 104 && offsetof(RagdollHingeDesc, minAngle) == 92);
static_assert(sizeof(RagdollDesc_t) == 3968 && offsetof(RagdollDesc_t, numRagdollConstraints) == 1672 &&
              offsetof(RagdollDesc_t, ragdollConstraints) == 1676 &&
              offsetof(RagdollDesc_t, numHingeConstraints) == 2820 &&
              offsetof(RagdollDesc_t, hingeConstraints) == 2824);

// The piece of a name; an unknown name gives the pelvis (0).
int RagdollDesc_PieceOf(const char* name);
// The text reader of a record's rows (after its opening row); returns the
// record's name id.
int RagdollDesc_XML(XML* xml, void* record);
// Registers the type "ragdoll"; 1 when done.
int RagdollDesc_Register();
// Whether a record is fit to build a ragdoll from: counts at most 11, body
// indices below 11, every number finite, masses and half extents not
// negative. why (when given) gets what is wrong.
bool RagdollDesc_Check(const RagdollDesc_t* desc, const char** why);
