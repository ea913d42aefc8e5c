/*
 * Keeps the registry of component factories and the per-depth lists through which their components
 * are updated. Static factories first collect in a fixed array; creating the registry runs each
 * one's Create, through which it registers itself into a hash table for lookup by type and an
 * array for the update pass, and that array is then sorted by priority. New components are linked
 * behind a permanent list head. The lists do not own their components: teardown deletes the heads
 * and leaves the components alive.
 */
#include "entity/componentfactory.h"

#include <cstring>

#include "core/dynarray.h"
#include "core/sniphash.h"
#include "entity/component.h"
#include "entity/componentcontainer.h"
#include "host/os.h"

ComponentFactory* Component_aPreRegistered[kMaxPreRegisteredFactories];
int Component_nPreRegistered = 0;

ComponentFactoryMgr* ComponentFactoryMgr::mpMgr = nullptr;

namespace {
ComponentFactory* const* spOrder = nullptr;
int snOrder = 0;

// Keeps a factory that is both in the order table and pre-registered from having Create run twice,
// which would register it twice and update its components twice a frame.
bool InOrder(const ComponentFactory* f) {
  for (int i = 0; i < snOrder; ++i)
    if (spOrder[i] == f) return true;
  return false;
}
}  // namespace

// ---- ComponentFactory ----

ComponentFactory::ComponentFactory() : mapLists{} {}

ComponentFactory::~ComponentFactory() = default;

void ComponentFactory::Create() {
  for (Component*& head : mapLists) {
    if (head != nullptr) continue;  // kept from an earlier creation
    // A failed allocation leaves this depth without a list: CreateComponent then refuses it and
    // Update skips it.
    head = new Component(0, nullptr);
    if (head == nullptr) OSReport("ComponentFactory::Create: no memory for a list head\n");
  }
}

int ComponentFactory::GetPriority() { return 0; }

void ComponentFactory::Update(float dt, int depth) {
  Component* head = GetListHead(depth);
  if (head == nullptr) return;
  // A component that the registry creates at this depth during the walk is linked right after the
  // head, behind the walk, so its first update comes next frame.
  for (Component* c = head->mpNext; c != nullptr;) {
    c->Update(dt);
    c = c->mpNext;
  }
}

Component* ComponentFactory::GetListHead(int depth) const {
  return depth >= 0 && depth < kComponentDepths ? mapLists[depth] : nullptr;
}

void ComponentFactory::FreeLists() {
  for (Component*& head : mapLists) {
    if (head == nullptr) continue;
    for (Component* c = head->mpNext; c != nullptr;) {
      Component* next = c->mpNext;
      // Cleared so that no surviving component keeps a pointer to the head deleted below.
      c->mpPrev = nullptr;
      c->mpNext = nullptr;
      c = next;
    }
    head->mpNext = nullptr;
    delete head;
    head = nullptr;
  }
}

// ---- ComponentFactoryMgr ----

void ComponentFactoryMgr::PreRegister(ComponentFactory* f) {
  if (Component_nPreRegistered >= kMaxPreRegisteredFactories) {
    OSReport("ComponentFactoryMgr::PreRegister: more than %d component factories; one is ignored\n",
             kMaxPreRegisteredFactories);
    return;
  }
  Component_aPreRegistered[Component_nPreRegistered++] = f;
}

void ComponentFactoryMgr::SetOrder(ComponentFactory* const* factories, int count) {
  spOrder = factories;
  snOrder = factories != nullptr && count > 0 ? count : 0;
}

void ComponentFactoryMgr::Create() {
  if (mpMgr != nullptr) return;
  auto* mgr = new ComponentFactoryMgr;
  if (mgr == nullptr) return;
  mgr->mpFactoryTable = HashTab_New(kBuckets);
  mgr->mpFactories = DynArray_New(static_cast<int>(sizeof(ComponentFactory*)));
  if (mgr->mpFactoryTable == nullptr || mgr->mpFactories == nullptr ||
      !DynArray_Grow(mgr->mpFactories, kArrayCapacity)) {
    OSReport("ComponentFactoryMgr::Create: no memory for the factory registry\n");
    if (mgr->mpFactoryTable) HashTab_Delete(mgr->mpFactoryTable);
    if (mgr->mpFactories) DynArray_Delete(mgr->mpFactories);
    delete mgr;
    return;
  }
  // Set before the factories run: Register does nothing while mpMgr is null, so they would
  // otherwise stay out of the table and the array.
  mpMgr = mgr;
  for (int i = 0; i < snOrder; ++i) spOrder[i]->Create();
  for (int i = 0; i < Component_nPreRegistered; ++i)
    if (!InOrder(Component_aPreRegistered[i])) Component_aPreRegistered[i]->Create();

  // A stable insertion sort: equal priorities keep their registration order,
  // so the pass order does not depend on the sort.
  DynArray* array = mgr->mpFactories;
  const int n = DynArray_NumElements(array);
  for (int i = 1; i < n; ++i) {
    ComponentFactory* f;
    std::memcpy(&f, DynArray_Element(array, i), sizeof f);
    int j = i;
    for (; j > 0; --j) {
      ComponentFactory* before;
      std::memcpy(&before, DynArray_Element(array, j - 1), sizeof before);
      // Stopping at equality gives the stability: priorities 0, 20, 0 become 20, 0, 0 with the two
      // zeros in their old order.
      if (FactorySortCB(&before, &f) <= 0) break;
      std::memcpy(DynArray_Element(array, j), &before, sizeof before);
    }
    std::memcpy(DynArray_Element(array, j), &f, sizeof f);
  }
}

void ComponentFactoryMgr::Destroy() {
  ComponentFactoryMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  const int n = DynArray_NumElements(mgr->mpFactories);
  for (int i = 0; i < n; ++i) {
    ComponentFactory* f;
    std::memcpy(&f, DynArray_Element(mgr->mpFactories, i), sizeof f);
    f->FreeLists();
  }
  HashTab_Delete(mgr->mpFactoryTable);
  DynArray_Delete(mgr->mpFactories);
  delete mgr;
  mpMgr = nullptr;
}

void ComponentFactoryMgr::Register(u32 typeId, ComponentFactory* f) {
  ComponentFactoryMgr* mgr = mpMgr;
  if (mgr == nullptr || f == nullptr) return;
  // The table entry is made first, so if the array cannot grow the type can still be created but
  // its components get no updates.
  HashTab_Insert(mgr->mpFactoryTable, typeId, f);
  if (!DynArray_Add(mgr->mpFactories, &f))
    OSReport("ComponentFactoryMgr::Register: no memory; factory of type 0x%08x is not updated\n", typeId);
}

int ComponentFactoryMgr::FactorySortCB(const void* a, const void* b) {
  ComponentFactory* fa;
  ComponentFactory* fb;
  std::memcpy(&fa, a, sizeof fa);
  std::memcpy(&fb, b, sizeof fb);
  const int pa = fa->GetPriority();
  const int pb = fb->GetPriority();
  // Negative sorts a first, so priority 20 against 0 gives -1; comparing instead of subtracting
  // cannot overflow.
  return pa > pb ? -1 : (pa < pb ? 1 : 0);
}

ComponentFactory* ComponentFactoryMgr::FindFactory(u32 typeId) {
  return mpMgr ? static_cast<ComponentFactory*>(HashTab_Find(mpMgr->mpFactoryTable, typeId)) : nullptr;
}

Component* ComponentFactoryMgr::CreateComponent(u32 name, u32 typeId, ComponentContainer* owner, const void* params) {
  ComponentFactory* f = FindFactory(typeId);
  if (f == nullptr) return nullptr;
  const int depth = owner != nullptr ? owner->mnDepth : 0;
  // Looked up before the component is made, so nothing has to be undone when the depth has no
  // list.
  Component* head = f->GetListHead(depth);
  if (head == nullptr) {
    OSReport("ComponentFactoryMgr::CreateComponent: no list for depth %d; component 0x%08x of type 0x%08x not made\n",
             depth, name, typeId);
    return nullptr;
  }
  Component* c = f->CreateComponent(name, owner, params);
  if (c == nullptr) return nullptr;
  c->mpPrev = head;
  c->mpNext = head->mpNext;
  if (head->mpNext != nullptr) head->mpNext->mpPrev = c;
  head->mpNext = c;
  return c;
}

void ComponentFactoryMgr::Update(float dt) {
  ComponentFactoryMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  ComponentContainer::DispatchScope dispatch;
  const int n = DynArray_NumElements(mgr->mpFactories);
  // Depth is the outer loop, so a child made at depth 3 while depth 2 updates gets its first
  // update in the same pass.
  for (int depth = 0; depth < kComponentDepths; ++depth) {
    for (int i = 0; i < n; ++i) {
      ComponentFactory* f;
      std::memcpy(&f, DynArray_Element(mgr->mpFactories, i), sizeof f);
      f->Update(dt, depth);
    }
  }
}
