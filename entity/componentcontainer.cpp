/*
 * Keeps a tree of containers, each built from an archetype and the overrides of its instance
 * record, and passes messages, drawing, matrices and saved state on to their components. Init
 * makes the components; PreDelete leaves the tree and destroys them. A world matrix is the local
 * one times the parent's, recomputed once after each Update. Two counts run side by side:
 * mnLockCount decides whether DeleteIfReleased may delete, while mnCityLockCount also takes in
 * locks from further down the tree and mirrors those put on city objects.
 */
#include "entity/componentcontainer.h"

#include <cstdio>
#include <cstring>

#include "entity/archetypes.h"
#include "entity/component.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "entity/componentparams.h"
#include "entity/persistentstore.h"
#include "host/os.h"
#include "script/vm.h"
#include "entity/containercity.h"
#include "entity/instancerecord.h"
#include "entity/streamedinstance.h"

static_assert(ComponentContainer::kTalmyrTypeId == static_cast<int>(0xAB603D96u));

int ComponentContainer::snDispatchDepth = 0;
// Shared by all containers: it counts the SendMsg calls now on the stack, whichever container each
// belongs to.
int ComponentContainer::snMessageDepth = 0;
ComponentContainer::MessageObserver ComponentContainer::spMessageObserver = nullptr;

namespace {

// Callers pass the child's matrix as a and the parent's as b; swapping them would apply the
// parent's transform first.
void Mul(Mtx_t* out, const Mtx_t* a, const Mtx_t* b) { PSMTX44Concat(a->m, b->m, out->m); }

}  // namespace

// ---- construction ----

ComponentContainer::ComponentContainer(const Mtx_t* local, Archetype* a, StreamedInstance* inst,
                                       CityGridInstance* cityInst, u32 id, ComponentContainer* parent,
                                       int instantDelete, int persistent, int globalSave, u32 extra)
    : mvId(id),
      mpArchetype(a),
      mLocal(*local),
      mpInstance(inst),
      mpCityInstance(cityInst),
      mvExtra(extra),
      mnDepth(parent ? parent->mnDepth + 1 : 0),
      mvFlags((instantDelete ? CONTAINER_FLAG_INSTANT_DELETE : 0) | (persistent ? CONTAINER_FLAG_PERSISTENT : 0) |
              (globalSave ? CONTAINER_FLAG_GLOBAL_SAVE : 0) | CONTAINER_FLAG_CREATE_CHILDREN |
              CONTAINER_FLAG_RENDER_ENABLED),
      mpParent(parent) {
  // This reference is given back by Delete(0) in the destructor.
  if (inst != nullptr) inst->AddReference();
  if (parent != nullptr) {
    Mul(&mWorld, &mLocal, &parent->mWorld);
  } else {
    mWorld = mLocal;
  }
}

ComponentContainer::~ComponentContainer() {
  // Normally PreDeleteContainer has done this; a container deleted directly
  // must not leave links to itself behind.
  if (mpParent != nullptr) mpParent->DetachChild(this);
  while (mpFirstChild != nullptr) DetachChild(mpFirstChild);
  if (mbInManagerList) ComponentContainerMgr::Unlink(this);
  mpPrev = nullptr;
  mpNext = nullptr;
  if (mpInstance != nullptr) {
    StreamedInstance* inst = mpInstance;
    mpInstance = nullptr;
    inst->Delete(0);
  }
}

// Returns null when there is no instance, no record or no component run, and also when the run
// fails its check, so Init then builds from the archetype alone.
const ComponentHeader* ComponentContainer::InstanceComponents(StreamedInstance* inst) {
  const RomInstance* record = inst ? inst->RomInstance() : nullptr;
  if (record == nullptr) return nullptr;
  u32 size = 0;
  const ComponentHeader* items = RomInstance_Components(record, &size);
  if (items == nullptr) return nullptr;
  char what[48];
  std::snprintf(what, sizeof what, "instance 0x%08x", record->id.get());
  return ComponentHeader_CheckRun(items, size, what) ? items : nullptr;
}

ComponentContainerGeneral::ComponentContainerGeneral(const Mtx_t* local, Archetype* a, StreamedInstance* inst,
                                                     CityGridInstance* cityInst, u32 id, ComponentContainer* parent,
                                                     int instantDelete, int persistent, int globalSave, u32 extra)
    : ComponentContainer(local, a, inst, cityInst, id, parent, instantDelete, persistent, globalSave, extra) {
  // The base constructor has already set the parent and the world matrix, so components can read
  // both while they are being created.
  Init(InstanceComponents(inst));
}

ComponentContainerGeneral::~ComponentContainerGeneral() {
  // Components left (a container deleted without PreDelete) go with it.
  for (u32 i = 0; i < mnComponents; ++i) delete mapComponents[i];
  Mem_Free(mapComponents);
  mapComponents = nullptr;
  mnComponents = 0;
}

// Builds in two passes over a working array on the stack: first the archetype's components, then
// the instance's items, which either adjust a component of the same name or add a new one. The
// final array is allocated at its exact size, and only then does any component's Init run, so each
// can look up all the others.
void ComponentContainerGeneral::Init(const ComponentHeader* items) {
  Component* working[kContainerMaxComponents];
  int n = 0;
  // Takes ownership of c. After false the pointer must not be used: it was null, or it was deleted
  // because the array is full.
  auto add = [&](Component* c) {
    if (c == nullptr) return false;
    if (n == kContainerMaxComponents) {
      OSReport("ComponentContainer: container 0x%08x: more than %d components; component 0x%08x dropped\n", mvId,
               kContainerMaxComponents, c->GetName());
      delete c;
      return false;
    }
    working[n++] = c;
    return true;
  };

  const int count = mpArchetype->numComponents;
  for (int i = 0; i < count && i < kArchetypeMaxComponents; ++i) {
    const ArchetypeComponent* e = mpArchetype->components[i].get();
    // The result can be ignored here: a component that could not be made leaves no gap, because n
    // grows only on success.
    add(ComponentFactoryMgr::CreateComponent(e->name, e->type, this, e->params.get()));
  }
  for (const ComponentHeader* item = items; item != nullptr; item = ComponentHeader_Next(item)) {
    if (item->kind != COMPONENTHEADER_KIND_COMPONENT) continue;
    const u32 name = item->name;
    // The first word of a component item's data is its type id, stored big-endian.
    const u32 type = host::ReadBig<u32>(ComponentHeader_Data(item));
    Component* c = nullptr;
    int existed = 1;
    // The search covers components added by earlier items too, so a second item with the same name
    // loads into the same component, with existed 1.
    for (int i = 0; i < n && c == nullptr; ++i) {
      if (working[i]->GetName() == name) c = working[i];
    }
    if (c == nullptr) {
      existed = 0;
      c = ComponentFactoryMgr::CreateComponent(name, type, this, nullptr);
      if (!add(c)) continue;
    }
    // The parameters are the items that follow the component item. When the types differ they are
    // not loaded, as they describe another type's fields, and the component keeps the values it
    // has.
    if (c->GetType() == type) c->LoadParams(ComponentHeader_Next(item), existed);
  }

  if (n > 0) {
    mapComponents = static_cast<Component**>(_Mem_Alloc(static_cast<u32>(n * sizeof(Component*))));
    if (mapComponents == nullptr) {
      OSReport("ComponentContainer: container 0x%08x: no memory for its component array\n", mvId);
      // Without an array nothing could reach or free these components later, so they go now and
      // the container lives on with none.
      for (int i = 0; i < n; ++i) delete working[i];
      n = 0;
    } else {
      std::memcpy(mapComponents, working, n * sizeof(Component*));
    }
  }
  mnComponents = static_cast<u32>(n);
  for (u32 i = 0; i < mnComponents; ++i) {
    mapComponents[i]->Init();
    // One component answering 0 is enough to clear the flag, which the constructor set.
    if (mapComponents[i]->IsChildrenCreatedAtStartup() == 0) mvFlags &= ~CONTAINER_FLAG_CREATE_CHILDREN;
  }
}

void ComponentContainer::PreDelete() {
  if (mpParent != nullptr) mpParent->DetachChild(this);
}

void ComponentContainerGeneral::PreDelete() {
  // The base step detaches from the parent while the components still exist. The array is then
  // emptied and nulled, so the destructor finds nothing to delete a second time.
  ComponentContainer::PreDelete();
  for (u32 i = 0; i < mnComponents; ++i) delete mapComponents[i];
  Mem_Free(mapComponents);
  mapComponents = nullptr;
  mnComponents = 0;
}

// ---- tree ----

void ComponentContainer::CreateChildren() {
  const RomInstance* record = GetRomInstance();
  if (record == nullptr || (mvFlags & CONTAINER_FLAG_CHILDREN_CREATED)) return;
  // Set before the loop, so a call that comes back here while children are being made returns at
  // once instead of making them twice.
  mvFlags |= CONTAINER_FLAG_CHILDREN_CREATED;
  const be_u32* children = RomInstance_Children(record);
  if (children == nullptr) return;
  // Word 0 is the count and the ids follow: with a count of 2 they are children[1] and
  // children[2].
  const u32 count = children[0];
  for (u32 i = 0; i < count; ++i) {
    StreamedInstance* entry = StreamedInstance_Create(children[1 + i], 0, 0);
    if (entry == nullptr) continue;
    ComponentContainer* c = ComponentContainerMgr::CreateContainer(
        entry, nullptr, mvFlags & CONTAINER_FLAG_INSTANT_DELETE, mvFlags & CONTAINER_FLAG_PERSISTENT, this, 0, 0);
    if (c != nullptr) {
      c->mvFlags |= CONTAINER_FLAG_OWNED_BY_PARENT;  // its creation lock becomes the ownership lock
      // Each child goes to the front, so ids A, B, C end up in the list as C, B, A.
      c->mpNextSibling = mpFirstChild;
      mpFirstChild = c;
    }
    // Drops the loop's own hold on the instance; a container made from it took its own reference
    // in its constructor.
    entry->Delete(0);
  }
}

void ComponentContainer::DetachChild(ComponentContainer* child) {
  if (child == nullptr || child->mpParent != this) return;
  // The child keeps its place in the world: its local matrix becomes its world placement. With
  // this container moved by 10 along x and the child by 2 within it, the child's local offset
  // becomes 12. The product needs a temporary because child->mLocal is also an input.
  Mtx_t placement;
  Mul(&placement, &child->mLocal, &mWorld);
  child->mLocal = placement;
  // The child's count includes the locks below it, so this container and its ancestors give up the
  // whole subtree's share.
  UnlockCityInst(child->mnCityLockCount);
  child->mpParent = nullptr;
  // Walking the links rather than the nodes lets the first child be removed like any other.
  for (ComponentContainer** link = &mpFirstChild; *link != nullptr; link = &(*link)->mpNextSibling) {
    if (*link == child) {
      *link = child->mpNextSibling;
      break;
    }
  }
  child->mpNextSibling = nullptr;
  // Gives back the ownership lock but deletes nothing, even at zero; a caller that wants the child
  // gone calls DeleteIfReleased afterwards, as DeleteChildren does.
  if (child->mvFlags & CONTAINER_FLAG_OWNED_BY_PARENT) {
    child->mvFlags &= ~CONTAINER_FLAG_OWNED_BY_PARENT;
    --child->mnLockCount;
  }
}

// A child that is still locked, or is not marked for instant deletion, survives as a root at its
// world placement. Clearing the flag at the end lets CreateChildren build the children again.
void ComponentContainer::DeleteChildren() {
  while (ComponentContainer* child = mpFirstChild) {
    DetachChild(child);
    child->DeleteIfReleased();
  }
  mvFlags &= ~CONTAINER_FLAG_CHILDREN_CREATED;
}

bool ComponentContainer::AddChild(ComponentContainer* child, int owned, int localSpace) {
  if (child == nullptr) return false;
  for (ComponentContainer* a = this; a != nullptr; a = a->mpParent) {
    if (a == child) return false;  // the tree would close into a loop
  }
  // A child in another list leaves it first; its own local matrix is what
  // localSpace keeps.
  const Mtx_t local = child->mLocal;
  // Besides unlinking, this turns child->mLocal into a world placement and drops any ownership
  // lock held for the old parent.
  if (child->mpParent != nullptr) child->mpParent->DetachChild(child);
  child->mpNextSibling = mpFirstChild;
  mpFirstChild = child;
  child->mpParent = this;
  LockCityInst(child->mnCityLockCount);
  if (owned) {
    child->mvFlags |= CONTAINER_FLAG_OWNED_BY_PARENT;
    // The ownership lock raises mnLockCount alone, matching DetachChild, which lowers only that
    // count.
    ++child->mnLockCount;
  }
  if (localSpace) {
    child->mLocal = local;
  } else {
    Mtx_t inverse;
    // child->mLocal is in world space here, so multiplying by the inverse of this world matrix
    // makes it relative: a child at x 12 under a parent at x 10 gets 2.
    Mtx_FastInverse(&inverse, &mWorld);
    Mtx_t relative;
    Mul(&relative, &child->mLocal, &inverse);
    child->mLocal = relative;
  }
  return true;
}

// ---- queries ----

Component* ComponentContainer::GetComponentByType(u32 typeId) {
  const u32 n = GetNumComponents();
  for (u32 i = 0; i < n; ++i) {
    Component* c = GetComponent(i);
    if (c->GetType() == typeId) return c;
  }
  return nullptr;
}

// Stops at max, so a result equal to max may mean that more components match.
int ComponentContainer::GetAllComponentsByType(u32 typeId, Component** out, int max) {
  int found = 0;
  const u32 n = GetNumComponents();
  for (u32 i = 0; i < n && found < max; ++i) {
    Component* c = GetComponent(i);
    if (c->GetType() == typeId) out[found++] = c;
  }
  return found;
}

// A single living component keeps the container alive; a container without components is dead.
int ComponentContainer::IsDead() {
  const u32 n = GetNumComponents();
  for (u32 i = 0; i < n; ++i) {
    if (GetComponent(i)->IsDead() == 0) return 0;
  }
  return 1;
}

int ComponentContainer::IsMovable() {
  for (const ComponentContainer* c = this; c != nullptr; c = c->mpParent) {
    if (c->mvFlags & CONTAINER_FLAG_MOVABLE) return 1;
  }
  return 0;
}

const RomInstance* ComponentContainer::GetRomInstance() { return mpInstance ? mpInstance->RomInstance() : nullptr; }

// ---- messages and scripts ----

void ComponentContainer::RunScript(u32 nameId, u32 msg, int nArgs) {
  // Id 0 stands for no script.
  if (nameId == 0 || !VM::IsCreated()) return;
  VM::VMObject* table = GetTalmyrTable();
  if (table == nullptr) return;
  // Arguments go above the running native's own (slot 0 outside natives).
  const int base = VM::mnSafeStackIndex;
  if (VM::mvBase + base + nArgs > VM::kStackSlots) {
    VM::Error("ComponentContainer: no stack left to call script 0x%08x", nameId);
    return;
  }
  // The container's table is the first argument and msg the second. Only these two slots are
  // filled, so nArgs must be 1 or 2.
  VM::SetTable(&VM::mpStack[base], table);
  if (nArgs > 1) VM::SetUserdata(&VM::mpStack[base + 1], msg);
  VM::Call(nameId, base, nArgs, -1);
}

void ComponentContainer::SendMsg(u32 msg, int recursive) {
  if (msg == 0) return;
  // A recursive message also uses one level for each generation of children, so the limit bounds
  // the depth of the tree it can reach as well as handlers that send messages in turn.
  if (snMessageDepth >= kMaxMessageNesting) {
    OSReport("ComponentContainer::SendMsg: messages nested deeper than %d (a cycle?); message 0x%08x to container "
             "0x%08x dropped\n",
             kMaxMessageNesting, msg, mvId);
    return;
  }
  ++snMessageDepth;
  if (spMessageObserver != nullptr) spMessageObserver(this, msg);
  {
    // While a dispatch runs, DeleteIfReleased declines, so a handler that releases the last lock
    // does not destroy the container whose loop is still on the stack.
    DispatchScope dispatch;
    const u32 n = GetNumComponents();
    for (u32 i = 0; i < n; ++i) GetComponent(i)->Message(msg);
    RunScript(mpArchetype->eventScript, msg, 2);
    if (recursive) {
      for (ComponentContainer* child = mpFirstChild; child != nullptr;) {
        // Read before the call, because a child detached by its own handler has its sibling link
        // cleared.
        ComponentContainer* next = child->mpNextSibling;
        child->SendMsg(msg, recursive);
        child = next;
      }
    }
  }
  --snMessageDepth;
}

void ComponentContainer::Update(float) {
  // Makes the next UpdateCompMtx recompute this container's world matrix; the parent's flag is
  // cleared by the parent's own Update.
  mvFlags &= ~CONTAINER_FLAG_MTX_UPDATED;
  DispatchScope dispatch;
  RunScript(mpArchetype->updateScript, 0, 1);
}

// ---- locks ----

void ComponentContainer::Lock() {
  // A lock counts once in this container's mnLockCount but in the mnCityLockCount of the whole
  // chain up to the root. If a parent holds 1 lock and its child 2, the parent's city count is 3.
  ++mnLockCount;
  ++mnCityLockCount;
  if (mpCityInstance) ContainerCity::LockObject(mpCityInstance);
  for (ComponentContainer* a = mpParent; a != nullptr; a = a->mpParent) {
    ++a->mnCityLockCount;
    if (a->mpCityInstance) ContainerCity::LockObject(a->mpCityInstance);
  }
}

int ComponentContainer::Release() {
  if (mnLockCount <= 0) {
    OSReport("ComponentContainer::Release: container 0x%08x holds no lock; nothing released\n", mvId);
    return 0;
  }
  --mnLockCount;
  --mnCityLockCount;
  if (mpCityInstance) ContainerCity::UnlockObject(mpCityInstance);
  for (ComponentContainer* a = mpParent; a != nullptr; a = a->mpParent) {
    --a->mnCityLockCount;
    if (a->mpCityInstance) ContainerCity::UnlockObject(a->mpCityInstance);
  }
  // After a result of 1 the container no longer exists and the caller must not touch it.
  return DeleteIfReleased() ? 1 : 0;
}

// Deletes only when no lock is left, instant deletion is on and no dispatch is running. After
// true, this is gone, so callers must return without using a member.
bool ComponentContainer::DeleteIfReleased() {
  if (mnLockCount != 0 || !(mvFlags & CONTAINER_FLAG_INSTANT_DELETE) || IsDispatching()) return false;
  ComponentContainerMgr::PreDeleteContainer(this);
  delete this;
  return true;
}

// Lowers only mnLockCount: unlike Release it leaves the city counts alone, and it does not delete
// the container even when the count reaches 0.
void ComponentContainer::UnlockByCityMgrNoDelete() {
  if (mnLockCount <= 0) {
    OSReport("ComponentContainer::UnlockByCityMgrNoDelete: container 0x%08x holds no lock\n", mvId);
    return;
  }
  --mnLockCount;
}

// Adds n locks to this container and each ancestor, as when a subtree already holding n locks is
// attached. UnlockCityInst must later take off the same number.
void ComponentContainer::LockCityInst(int n) {
  for (ComponentContainer* c = this; c != nullptr; c = c->mpParent) {
    c->mnCityLockCount += n;
    if (c->mpCityInstance) {
      for (int i = 0; i < n; ++i) ContainerCity::LockObject(c->mpCityInstance);
    }
  }
}

void ComponentContainer::UnlockCityInst(int n) {
  for (ComponentContainer* c = this; c != nullptr; c = c->mpParent) {
    c->mnCityLockCount -= n;
    if (c->mpCityInstance) {
      for (int i = 0; i < n; ++i) ContainerCity::UnlockObject(c->mpCityInstance);
    }
  }
}

// ---- matrices ----

void ComponentContainer::UpdateCompMtx() {
  // Several components may ask for the refresh in one frame; only the first request after Update
  // does the work.
  if (mvFlags & CONTAINER_FLAG_MTX_UPDATED) return;
  mvFlags |= CONTAINER_FLAG_MTX_UPDATED;
  if (mpParent != nullptr) {
    // The parent must be current before its matrix is used, so the refresh climbs until it meets a
    // container already refreshed or the root.
    mpParent->UpdateCompMtx();
    Mul(&mWorld, &mLocal, &mpParent->mWorld);
  } else {
    mWorld = mLocal;
  }
}

// Writes mWorld directly and leaves mLocal as it was, so a later UpdateCompMtx returns to the old
// placement unless KeepWorldPlacement is called first.
void ComponentContainer::Beam(const Mtx_t* m) {
  if (mpParent != nullptr) {
    Mul(&mWorld, m, &mpParent->mWorld);
  } else {
    mWorld = *m;
  }
  const u32 n = GetNumComponents();
  for (u32 i = 0; i < n; ++i) GetComponent(i)->Beam(m);
  for (ComponentContainer* child = mpFirstChild; child != nullptr; child = child->mpNextSibling) child->Beam(m);
}

void ComponentContainer::KeepWorldPlacement() {
  if (mpParent == nullptr) {
    mLocal = mWorld;
    return;
  }
  Mtx_t inverse;
  // As world is local times parent world, local is world times the parent's inverse.
  Mtx_Inverse(&inverse, &mpParent->mWorld);
  Mul(&mLocal, &mWorld, &inverse);
}

void ComponentContainer::EnableMovable() {
  // This container and the siblings after it, each with its whole subtree.
  for (ComponentContainer* c = this; c != nullptr; c = c->mpNextSibling) {
    // Set before the components are told, so IsMovable already answers 1 inside OnMoveableChanged.
    c->mvFlags |= CONTAINER_FLAG_MOVABLE;
    const u32 n = c->GetNumComponents();
    for (u32 i = 0; i < n; ++i) c->GetComponent(i)->OnMoveableChanged(true);
    if (c->mpFirstChild != nullptr) c->mpFirstChild->EnableMovable();
  }
}

void ComponentContainer::EnableRendering(int on) {
  if (on) {
    mvFlags |= CONTAINER_FLAG_RENDER_ENABLED;
  } else {
    mvFlags &= ~CONTAINER_FLAG_RENDER_ENABLED;
  }
  // The flag changes on this container alone; those below it learn of the change through the
  // recursive message.
  SendMsg(on ? MSG_RENDER_ON : MSG_RENDER_OFF, 1);
}

void ComponentContainer::EnableOcclusion(int on) {
  // Applies to the nearest container with a city object, starting here and going up; if there is
  // none, nothing happens.
  for (ComponentContainer* c = this; c != nullptr; c = c->mpParent) {
    if (c->mpCityInstance != nullptr) {
      ContainerCity::SetObjectDynamicState(c->mpCityInstance, !on);
      return;
    }
  }
}

int ComponentContainer::Render(int mode) {
  int r = 0;
  const u32 n = GetNumComponents();
  // The results are combined as bits without stopping early, so each component draws even after
  // another has.
  for (u32 i = 0; i < n; ++i) r |= GetComponent(i)->Render(mode);
  for (ComponentContainer* child = mpFirstChild; child != nullptr; child = child->mpNextSibling)
    r |= child->Render(mode);
  if (r == 0) {
    mvFlags |= CONTAINER_FLAG_NOT_RENDERED;
  } else {
    mvFlags &= ~CONTAINER_FLAG_NOT_RENDERED;
  }
  // Bit 2 wins: results 1 and 2 combine to 3 and return 2, while 1 and 1 return 1.
  return (r & 2) ? 2 : (r & 1);
}

// ---- persistence ----

u32 ComponentContainer::PersistenceSize() {
  // Covers this container's own components, not its children. Blocks lie end to end in array order
  // with nothing between them: sizes 4, 0 and 8 give 12 bytes, the last block starting at offset
  // 4. Load and save must therefore walk the same order.
  u32 size = 0;
  const u32 n = GetNumComponents();
  for (u32 i = 0; i < n; ++i) size += GetComponent(i)->PersistenceSize();
  return size;
}

const void* ComponentContainer::PersistenceLoad(const void* p) {
  const u32 n = GetNumComponents();
  for (u32 i = 0; i < n; ++i) p = GetComponent(i)->PersistenceLoad(p);
  return p;
}

void* ComponentContainer::PersistenceSave(void* p) {
  const u32 n = GetNumComponents();
  for (u32 i = 0; i < n; ++i) p = GetComponent(i)->PersistenceSave(p);
  return p;
}

void ComponentContainer::PersistenceReset() {
  const u32 n = GetNumComponents();
  for (u32 i = 0; i < n; ++i) GetComponent(i)->PersistenceReset();
}

PersistentStore* ComponentContainer::PersistenceStore(u32* key) const {
  // Chooses both the store and the key, so loading and saving must both come through here to meet
  // the same record.
  if (mvFlags & CONTAINER_FLAG_GLOBAL_SAVE) {
    *key = mvId ^ Persistence_GlobalSaveID();
    return Persistence_GameStore();
  }
  *key = mvId;
  return Persistence_MissionStore();
}

void ComponentContainer::LoadPersistentState() {
  u32 key;
  PersistentStore* store = PersistenceStore(&key);
  u32 size = 0;
  const void* record = store ? store->Load(key, &size) : nullptr;
  // A larger record is accepted and its extra bytes are left unread.
  if (record != nullptr && size < PersistenceSize()) {
    // A record of another shape (another archetype under the same key)
    // cannot be read; the container starts afresh.
    OSReport("ComponentContainer: container 0x%08x: its saved record holds %u bytes of %u; state reset\n", mvId, size,
             PersistenceSize());
    record = nullptr;
  }
  if (record != nullptr) {
    PersistenceLoad(record);
  } else {
    PersistenceReset();
  }
}

void ComponentContainer::SavePersistentState() {
  const u32 size = PersistenceSize();
  // A container with nothing to save takes up no record in the store.
  if (size == 0) return;
  u32 key;
  PersistentStore* store = PersistenceStore(&key);
  if (store == nullptr) return;
  u32 recordSize = 0;
  void* record = store->Save(key, size, &recordSize);
  if (record == nullptr) {
    OSReport("ComponentContainer: container 0x%08x: no room to save its state\n", mvId);
    return;
  }
  // Writing into a shorter record would run past its end, so nothing is written at all.
  if (recordSize < size) {
    OSReport("ComponentContainer: container 0x%08x: its record holds %u bytes of %u; state not saved\n", mvId,
             recordSize, size);
    return;
  }
  PersistenceSave(record);
}
