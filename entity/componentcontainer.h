// Component containers: the game objects. A container has an id, an
// archetype, a local and a world matrix, optionally the world instance it was
// built from, and its components; containers form a tree whose matrices
// follow their parents.
//
// Messages (32-bit name ids) go synchronously to the components in array
// order, then to the archetype's event script, then, when recursive, to the
// children. Lock counts keep a container alive; the container manager
// deletes it once no lock remains and it is either marked for instant
// deletion or all its components are dead. Persistent containers keep their
// components' state in the game state's persistence stores.
//
// While the engine dispatches (the component update pass, a container's
// update script, a message), a container whose last lock goes is not deleted
// at once: the manager's next update deletes it. So no container, and no
// component, disappears under a walk that is still visiting it.
//
// Scripts see a container as an object of the class "componentcontainer"
// (entity/containerscript.cpp).
#pragma once

#include "core/crc32.h"
#include "core/snipmath.h"
#include "host/types.h"
#include "script/talmyrobject.h"

class Component;
class PersistentStore;
class StreamedInstance;
struct Archetype;
struct CityGridInstance;
struct ComponentHeader;
struct RomInstance;

// Container flags.
constexpr u32 CONTAINER_FLAG_INSTANT_DELETE = 0x1;     // deleted when the last lock goes
constexpr u32 CONTAINER_FLAG_PERSISTENT = 0x2;         // state kept in the persistence stores
constexpr u32 CONTAINER_FLAG_GLOBAL_SAVE = 0x4;        // the game store, key mixed with the global-save id
constexpr u32 CONTAINER_FLAG_OWNED_BY_PARENT = 0x8;    // the parent holds one lock on it
constexpr u32 CONTAINER_FLAG_CHILDREN_CREATED = 0x10;
constexpr u32 CONTAINER_FLAG_CREATE_CHILDREN = 0x20;   // make the instance's children at start
constexpr u32 CONTAINER_FLAG_MTX_UPDATED = 0x40;       // world matrix computed this frame
constexpr u32 CONTAINER_FLAG_NOT_RENDERED = 0x80;      // the last Render drew nothing
constexpr u32 CONTAINER_FLAG_MOVABLE = 0x100;
constexpr u32 CONTAINER_FLAG_RENDER_ENABLED = 0x200;

// Messages with a fixed role.
constexpr u32 MSG_START = Halvoran::Crc32("start").Value();
constexpr u32 MSG_RENDER_ON = 0x4C96481D;
constexpr u32 MSG_RENDER_OFF = 0x33547FFD;
static_assert(MSG_START == 0x9F79558Fu);

constexpr int kContainerMaxDepth = 16;       // depths 0 to 15
constexpr int kContainerMaxComponents = 32;
constexpr int kMaxMessageNesting = 64;       // messages sent from inside messages

class ComponentContainer : public TalmyrObject {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(Halvoran::Crc32("componentcontainer").Value());

  // Holds one reference on inst when given. world = local x parent's world
  // and depth = parent's depth + 1 with a parent (which must be below 15),
  // else world = local and depth 0. The parent is set, but the container is
  // not put into the parent's child list.
  ComponentContainer(const Mtx_t* local, Archetype* a, StreamedInstance* inst, CityGridInstance* cityInst, u32 id,
                     ComponentContainer* parent, int instantDelete, int persistent, int globalSave, u32 extra);
  // Leaves the manager's list and drops the instance reference.
  ~ComponentContainer() override;

  // The script object: "componentcontainer", whose table also holds each
  // component's table under the component's name id.
  void InitTalmyrFields(VM::VMObject* table) override;
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  // Unlocks and forgets the class table (the manager's destruction).
  static void DestroyTalmyrClass();

  // Clears the matrix flag; runs the archetype's update script with the
  // container's table.
  virtual void Update(float dt);
  // OR of the components' and then the children's results; 2 outranks 1.
  virtual int Render(int mode);
  virtual u32 GetNumComponents() = 0;
  virtual Component* GetComponent(u32 i) = 0;
  // The components' persistent state, chained in array order.
  virtual u32 PersistenceSize();
  virtual const void* PersistenceLoad(const void* p);
  virtual void* PersistenceSave(void* p);
  virtual void PersistenceReset();
  // Detaches the container from its parent; the general container then
  // deletes its components.
  virtual void PreDelete();

  // Tree.
  // Makes the resident instance's children (once): each becomes an owned
  // child, first in the child list.
  void CreateChildren();
  // Detaches every child; deletes each one left without locks that is
  // marked for instant deletion.
  void DeleteChildren();
  // Puts child first into this container's child list, after detaching it
  // from a parent it had (its local matrix kept when localSpace, else made
  // relative to this container so that it keeps its world placement); the
  // chain of ancestors gains its city locks; owned adds the ownership lock.
  // Refused (false) when child is this container or one of its ancestors.
  bool AddChild(ComponentContainer* child, int owned, int localSpace);
  // Detaches a child of this container: its local matrix becomes its world
  // placement, the ancestors lose its city locks, it leaves the list, an
  // ownership lock is dropped.
  void DetachChild(ComponentContainer* child);

  // Queries.
  Component* GetComponentByType(u32 typeId);
  int GetAllComponentsByType(u32 typeId, Component** out, int max);
  int IsDead();
  int IsMovable();
  // The resident instance record, or null.
  const RomInstance* GetRomInstance();

  // Messages. Message 0 is never delivered; a message sent while 64 are
  // already being delivered is dropped with a message (a cycle in the data).
  void SendMsg(u32 msg, int recursive);
  // Hears every message a container is sent (before its components do);
  // null for none. A debugging aid of the program.
  using MessageObserver = void (*)(const ComponentContainer* container, u32 msg);
  static void SetMessageObserver(MessageObserver observer) { spMessageObserver = observer; }

  // Locks.
  void Lock();
  // The reverse of Lock; then, without locks and marked for instant
  // deletion, the container is deleted and 1 returned (0 while the engine
  // dispatches: the manager deletes it next). A container without locks is
  // left alone and reported.
  int Release();
  void UnlockByCityMgrNoDelete();
  void LockCityInst(int n);
  void UnlockCityInst(int n);

  // Matrices.
  // Once a frame (the first component update): world = local x parent's
  // world, the parent's own brought up to date first.
  void UpdateCompMtx();
  void Beam(const Mtx_t* m);
  // Makes the local matrix the one that gives the current world matrix under
  // the parent, so that a world placement a component wrote lasts past the
  // next matrix update.
  void KeepWorldPlacement();
  void EnableMovable();
  // The translation row of the world matrix (its fourth element made 1).
  V_t GetWorldPosition() const { return V_t{mWorld.m[3][0], mWorld.m[3][1], mWorld.m[3][2]}; }
  void SetWorldPosition(const V_t& p) {
    mWorld.m[3][0] = p.x;
    mWorld.m[3][1] = p.y;
    mWorld.m[3][2] = p.z;
    mWorld.m[3][3] = 1.0f;
  }
  void EnableRendering(int on);
  void EnableOcclusion(int on);

  // Persistence through the stores of the game state: the record of this
  // container's key, or PersistenceReset when there is none (or when it is
  // smaller than the components' state).
  void LoadPersistentState();
  void SavePersistentState();

  // The checked component data of a resident instance, or null.
  static const ComponentHeader* InstanceComponents(StreamedInstance* inst);

  // Deletion while the engine dispatches waits for the manager's update.
  struct DispatchScope {
    DispatchScope() { ++snDispatchDepth; }
    ~DispatchScope() { --snDispatchDepth; }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
  };
  static bool IsDispatching() { return snDispatchDepth > 0; }
  static int snDispatchDepth;
  static int snMessageDepth;
  static MessageObserver spMessageObserver;

  u32 mvId;
  Archetype* mpArchetype;
  Mtx_t mLocal;
  Mtx_t mWorld;
  StreamedInstance* mpInstance;
  CityGridInstance* mpCityInstance;
  u32 mvExtra;
  int mnDepth;
  // Counts are ints, not bytes: a parent's city-lock count sums the locks of
  // all its descendants, which a byte could not hold.
  int mnLockCount = 0;
  int mnCityLockCount = 0;
  u32 mvFlags;
  ComponentContainer* mpParent;
  ComponentContainer* mpNextSibling = nullptr;
  ComponentContainer* mpFirstChild = nullptr;
  // The manager's list of all containers.
  ComponentContainer* mpPrev = nullptr;
  ComponentContainer* mpNext = nullptr;
  bool mbInManagerList = false;

  // Deletes the container when it has no lock and is marked for instant
  // deletion, unless the engine dispatches; true when it was deleted.
  bool DeleteIfReleased();

 private:
  PersistentStore* PersistenceStore(u32* key) const;
  void RunScript(u32 nameId, u32 msg, int nArgs);
};

// The class table of "componentcontainer", made on first use.
extern VM::VMObject* ComponentContainer_pClassTable;

class ComponentContainerGeneral : public ComponentContainer {
 public:
  // The base, then Init with the instance's checked component data, or none.
  ComponentContainerGeneral(const Mtx_t* local, Archetype* a, StreamedInstance* inst, CityGridInstance* cityInst, u32 id,
                            ComponentContainer* parent, int instantDelete, int persistent, int globalSave, u32 extra);
  ~ComponentContainerGeneral() override;

  // The archetype's components, then the instance's: an instance component of
  // an archetype component's name overrides that component's fields; one of
  // a new name adds a component whose block starts at zero. At most 32
  // components; types without a factory give none. Then Init on each.
  void Init(const ComponentHeader* items);

  u32 GetNumComponents() override { return mnComponents; }
  Component* GetComponent(u32 i) override { return i < mnComponents ? mapComponents[i] : nullptr; }
  void PreDelete() override;

 private:
  u32 mnComponents = 0;
  Component** mapComponents = nullptr;
};
