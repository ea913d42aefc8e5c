// The breakable component: an object that shatters into pieces. The pieces
// are the child instances of the object's world instance; they do not exist
// while it is whole. A message (or, for a container of the type
// "breakable_collision", a hit its collision listener reports) breaks it:
// the container makes its children, and each child with a dynamic body gets
// a random impulse up and away from the object, plus the break vector. The
// pieces go again when player 1 is far enough away, or has been out of view
// beyond a nearer distance for long enough. Whether it is broken is saved; a
// broken object loaded from the save comes back without pieces.
//
// States: whole; broken with pieces still to throw; broken with every piece
// thrown (flag 0x10); broken with the pieces removed (0x8).
#pragma once

#include <cstddef>
#include <vector>

#include "core/heapvector.h"
#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class CollisionListenerComponent;

// The parameter block: 40 bytes, ten rows (the last two rows fill the tenth
// and the ninth field).
struct BreakableComponentParams {
  be_u32 breakmessage;   // 0xC374D6F5
  be_f32 upspeed;        // 0xB6D1AAB8: upward speed of a piece
  be_f32 uprange;        // 0xAECEA950: its random range
  be_f32 outspeed;       // 0x5113363F: outward speed of a piece
  be_f32 outrange;       // 0xEDEBA451: its random range
  be_f32 pointrange;     // 0xF2B27263: random range of where the impulse acts
  be_f32 breakfactor;    // 0x772D4A75: factor of the break vector
  be_f32 removedistance; // 0x12E16620: pieces go when player 1 is farther
  be_f32 outofviewdelay; // 0xE8329589: seconds out of view before they go
  be_f32 neardistance;   // 0x06DADD3B: beyond it, out-of-view pieces go
};
static_assert(sizeof(BreakableComponentParams) == 40);

extern const ComponentStructDescEntry aBreakableComponentStructDesc[10];

class BreakableComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("breakable").Value();
  static constexpr ComponentParamBlock kParams{sizeof(BreakableComponentParams), aBreakableComponentStructDesc};

  static constexpr u32 kFlagBroken = 0x4;
  static constexpr u32 kFlagPiecesRemoved = 0x8;
  static constexpr u32 kFlagAllLaunched = 0x10;

  BreakableComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The container makes the pieces when it breaks, not when it is made.
  int IsChildrenCreatedAtStartup() override { return 0; }
  // Removes the pieces when they are far or long out of view; throws the
  // pieces whose bodies exist and have not been thrown.
  void Update(float dt) override;
  // The break message breaks it, without a vector.
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  // Broken: broken with the pieces removed; whole: Unbreak.
  const void* PersistenceLoad(const void* p) override;
  // The broken flag (0 or 4).
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override { Unbreak(); }

  // Nothing when broken already; else makes the pieces, each to be thrown
  // (adding vector times the break factor, when given).
  void Break(const V_t* vector);
  // Whole again without pieces.
  void Unbreak();

  bool IsBroken() const { return (mnFlags & kFlagBroken) != 0; }
  // Whether dynamic piece i has had its impulse.
  bool IsLaunched(std::size_t i) const { return i < mLaunched.size() && mLaunched[i] != 0; }

  u32 mnFlags = kFlagAllLaunched;
  // One entry per dynamic piece, in the order of the children: 1 once thrown.
  // (Not a 32-bit mask: an object may have more than 32 pieces.)
  HeapVector<u8> mLaunched;
  V_t mvBreakVector{0, 0, 0};
  f32 mvOutOfViewTime = 0.0f;
  BreakableComponentParams mParams;

 private:
  void RemovePieces();
  void ThrowPieces();
  void Throw(ComponentContainer* piece, Component* dynamic);
};

using BreakableComponentFactory = ComponentFactoryOf<BreakableComponent>;

// A general container that breaks its breakable by itself when its collision
// listener reports a hit, throwing the pieces along the contact's normal too.
class BreakableCollisionContainer : public ComponentContainerGeneral {
 public:
  BreakableCollisionContainer(const Mtx_t* local, Archetype* a, StreamedInstance* inst, CityGridInstance* cityInst,
                              u32 id, ComponentContainer* parent, int instantDelete, int persistent, int globalSave,
                              u32 extra);
  // A hit breaks it (again in every later update, where Break does
  // nothing); then the general update. A container whose archetype lacks
  // either component never breaks by collision.
  void Update(float dt) override;

  BreakableComponent* mpBreakable = nullptr;
  CollisionListenerComponent* mpListener = nullptr;
};

class BreakableCollisionFactory : public ComponentContainerFactory {
 public:
  static constexpr u32 kNameId = Halvoran::Crc32("breakable_collision").Value();
  BreakableCollisionFactory() { ComponentContainerMgr::PreRegisterFactory(kNameId, this); }
  ComponentContainer* Create(const Mtx_t* local, Archetype* a, StreamedInstance* inst, CityGridInstance* cityInst,
                             u32 id, ComponentContainer* parent, int instantDelete, int persistent, int globalSave,
                             u32 extra) override;
  static BreakableCollisionFactory mFactory;
};
