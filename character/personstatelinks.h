// What the person states ask of the things they work with that live in the
// layers above this library: a ledge the person hangs from, a box it pushes
// or carries, an interaction point it plays its animations at, and the
// player code's attack definitions. The classes up there implement these;
// the person only ever holds the interface.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"

class PersonSim;

// A ledge (a world component) a person can grab.
class PersonLedge {
 public:
  // Links both ways: the ledge keeps the person and person->mpLedge = this.
  virtual void AddLedgePerson(PersonSim* person) = 0;
  // Unlinks both ways: person->mpLedge becomes null.
  virtual void RemoveLedgePerson(PersonSim* person) = 0;
  // Non-zero when a person may pull itself up onto this ledge.
  virtual int CanPullUp() const = 0;

 protected:
  ~PersonLedge() = default;
};

// A pushable or carriable box. The box moves itself; the person animates and
// follows it.
class PersonPushBox {
 public:
  // The interaction matrix the person stands at, the upper point or the
  // lower; the box keeps it alive (the person rides on it) while in use.
  virtual const Mtx_t* GetInteractPos(const V_t& personPos, int upper) = 0;
  virtual void SetInUse(PersonSim* person) = 0;  // null: free again
  virtual void SendEnterMessage() = 0;
  virtual void SendExitMessage() = 0;
  virtual void GrabBox() = 0;
  // A held box follows the hand: its world matrix.
  virtual void MoveBox(const Mtx_t& hand) = 0;
  // 1 forward, 2 backward, 3 turn left, 4 turn right, anything else: no move.
  virtual int ApplyPushForce(const V_t& move) = 0;
  virtual int GetReleaseType() = 0;
  virtual void ReleaseBox() = 0;
  virtual void SetMoveTime(float seconds) = 0;
  virtual void StopPushSfx() = 0;
  // Non-zero while the box slides (its movement states 2 and 5).
  virtual int IsMoving() const = 0;
  // Non-zero for a box that is carried instead of pushed.
  virtual int CanPickUp() const = 0;

 protected:
  ~PersonPushBox() = default;
};

// An interaction point: where to stand, which animations to play, and whom
// to tell as each of them ends.
class PersonInteractPoint {
 public:
  static constexpr u32 kFacePoint = 0x80;    // the person turns to the point in place
  static constexpr u32 kAnimsByMove = 0x40;  // the animation words name moves, not animations

  // Non-zero when the point lets the person use it now.
  virtual int Activate(int mode, PersonSim* person) = 0;
  // The person playing its animations at the point, from the start of the
  // interaction to its end. A point keeps one: a point that goes away while
  // in use calls that person's ForgetInteractPoint, and a second person
  // taking the point makes the first one forget it.
  virtual void AddUser(PersonSim* person) = 0;
  virtual void RemoveUser(PersonSim* person) = 0;
  virtual u32 Flags() const = 0;
  // Words 0 in, 1 loop, 2 out (0: none) and 3 the loop count (-1: until ended).
  virtual s32 AnimWord(int i) const = 0;
  // The interaction byte: non-zero while the interaction goes on.
  virtual int Interaction() const = 0;
  // Where the person plays the animations and which way it faces there.
  virtual void GetAnimPos(V_t* pos, V_t* dir) = 0;
  virtual void SendInAnimationDoneMessage() = 0;
  virtual void SendLoopAnimationDoneMessage() = 0;
  virtual void SendOutAnimationDoneMessage() = 0;
  virtual void SendNoteMessage() = 0;

 protected:
  ~PersonInteractPoint() = default;
};

// One melee attack as the attack state plays it.
class PersonAttackDef {
 public:
  // The attack's move and out move as animation-table moves.
  virtual int getAnimMove() const = 0;
  virtual int getOutAnimMove() const = 0;
  virtual float MoveDist() const = 0;     // how far the attack step lunges
  virtual u32 SoundEffect() const = 0;    // played as it starts; 0 none
  // Whether the weapon at that place (0 left hand, 1 right hand, 2 left foot,
  // 3 right foot, 4 head) is told of the attack step.
  virtual int ActivatesEffect(int location) const = 0;

 protected:
  ~PersonAttackDef() = default;
};
