/*
 * Keeps the list of live containers and runs their life: creation from an archetype or a streamed
 * instance, the frame update, drawing, deletion, and the loading and saving of their state.
 * Immediate creation goes through Build and Finish and hands back a container with one lock, which
 * the caller must release. An instance that still has to stream in waits in a fixed queue until
 * Update finds it ready. The walks in Update and DeleteUnlocked share mpWalkNext with Unlink, so
 * containers may leave the list while a walk runs. Containers can be made only between Create and
 * Destroy, while factories can be registered before.
 */
#include "entity/componentcontainermgr.h"

#include <cstring>

#include "entity/archetypes.h"
#include "entity/component.h"
#include "entity/componentcontainer.h"
#include "host/os.h"
#include "entity/containercity.h"
#include "entity/instancerecord.h"
#include "entity/streamedinstance.h"

ComponentContainerMgr* ComponentContainerMgr::mpMgr = nullptr;
ComponentContainerMgr::StreamingContainer ComponentContainerMgr::mStreamingContainers[kMaxStreamingContainers];
int ComponentContainerMgr::mNumStreamingContainers = 0;
// The registry lives outside the manager object, so factories can register before Create and stay
// registered after Destroy.
ComponentContainerMgr::FactoryEntry ComponentContainerMgr_aPreRegistered[ComponentContainerMgr::kMaxFactories];
int ComponentContainerMgr_nPreRegistered = 0;

// The script global and the class tables (entity/containerscript.cpp).
void ContainerScript_CreateGlobal();
void ContainerScript_Destroy();

ComponentContainerFactory::~ComponentContainerFactory() = default;

// By default a factory also builds containers whose instance carries component data of its own. A
// factory that returns 0 here is passed over for such instances, and Build makes a general
// container instead.
int ComponentContainerFactory::IsModificationAllowed() { return 1; }

// ---- life ----

void ComponentContainerMgr::Create() {
  if (mpMgr != nullptr) return;
  auto* mgr = new ComponentContainerMgr;
  if (mgr == nullptr) return;
  PSMTX44Identity(mgr->mIdentity.m);
  mpMgr = mgr;
  ContainerScript_CreateGlobal();
}

void ComponentContainerMgr::Destroy() {
  ComponentContainerMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  for (int i = 0; i < mgr->mnSingleInstances; ++i) {
    if (ComponentContainer* c = mgr->maSingleInstances[i].container) {
      // The slot is emptied before the release, so a GetSingleInstance call made from the teardown
      // finds the archetype with a null container instead of one that is going away.
      mgr->maSingleInstances[i].container = nullptr;
      c->Release();
    }
  }
  mgr->mnSingleInstances = 0;
  // Whatever is left is deleted regardless of its locks. The head is read afresh each time because
  // PreDeleteContainer unlinks the container and may delete its children as well.
  while (ComponentContainer* c = mgr->mpHead) {
    PreDeleteContainer(c);
    delete c;
  }
  while (mNumStreamingContainers > 0) DropQueuedCreation(mNumStreamingContainers - 1);
  ContainerScript_Destroy();
  delete mgr;
  // Cleared last, since Unlink and the queue handling in PreDeleteContainer still run during the
  // teardown, and Unlink does nothing without a manager.
  mpMgr = nullptr;
}

// New containers go to the front. A walk already under way moves towards the tail, so it does not
// reach a container linked meanwhile; the next walk does. Linking twice has no effect.
void ComponentContainerMgr::Link(ComponentContainer* c) {
  ComponentContainerMgr* mgr = mpMgr;
  if (mgr == nullptr || c->mbInManagerList) return;
  c->mpPrev = nullptr;
  c->mpNext = mgr->mpHead;
  if (mgr->mpHead != nullptr) mgr->mpHead->mpPrev = c;
  mgr->mpHead = c;
  c->mbInManagerList = true;
}

void ComponentContainerMgr::Unlink(ComponentContainer* c) {
  ComponentContainerMgr* mgr = mpMgr;
  if (mgr == nullptr || !c->mbInManagerList) return;
  // Moves a running walk past the container that leaves. With the list A, B, C and A being
  // updated, mpWalkNext is B; if A's update deletes B, the walk goes on with C instead of reading
  // freed memory.
  if (mgr->mpWalkNext == c) mgr->mpWalkNext = c->mpNext;
  if (c->mpPrev != nullptr) {
    c->mpPrev->mpNext = c->mpNext;
  } else {
    mgr->mpHead = c->mpNext;
  }
  if (c->mpNext != nullptr) c->mpNext->mpPrev = c->mpPrev;
  c->mpPrev = nullptr;
  c->mpNext = nullptr;
  c->mbInManagerList = false;
}

// ---- creation ----

ComponentContainer* ComponentContainerMgr::Build(const Mtx_t* local, Archetype* a, StreamedInstance* inst,
                                                 CityGridInstance* cityInst, u32 id, ComponentContainer* parent,
                                                 int instantDelete, int persistent, u32 extra) {
  if (mpMgr == nullptr) return nullptr;
  // A parent at depth 14 may still get a child at depth 15, while a parent at depth 15 would give
  // 16 and is refused. The check comes before the constructor, which requires a parent below 15.
  if (parent != nullptr && parent->mnDepth + 1 >= kContainerMaxDepth) {
    OSReport("ComponentContainerMgr: a container of archetype 0x%08x would be deeper than %d; not made\n",
             static_cast<u32>(a->nameId), kContainerMaxDepth - 1);
    return nullptr;
  }
  const int globalSave = Archetype_IsGlobalSave(a);
  ComponentContainer* c = nullptr;
  ComponentContainerFactory* factory = Archetype_GetFactory(a);
  // The instance's component data is looked up only when the factory forbids modification; the
  // factory is then used only if there is none.
  if (factory != nullptr &&
      (factory->IsModificationAllowed() != 0 || ComponentContainer::InstanceComponents(inst) == nullptr)) {
    c = factory->Create(local, a, inst, cityInst, id, parent, instantDelete, persistent, globalSave, extra);
  } else {
    c = new ComponentContainerGeneral(local, a, inst, cityInst, id, parent, instantDelete, persistent, globalSave,
                                      extra);
  }
  if (c == nullptr) OSReport("ComponentContainerMgr: no memory for a container of archetype 0x%08x\n",
                             static_cast<u32>(a->nameId));
  return c;
}

namespace {

// The common tail after the creation lock: persistent state, the list, the
// instance's children.
void Finish(ComponentContainer* c) {
  // State is loaded or reset before the container enters the list, so lookups and walks never meet
  // it with unset state. The children come last and so stand ahead of their parent in the list.
  if (c->mvFlags & CONTAINER_FLAG_PERSISTENT) {
    c->LoadPersistentState();
  } else {
    c->PersistenceReset();
  }
  ComponentContainerMgr::Link(c);
  if (c->mvFlags & CONTAINER_FLAG_CREATE_CHILDREN) c->CreateChildren();
}

}  // namespace

ComponentContainer* ComponentContainerMgr::CreateContainer(const Mtx_t* m, u32 archetypeId, int instantDelete, u32 id,
                                                           int allowPersist, ComponentContainer* parent) {
  Archetype* a = ArchetypeMgr::Find(archetypeId);
  if (a == nullptr) return nullptr;
  // A container made from an archetype alone needs a nonzero id to be persistent. The overloads
  // that take an instance use the record's id without this test.
  const int persistent = allowPersist && id != 0 && Archetype_IsPersistent(a);
  ComponentContainer* c = Build(m, a, nullptr, nullptr, id, parent, instantDelete, persistent, 0);
  if (c == nullptr) return nullptr;
  // The creation lock is taken before Finish, so the count is not zero while state is loaded and
  // children are made.
  c->Lock();
  Finish(c);
  return c;
}

ComponentContainer* ComponentContainerMgr::CreateContainer(const Mtx_t* m, StreamedInstance* inst, int instantDelete,
                                                           int allowPersist, ComponentContainer* parent) {
  const RomInstance* record = inst ? inst->RomInstance() : nullptr;
  if (record == nullptr) {
    OSReport("ComponentContainerMgr::CreateContainer: instance 0x%08x is not resident\n", inst ? inst->InstanceId() : 0);
    return nullptr;
  }
  Archetype* a = ArchetypeMgr::Find(record->archetype);
  if (a == nullptr) return nullptr;
  const int persistent = allowPersist && Archetype_IsPersistent(a);
  ComponentContainer* c = Build(m, a, inst, nullptr, record->id, parent, instantDelete, persistent, 0);
  if (c == nullptr) return nullptr;
  c->Lock();
  Finish(c);
  return c;
}

bool ComponentContainerMgr::CreateContainer(u32 instanceId, const Mtx_t* m, int instantDelete, CreateCallback callback,
                                            void* ctx, int allowPersist, ComponentContainer* parent) {
  // The queue limit is tested before the instance is requested, so a refused call leaves nothing
  // to give back. True means only that the creation is queued; it can still fail later.
  if (mpMgr == nullptr || mNumStreamingContainers >= kMaxStreamingContainers) return false;
  StreamedInstance* inst = StreamedInstance_Create(instanceId, 0, 0);
  if (inst == nullptr) return false;
  StreamingContainer& e = mStreamingContainers[mNumStreamingContainers++];
  // The matrix is copied, so the caller's need not outlive the call. The parent is kept as a bare
  // pointer without a lock; PreDeleteContainer drops the entry if that parent goes first.
  e.placement = *m;
  e.instance = inst;
  e.callback = callback;
  e.parent = parent;
  // The flags are narrowed to 16 bits, so pass 0 or 1: a value such as 0x10000 would be stored as
  // 0.
  e.instantDelete = static_cast<s16>(instantDelete);
  e.allowPersist = static_cast<s16>(allowPersist);
  e.ctx = ctx;
  return true;
}

ComponentContainer* ComponentContainerMgr::CreateContainer(StreamedInstance* inst, CityGridInstance* cityInst,
                                                           int instantDelete, int allowPersist,
                                                           ComponentContainer* parent, u32 extra,
                                                           u32 archetypeOverride) {
  const RomInstance* record = inst ? inst->RomInstance() : nullptr;
  if (record == nullptr) {
    OSReport("ComponentContainerMgr::CreateContainer: instance 0x%08x is not resident\n", inst ? inst->InstanceId() : 0);
    return nullptr;
  }
  // A nonzero override replaces the record's archetype for the factory choice and persistence too,
  // while the id and the placement still come from the record.
  Archetype* a = ArchetypeMgr::Find(archetypeOverride != 0 ? archetypeOverride : record->archetype.get());
  if (a == nullptr) return nullptr;
  const Q_t q{record->rotation[0], record->rotation[1], record->rotation[2], record->rotation[3]};
  const V_t v{record->position[0], record->position[1], record->position[2]};
  Mtx_t placement;
  Mtx_QV(&placement, &q, &v);
  const int persistent = allowPersist && Archetype_IsPersistent(a);
  ComponentContainer* c =
      Build(&placement, a, inst, cityInst, record->id, parent, instantDelete, persistent, extra);
  if (c == nullptr) return nullptr;
  ++c->mnLockCount;
  Finish(c);
  return c;
}

// ---- deletion ----

void ComponentContainerMgr::PreDeleteContainer(ComponentContainer* c) {
  // Saving must come first because PreDelete deletes the components that hold the state. The
  // caller still has to delete the container itself afterwards.
  if (c->mvFlags & CONTAINER_FLAG_PERSISTENT) c->SavePersistentState();
  c->DeleteChildren();
  c->PreDelete();
  Unlink(c);
  // A creation queued under this container has nowhere to go.
  for (int i = mNumStreamingContainers - 1; i >= 0; --i) {
    if (mStreamingContainers[i].parent != c) continue;
    OSReport("ComponentContainerMgr: a queued creation under container 0x%08x is dropped with it\n", c->mvId);
    // Dropping moves the last entry into place i, which is harmless when counting down because
    // that entry has been checked already. With entries 0 to 4 and a match at 2, entry 4 moves to
    // 2 and the loop goes on at 1.
    DropQueuedCreation(i);
  }
}

void ComponentContainerMgr::DropQueuedCreation(int i) {
  // Read before the swap below overwrites the slot. The instance is given up only once the queue
  // is consistent again.
  StreamedInstance* inst = mStreamingContainers[i].instance;
  mStreamingContainers[i] = mStreamingContainers[--mNumStreamingContainers];
  if (inst != nullptr) inst->Delete(0);
}

// One pass over the list, returning how many containers this loop deleted itself; children deleted
// along with a parent are not counted. The manager must exist. With all set, a missing lock is
// enough; otherwise the container must also be marked for instant deletion or be dead.
int ComponentContainerMgr::DeleteUnlocked(bool all) {
  ComponentContainerMgr* mgr = mpMgr;
  int deleted = 0;
  for (ComponentContainer* c = mgr->mpHead; c != nullptr; c = mgr->mpWalkNext) {
    mgr->mpWalkNext = c->mpNext;
    if (c->mpCityInstance != nullptr && ContainerCity::LockCount(c->mpCityInstance) == 0) {
      ContainerCity::DestroyCityInstance(c->mpCityInstance);
      c->mpCityInstance = nullptr;
    }
    if (c->mnLockCount == 0 && (all || (c->mvFlags & CONTAINER_FLAG_INSTANT_DELETE) || c->IsDead())) {
      PreDeleteContainer(c);
      delete c;
      ++deleted;
    }
  }
  mgr->mpWalkNext = nullptr;
  return deleted;
}

// ---- registry and lookups ----

void ComponentContainerMgr::PreRegisterFactory(u32 nameId, ComponentContainerFactory* f) {
  if (ComponentContainerMgr_nPreRegistered >= kMaxFactories) {
    OSReport("ComponentContainerMgr::PreRegisterFactory: more than %d container factories; 0x%08x is ignored\n",
             kMaxFactories, nameId);
    return;
  }
  ComponentContainerMgr_aPreRegistered[ComponentContainerMgr_nPreRegistered++] = FactoryEntry{nameId, f};
}

// The search runs in order of registration, so the first factory registered under a name wins over
// later duplicates.
ComponentContainerFactory* ComponentContainerMgr::FindFactory(u32 nameId) {
  for (int i = 0; i < ComponentContainerMgr_nPreRegistered; ++i) {
    if (ComponentContainerMgr_aPreRegistered[i].nameId == nameId) return ComponentContainerMgr_aPreRegistered[i].factory;
  }
  return nullptr;
}

ComponentContainer* ComponentContainerMgr::GetSingleInstance(u32 archetypeId) {
  ComponentContainerMgr* mgr = mpMgr;
  if (mgr == nullptr) return nullptr;
  for (int i = 0; i < mgr->mnSingleInstances; ++i) {
    if (mgr->maSingleInstances[i].archetype == archetypeId) return mgr->maSingleInstances[i].container;
  }
  if (mgr->mnSingleInstances >= kMaxSingleInstances) {
    OSReport("ComponentContainerMgr::GetSingleInstance: more than %d shared containers; 0x%08x refused\n",
             kMaxSingleInstances, archetypeId);
    return nullptr;
  }
  // The creation lock is kept until Destroy, so the shared container survives although it is
  // marked for instant deletion. A failed creation is not recorded, and the next call tries again.
  ComponentContainer* c = CreateContainer(&mgr->mIdentity, archetypeId, 1, 0, 0, nullptr);
  if (c != nullptr) mgr->maSingleInstances[mgr->mnSingleInstances++] = SingleInstance{c, archetypeId};
  return c;
}

// Returns the most recently linked match when several containers share an id, as they can with id
// 0.
ComponentContainer* ComponentContainerMgr::FindContainer(u32 id) {
  if (mpMgr == nullptr) return nullptr;
  for (ComponentContainer* c = mpMgr->mpHead; c != nullptr; c = c->mpNext) {
    if (c->mvId == id) return c;
  }
  return nullptr;
}

int ComponentContainerMgr::GetAllComponentsByType(u32 typeId, Component** out, int max) {
  if (mpMgr == nullptr) return 0;
  int found = 0;
  for (ComponentContainer* c = mpMgr->mpHead; c != nullptr && found < max; c = c->mpNext) {
    // Each container appends after the results so far and gets only the room left: with max 8 and
    // 3 found, the next one writes from out + 3 and may add 5.
    found += c->GetAllComponentsByType(typeId, out + found, max - found);
  }
  return found;
}

// Drops every queued entry that matches both the callback and the context; their callbacks are not
// called.
void ComponentContainerMgr::CancelStreamingContainer(void* ctx, CreateCallback callback) {
  for (int i = 0; i < mNumStreamingContainers;) {
    const StreamingContainer& e = mStreamingContainers[i];
    if (e.callback == callback && e.ctx == ctx) {
      DropQueuedCreation(i);  // the last entry moves here and is looked at next
    } else {
      ++i;
    }
  }
}

// ---- the frame ----

void ComponentContainerMgr::UpdateInternalForCreateContainer() {
  if (mpMgr == nullptr) return;
  // Each entry is taken out of the queue before it is handled, so callbacks
  // and "start" may queue and cancel freely; an entry moved into a place
  // already passed waits for the next frame.
  for (int i = 0; i < mNumStreamingContainers; ++i) {
    if (!mStreamingContainers[i].instance->isReady()) continue;
    // A copy, because the next line overwrites the slot and the callback may change the queue.
    const StreamingContainer e = mStreamingContainers[i];
    mStreamingContainers[i] = mStreamingContainers[--mNumStreamingContainers];
    ComponentContainer* c = CreateContainer(&e.placement, e.instance, e.instantDelete, e.allowPersist, e.parent);
    // Gives up the queue's hold on the instance; a container that was made has its own reference.
    e.instance->Delete(0);
    if (e.callback != nullptr) {
      // The callback also runs when creation failed, with a null container. Otherwise it takes
      // over the creation lock, and "start" is not sent for it.
      e.callback(e.ctx, c);
    } else if (c != nullptr) {
      c->SendMsg(MSG_START, 1);
      // Without a callback nobody holds the container, so one marked for instant deletion goes
      // here unless something locked it during "start".
      c->Release();
    }
  }
}

void ComponentContainerMgr::Update(float dt) {
  ComponentContainerMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  // Runs before the walk, so containers made from the queue get their first update in this same
  // frame.
  UpdateInternalForCreateContainer();
  for (ComponentContainer* c = mgr->mpHead; c != nullptr; c = mgr->mpWalkNext) {
    mgr->mpWalkNext = c->mpNext;
    c->Update(dt);
    if (c->mpCityInstance != nullptr && ContainerCity::LockCount(c->mpCityInstance) == 0) {
      ContainerCity::DestroyCityInstance(c->mpCityInstance);
      // Once this is null, Render below no longer skips the container if it has no parent and its
      // rendering is enabled.
      c->mpCityInstance = nullptr;
    }
    if (c->mnLockCount == 0 && ((c->mvFlags & CONTAINER_FLAG_INSTANT_DELETE) || c->IsDead())) {
      PreDeleteContainer(c);
      delete c;
    }
  }
  mgr->mpWalkNext = nullptr;
}

void ComponentContainerMgr::Render() {
  if (mpMgr == nullptr) return;
  for (ComponentContainer* c = mpMgr->mpHead; c != nullptr; c = c->mpNext) {
    // Children are left to their parent's Render, and containers that belong to a city instance
    // are not drawn from here.
    if (c->mpCityInstance == nullptr && c->mpParent == nullptr && (c->mvFlags & CONTAINER_FLAG_RENDER_ENABLED))
      c->Render(1);
  }
}

void ComponentContainerMgr::Flush() {
  if (mpMgr == nullptr) return;
  // Repeats until a pass deletes nothing, because deleting one container can free another already
  // passed. An owned child stands ahead of its parent and is skipped while the parent's lock
  // holds; the next pass can take it. Containers still locked from elsewhere remain.
  while (DeleteUnlocked(true) > 0) {
  }
  while (mNumStreamingContainers > 0) DropQueuedCreation(mNumStreamingContainers - 1);
}

void ComponentContainerMgr::ForcePersistenceLoad() {
  if (mpMgr == nullptr) return;
  for (ComponentContainer* c = mpMgr->mpHead; c != nullptr; c = c->mpNext) {
    if (c->mvFlags & CONTAINER_FLAG_PERSISTENT) {
      c->LoadPersistentState();
    } else {
      // Containers without stored state go back to their initial state, so a load does not leave
      // them as they were before it.
      c->PersistenceReset();
    }
  }
}

void ComponentContainerMgr::ForcePersistenceSave() {
  if (mpMgr == nullptr) return;
  for (ComponentContainer* c = mpMgr->mpHead; c != nullptr; c = c->mpNext) {
    if (c->mvFlags & CONTAINER_FLAG_PERSISTENT) c->SavePersistentState();
  }
}
