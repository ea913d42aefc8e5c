// Component factories and their registry.
//
// Every component type has exactly one factory, a static object whose
// constructor pre-registers it (ComponentFactoryMgr::PreRegister). When the
// game world root creates the registry, each factory's Create registers its
// type id and its parameter schema; the registry then creates components by
// type id and runs the update pass each frame. The program names its
// factories in one ordered table (ComponentFactoryMgr::SetOrder), so that
// their order does not depend on the order in which the linker put the
// static constructors.
//
// A factory keeps one list per container depth (0 to 15); each list starts at
// a head that is a plain Component and holds the components of that depth,
// newest first. The update pass visits depth 0 to 15, then the factories by
// priority (highest first; equal priorities in registration order), then each
// list from its head, so parents update before their children and newer
// components before older ones. Equal priorities keep the program's order.
//
// A factory object must be linked into the program for its static constructor
// to run: a type defined in a library needs a reference from the program.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

class Component;
class ComponentContainer;
struct DynArray;
struct HashTab;

constexpr int kComponentDepths = 16;
constexpr int kMaxPreRegisteredFactories = 128;

class ComponentFactory {
 public:
  // Zeroes the list heads. A concrete factory's constructor calls
  // ComponentFactoryMgr::PreRegister(this).
  ComponentFactory();
  // The heads are given back by ComponentFactoryMgr::Destroy.
  virtual ~ComponentFactory();

  ComponentFactory(const ComponentFactory&) = delete;
  ComponentFactory& operator=(const ComponentFactory&) = delete;

  // Allocates the 16 list heads. A concrete factory calls the base, then
  // ComponentFactoryMgr::Register(its type id, this) and
  // ArchetypeMgr::RegisterComponent(its type id, its block size, its schema,
  // the schema's entry count).
  virtual void Create();
  // Allocates and constructs one component: name and owner stored, state at
  // its start value, the parameter block copied from params (the archetype's
  // block) or zero-filled when params is null.
  virtual Component* CreateComponent(u32 name, ComponentContainer* owner, const void* params) = 0;
  virtual int GetPriority();
  // Updates the components of one depth, newest first. The next component is
  // read after each update, so an update must not delete the one after it.
  virtual void Update(float dt, int depth);

  // The head of a depth's list (its next is the newest component), or null
  // before Create and for a depth outside 0 to 15.
  Component* GetListHead(int depth) const;

  // Frees the heads; components still linked are unlinked first. A factory
  // with lists of its own frees them too.
  virtual void FreeLists();

 private:
  Component* mapLists[kComponentDepths];
};

class ComponentFactoryMgr : public HeapAllocated {
 public:
  static constexpr u32 kBuckets = 251;
  static constexpr int kArrayCapacity = 128;

  // Appends f while fewer than 128 are pre-registered; later ones are ignored.
  static void PreRegister(ComponentFactory* f);
  // The program's factories in the order that Create takes them (and so the
  // update pass, among equal priorities); the table must outlive the
  // registry. Null, or no call: the order of pre-registration.
  static void SetOrder(ComponentFactory* const* factories, int count);
  // Once (nothing when the manager exists): the manager, then Create on the
  // factories of the order table, then on every other pre-registered factory
  // in registration order, then the factories sorted by priority.
  // ArchetypeMgr::Create must have run.
  static void Create();
  // Deletes the table, the array and the manager; the factories live on, with
  // their list heads given back.
  static void Destroy();

  // f is found by typeId and updated by the pass.
  static void Register(u32 typeId, ComponentFactory* f);
  // Both point at factory pointers: -1 when a's priority is higher, 1 when it
  // is lower, 0 when equal.
  static int FactorySortCB(const void* a, const void* b);
  static ComponentFactory* FindFactory(u32 typeId);

  // A component of the type, linked first into its factory's list for the
  // owner's depth; null when the type has no factory, the factory could not
  // make it, or the owner's depth is outside 0 to 15.
  static Component* CreateComponent(u32 name, u32 typeId, ComponentContainer* owner, const void* params);

  // The update pass: depth 0 to 15, the factories in priority order. Deletions
  // of containers asked for meanwhile wait for the container manager's update.
  static void Update(float dt);

  static ComponentFactoryMgr* mpMgr;

  HashTab* mpFactoryTable = nullptr;  // type id -> ComponentFactory*
  DynArray* mpFactories = nullptr;    // ComponentFactory*, by priority
};

// Factories waiting for the registry.
extern ComponentFactory* Component_aPreRegistered[kMaxPreRegisteredFactories];
extern int Component_nPreRegistered;
