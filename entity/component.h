// The base class of every component type: one piece of behaviour of a
// component container (a mesh, a trigger, a timer), with a block of
// parameters and state of its own.
//
// Components are made only by their type's factory (entity/componentfactory.h),
// which links each one first into its list for the owner's depth; the update
// pass walks those lists. A derived type keeps its parameter block (a
// big-endian image, entity/componentparams.h) as a member, decodes instance
// items into it in LoadParams with one call of Component_InitStruct, and
// overrides the operations it needs; every other operation keeps the base
// behaviour documented here.
#pragma once

#include "core/crc32.h"
#include "core/snipmath.h"
#include "host/types.h"
#include "script/talmyrobject.h"

class ComponentContainer;
struct ComponentHeader;

class Component : public TalmyrObject {
 public:
  // The script type id of "component".
  static constexpr int kTalmyrTypeId = static_cast<int>(Halvoran::Crc32("component").Value());

  // name: the instance name id, unique within the owner. owner is null only
  // for the list heads of the factories.
  Component(u32 name, ComponentContainer* owner);
  // Unlinks the component from its factory list.
  ~Component() override;

  // True for "component", else asks TalmyrObject.
  bool IsTalmyrType(int typeId) override;

  virtual u32 GetName();
  // 0 for the base; every component type returns its type id.
  virtual u32 GetType();
  // Decodes instance parameter items into the parameter block; existed is 1
  // when the component came from the archetype, 0 when the instance added it.
  virtual void LoadParams(const ComponentHeader* items, int existed);
  virtual void Init();
  // Refreshes the owner's world matrix (once a frame); derived updates call
  // the base first unless their type says otherwise.
  virtual void Update(float dt);
  // 0 nothing drawn, 1 drawn, 2 outranks 1.
  virtual int Render(int mode);
  virtual void Message(u32 msg);
  // 1 when the component no longer needs its container; the base is dead.
  virtual int IsDead();
  virtual int IsChildrenCreatedAtStartup();
  virtual void Beam(const Mtx_t* m);
  // Persistent state: PersistenceLoad and PersistenceSave read or write
  // exactly PersistenceSize bytes (big-endian) at p and return p advanced by
  // that size, so that a container can chain its components.
  virtual u32 PersistenceSize();
  virtual const void* PersistenceLoad(const void* p);
  virtual void* PersistenceSave(void* p);
  virtual void PersistenceReset();
  virtual void OnMoveableChanged(bool movable);

  ComponentContainer* GetOwner() const { return mpOwner; }

  u32 mvName;
  ComponentContainer* mpOwner;
  // The factory list of the owner's depth: prev is the list head when first.
  Component* mpPrev = nullptr;
  Component* mpNext = nullptr;
};
