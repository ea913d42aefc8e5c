// The container manager: owns every component container. It makes them (from
// an archetype, from a resident world instance, from a world instance once it
// has streamed in, and from a streamed city object), keeps them in one list
// (newest first), updates and renders them each frame, deletes them when
// their locks and components allow, saves and reloads persistent state on
// request, keeps one shared container per archetype on demand, and knows the
// container factories that build special container classes.
//
// Scripts reach it through the global table "componentmgr"
// (entity/containerscript.cpp).
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/types.h"

class Component;
class ComponentContainer;
class StreamedInstance;
struct Archetype;
struct CityGridInstance;
namespace VM {
struct VMObject;
}

// The base of the factories of special container classes; each is a static
// object registered by its static initialiser (PreRegisterFactory).
class ComponentContainerFactory {
 public:
  virtual ~ComponentContainerFactory();
  // A new container (a ComponentContainerGeneral subclass, fully initialised).
  virtual ComponentContainer* Create(const Mtx_t* local, Archetype* a, StreamedInstance* inst,
                                     CityGridInstance* cityInst, u32 id, ComponentContainer* parent,
                                     int instantDelete, int persistent, int globalSave, u32 extra) = 0;
  // 0 when the factory's containers cannot take an instance's own component data.
  virtual int IsModificationAllowed();
};

class ComponentContainerMgr : public HeapAllocated {
 public:
  static constexpr int kMaxSingleInstances = 32;
  static constexpr int kMaxStreamingContainers = 32;
  static constexpr int kMaxFactories = 64;

  // Receives a queued creation's container, and its creation lock with it;
  // null when no container could be made (an unknown archetype).
  using CreateCallback = void (*)(void* ctx, ComponentContainer* c);

  struct StreamingContainer {
    Mtx_t placement;
    StreamedInstance* instance;  // one reference held
    CreateCallback callback;
    ComponentContainer* parent;
    s16 instantDelete;
    s16 allowPersist;
    void* ctx;
  };
  struct SingleInstance {
    ComponentContainer* container;
    u32 archetype;
  };
  struct FactoryEntry {
    u32 nameId;
    ComponentContainerFactory* factory;
  };

  // Once: the record, then the script global "componentmgr".
  static void Create();
  // Single instances lose their creation lock, every container left is
  // deleted, queued creations are dropped, the script classes are released.
  static void Destroy();

  // From an archetype; persistent only when allowPersist, id and the
  // archetype's persistent byte are all non-zero. Locked once. Null when no
  // such archetype exists, or when the parent is at depth 15.
  static ComponentContainer* CreateContainer(const Mtx_t* m, u32 archetypeId, int instantDelete, u32 id,
                                             int allowPersist, ComponentContainer* parent);
  // From a resident world instance (archetype and id from its record);
  // persistent when allowPersist and the archetype's byte are. Locked once.
  // Null when the record is not resident or names no archetype.
  static ComponentContainer* CreateContainer(const Mtx_t* m, StreamedInstance* inst, int instantDelete,
                                             int allowPersist, ComponentContainer* parent);
  // Queues a creation for when the instance (and its children) have streamed
  // in; made in a later Update. Dropped when 32 are queued or the instance
  // cannot be had: false then (the callback never comes).
  static bool CreateContainer(u32 instanceId, const Mtx_t* m, int instantDelete, CreateCallback callback, void* ctx,
                              int allowPersist, ComponentContainer* parent);
  // For a streamed city object or an instance child: archetypeOverride when
  // non-zero, else the record's; placed at the record's rotation and
  // position. Only the lock count is raised (no city locks).
  static ComponentContainer* CreateContainer(StreamedInstance* inst, CityGridInstance* cityInst, int instantDelete,
                                             int allowPersist, ComponentContainer* parent, u32 extra,
                                             u32 archetypeOverride);

  // Saves c's persistent state, deletes its children, runs its PreDelete and
  // takes it out of the list; the caller then deletes c.
  static void PreDeleteContainer(ComponentContainer* c);

  // Appends while fewer than 64 are registered (static initialisers).
  static void PreRegisterFactory(u32 nameId, ComponentContainerFactory* f);
  static ComponentContainerFactory* FindFactory(u32 nameId);

  // The shared container of an archetype, made on first use (instant delete,
  // id 0, not persistent, at the identity). Null beyond 32 archetypes.
  static ComponentContainer* GetSingleInstance(u32 archetypeId);
  // The first container in list order with that id.
  static ComponentContainer* FindContainer(u32 id);
  // Each container's components of the type, in list order and array order,
  // at most max; returns how many.
  static int GetAllComponentsByType(u32 typeId, Component** out, int max);
  // Removes every queued creation with this callback and ctx.
  static void CancelStreamingContainer(void* ctx, CreateCallback callback);

  // Deletes every container without locks (whatever its flags), pass after
  // pass until one deletes nothing; drops every queued creation.
  static void Flush();
  static void ForcePersistenceLoad();
  static void ForcePersistenceSave();

  // Once a frame, after ComponentFactoryMgr::Update: queued creations whose
  // instances are ready, each container's Update, and the deletions.
  static void Update(float dt);
  // Update's first part alone: the queued creations whose instances are
  // ready are made (their callbacks run, or they get "start" and lose their
  // creation lock). The world runs only this while the game is locked.
  static void UpdateInternalForCreateContainer();
  // Root containers that are not city objects and have rendering enabled.
  static void Render();

  // Enters c first into the list of all containers; Unlink takes it out.
  static void Link(ComponentContainer* c);
  static void Unlink(ComponentContainer* c);

  static ComponentContainerMgr* mpMgr;
  static StreamingContainer mStreamingContainers[kMaxStreamingContainers];
  static int mNumStreamingContainers;

  ComponentContainer* mpHead = nullptr;
  SingleInstance maSingleInstances[kMaxSingleInstances] = {};
  int mnSingleInstances = 0;
  Mtx_t mIdentity;
  // The container a walk of the list visits next; kept right when that one
  // is deleted under the walk.
  ComponentContainer* mpWalkNext = nullptr;

 private:
  static ComponentContainer* Build(const Mtx_t* local, Archetype* a, StreamedInstance* inst, CityGridInstance* cityInst,
                                   u32 id, ComponentContainer* parent, int instantDelete, int persistent, u32 extra);
  static void DropQueuedCreation(int i);
  // One pass of Flush: every container without locks is deleted (city
  // instances nobody needs are given back first); returns how many.
  static int DeleteUnlocked(bool all);
};

extern ComponentContainerMgr::FactoryEntry ComponentContainerMgr_aPreRegistered[ComponentContainerMgr::kMaxFactories];
extern int ComponentContainerMgr_nPreRegistered;
// The class table of "componentmgr".
extern VM::VMObject* ComponentMgr_pClassTable;
