// The touch probes of a limp body built from its descriptor: a small sphere
// 3 cm inside the shape of each piece below the chest (the head, arms and
// legs) that follows its body. A key-framed or fixed body that presses into
// a probe (a door or a platform closing on a limb) takes the piece off: the
// ragdoll marks it for removal. What only rests against the piece, the
// ground under it, does not reach the sphere. A body carrying the property
// kPropertySpares never takes a piece off.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

class hkpRigidBody;
class hkpSimpleShapePhantom;

class RagdollProbes : public HeapAllocated {
 public:
  static constexpr int kPieces = 11;
  static constexpr u32 kPropertySpares = 0x773DE69Du;
  // How far inside its piece's shape a probe lies, and its smallest radius.
  static constexpr f32 kInset = 0.03f;
  static constexpr f32 kMinRadius = 0.02f;

  RagdollProbes() = default;
  ~RagdollProbes();
  RagdollProbes(const RagdollProbes&) = delete;
  RagdollProbes& operator=(const RagdollProbes&) = delete;

  // A probe for a piece whose shape is thickness (its smallest half extent
  // or radius) thick, on the ragdoll's collision filter (its own bodies,
  // which share the group, are never heard).
  void Add(int piece, const hkpRigidBody* body, f32 thickness, unsigned filter);
  void Remove(int piece);
  // Each probe moved to its piece's body; touched[piece] becomes 1 for each
  // piece whose probe a key-framed or fixed body reaches.
  void Find(hkpRigidBody* const bodies[kPieces], u8 touched[kPieces]);
  bool Has(int piece) const { return piece >= 0 && piece < kPieces && mapProbes[piece] != nullptr; }

 private:
  hkpSimpleShapePhantom* mapProbes[kPieces] = {};
};
