// What a person's physics body hears of the world: the listeners that the
// person locomotions attach to the character proxy, to the upright rigid
// body and to the world's step, and the proxy itself with its frame-skipping
// state.
//
// The interaction listener decides three things the game relies on: slopes
// steeper than about 31 degrees get a vertical wall in the proxy's solver
// (persons cannot walk up them), a person touching only such slopes counts
// as unsupported, and what a person touches reacts (hurting surfaces damage
// it, collision-listener components hear of the hit, pushed bodies make
// their impact sound, and only pushable bodies and seeker fumes move).
#pragma once

#include "core/crc32.h"
#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/physics/characterproxy.h"
#include "host/physics/world.h"
#include "host/types.h"

class PersonSim;

// The character proxy of a person, with the frame-skipping state of its
// locomotion (integrated every mnSkipFrames + 1 updates, drawn gliding).
class PersonProxy : public hkpCharacterProxy {
 public:
  // mnFrame starts at a random phase in [0, skipFrames] so that the costs of
  // many persons spread over frames.
  PersonProxy(const hkpCharacterProxyCinfo& info, int skipFrames);

  s32 mnFrame;
  s32 mnSkipFrames;
  V_t mvSmoothPos;   // displayed position, gliding toward the proxy's
  V_t mvPendingVel;  // handed over by the last CalcNewPosition
  f32 mfAccumTime = 0;
};

// On the person's rigid body; hears every contact and does nothing with it.
class PersonCollisionListener : public hkpCollisionListener, public HeapAllocated {
 public:
  explicit PersonCollisionListener(PersonSim* person) : mpPerson(person) {}
  void contactPointAddedCallback(hkpContactPointAddedEvent&) override {}

  PersonSim* mpPerson;
};

class PersonProxyInteractionListener : public hkpCharacterProxyListener, public HeapAllocated {
 public:
  // Property of a body being thrown by a person: it carries nobody along.
  static constexpr u32 kPropertyThrown = 0x007269B7u;
  static constexpr u32 kPropertySeekerFume = Halvoran::Crc32("seekerfume").Value();
  // Contacts whose normal's y exceeds this lean upward.
  static constexpr f32 kUpward = 0.01f;
  // Upward contacts whose normal's y is below this are too steep to walk.
  static constexpr f32 kWalkable = 0.86f;
  static constexpr int kMaxWalls = 4;
  // The largest surface velocity the proxy's solver takes, per component.
  static constexpr f32 kMaxSurfaceVelocity = 10.0f;
  // The push a seeker fume gets when the person does not stop it.
  static constexpr f32 kSeekerFumePush = 3.0f;
  // Sound event of a material pair (the material table's second key).
  static constexpr u32 kImpactSoundEvent = 0x69D5F703u;

  explicit PersonProxyInteractionListener(PersonSim* person) : mpPerson(person) {}

  void processConstraintsCallback(const hkArray<hkpRootCdPoint>& manifold, hkpSimplexSolverInput& input) override;
  void contactPointAddedCallback(const hkpRootCdPoint& point) override;
  void objectInteractionCallback(hkpCharacterProxy* proxy, const hkpCharacterObjectInteractionEvent& event,
                                 hkpCharacterObjectInteractionResult& result) override;

  PersonSim* mpPerson;
  // 1 when the last solve found no walkable upward contact.
  s32 mbNoWalkableContact = 0;
  s32 mnUnused = 0;
};

// Integrates the proxy of the spline-constrained locomotion inside the
// world's step, every mnSkipFrames + 1 steps with the velocities handed over
// in between summed, so that one integration covers the skipped steps. A
// step in which its person's balance is held leaves the proxy as it is, the
// velocity handed over kept for the next.
class PersonProxyPostCollideListener : public hkpWorldPostCollideListener, public HeapAllocated {
 public:
  PersonProxyPostCollideListener(hkpCharacterProxy* proxy, int skipFrames, const PersonSim* person = nullptr);
  void postCollideCallback(hkpWorld* world, const hkStepInfo& stepInfo) override;

  hkpCharacterProxy* mpProxy;
  // The person whose locomotion owns the listener (it goes with it), or null.
  const PersonSim* mpPerson;
  s32 mnFrame;
  s32 mnSkipFrames;
  V_t mvSmoothPos;
  V_t mvAccumVel{};
  V_t mvPendingVel{};
  V_t mvOutVel{};
};

// What the listeners ask of code above the characters: whether a seeker
// fume (the value of a body's "seekerfume" property) lets itself be pushed
// by the person (0) or not (1). The player layer installs it; without it
// every fume is pushed.
using PersonSeekerFumeHitFn = int (*)(u32 fume, PersonSim* person, int);
void PersonProxy_SetSeekerFumeHook(PersonSeekerFumeHitFn hook);
