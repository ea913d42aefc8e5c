/*
 * Keeps one small sphere phantom per piece in the physics world and reports which are penetrated
 * by key-framed or fixed bodies. Add creates a probe, Find moves it to its body and queries it
 * through a Presser, and Remove or the destructor takes it out again.
 */
#include "character/ragdollprobes.h"

#include <algorithm>

#include "host/physics/phantom.h"
#include "host/physics/rigidbody.h"
#include "host/physics/shapes.h"
#include "host/physics/world.h"
#include "physics/havokphysics.h"

namespace {

// Hears whether anything that takes a piece off presses into a probe.
class Presser : public hkpCdBodyPairCollector {
 public:
  void addCdBodyPair(const hkpCdBody&, const hkpCdBody& other) override {
    const hkpCollidable* root = other.getRootCollidable();
    if (root == nullptr || root->getType() != HK_BROAD_PHASE_ENTITY) return;
    const hkpRigidBody* body = hkpGetRigidBody(root);
    // Dynamic bodies are passed over further down, so loose objects never count.
    if (body == nullptr || body->hasProperty(RagdollProbes::kPropertySpares)) return;
    const hkpMotion::MotionType motion = body->getMotionType();
    if (motion == hkpMotion::MOTION_KEYFRAMED || motion == hkpMotion::MOTION_FIXED) {
      mbPressed = true;
      // One hit settles the answer, so the query may stop early.
      m_earlyOut = true;
    }
  }
  bool mbPressed = false;
};

}  // namespace

RagdollProbes::~RagdollProbes() {
  for (int p = 0; p < kPieces; ++p) Remove(p);
}

void RagdollProbes::Add(int piece, const hkpRigidBody* body, f32 thickness, unsigned filter) {
  if (piece < 0 || piece >= kPieces || body == nullptr) return;
  // An earlier probe goes first, even if there turns out to be no world for a new one.
  Remove(piece);
  hkpWorld* world = HavokPhysics::GetWorld();
  if (world == nullptr) return;
  // A thickness of 0.1 gives a radius of 0.07; 0.04 would give 0.01 and is raised to 0.02.
  auto* sphere = new hkpSphereShape(std::max(kMinRadius, thickness - kInset));
  hkTransform at;
  at.setIdentity();
  at.m_translation = body->getPosition();
  mapProbes[piece] = new hkpSimpleShapePhantom(sphere, at, filter);
  // The phantom holds its own reference to the shape, so the creator's is dropped.
  sphere->removeReference();
  world->addPhantom(mapProbes[piece]);
}

void RagdollProbes::Remove(int piece) {
  if (!Has(piece)) return;
  hkpSimpleShapePhantom* probe = mapProbes[piece];
  // The probe must leave its world before the last reference held here is released. Clearing the
  // slot makes a repeated call harmless.
  if (probe->getWorld() != nullptr) probe->getWorld()->removePhantom(probe);
  probe->removeReference();
  mapProbes[piece] = nullptr;
}

void RagdollProbes::Find(hkpRigidBody* const bodies[kPieces], u8 touched[kPieces]) {
  for (int p = 0; p < kPieces; ++p) {
    if (mapProbes[p] == nullptr || bodies[p] == nullptr) continue;
    mapProbes[p]->setPosition(bodies[p]->getPosition());
    Presser presser;
    mapProbes[p]->getPenetrations(presser);
    // Entries are only ever set, so the caller has to clear the array beforehand.
    if (presser.mbPressed) touched[p] = 1;
  }
}
