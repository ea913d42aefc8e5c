/*
 * Collects pointers to the container's children, then draws from that array without repeats and
 * messages each child drawn. Update does this when mnPending is set and clears it;
 * PersistenceLoad, PersistenceSave and PersistenceReset carry or set the same flag, so loading a
 * record that holds 0 suppresses the draw.
 */
#include "entity/randomcreation.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "host/os.h"

static_assert(RandomCreationComponent::kType == 0x97BD344Bu);

const ComponentStructDescEntry aRandomCreationComponentStructDesc[2] = {
    ComponentField("createnum", FieldWord, offsetof(RandomCreationComponentParams, createnum)),
    ComponentField("createmessage", FieldWord, offsetof(RandomCreationComponentParams, createmessage)),
};

// The field names of the data and their name ids.
static_assert(Halvoran::Crc32("createnum").Value() == 0x541CB7DDu &&
              Halvoran::Crc32("createmessage").Value() == 0x750F694Au);

namespace {

// The persistence record.
struct RandomCreationRecord {
  be_s32 pending;
};
static_assert(sizeof(RandomCreationRecord) == 4);

// Children collected without allocating; a container with more takes a
// block from the heap for the one pick.
constexpr int kLocalChildren = 64;

}  // namespace

RandomCreationComponent::RandomCreationComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void RandomCreationComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void RandomCreationComponent::Init() {}

void RandomCreationComponent::Message(u32) {}

void RandomCreationComponent::Update(float) {
  if (mnPending == 0) return;
  // Cleared before the early return and before the sends: a container without children uses up its
  // pick, and an update entered again from a handler finds nothing to do.
  mnPending = 0;
  ComponentContainer* owner = GetOwner();
  // Taken as signed, so a createnum above 0x7FFFFFFF turns negative and is rejected below like 0.
  const int picks = static_cast<int>(mParams.createnum.get());
  if (picks <= 0 || owner->mpFirstChild == nullptr) return;

  int n = 0;
  for (ComponentContainer* c = owner->mpFirstChild; c != nullptr; c = c->mpNextSibling) ++n;
  ComponentContainer* local[kLocalChildren];
  ComponentContainer** children = local;
  if (n > kLocalChildren) {
    children = static_cast<ComponentContainer**>(_Mem_Alloc(static_cast<u32>(n * sizeof(ComponentContainer*))));
    if (children == nullptr) {
      OSReport("RandomCreationComponent: container 0x%08x: no memory to collect %d children; picking among the "
               "first %d\n",
               owner->mvId, n, kLocalChildren);
      // Both values change together: n bounds the collecting loop, so it has to drop to the size
      // of local or the loop would write past its end.
      children = local;
      n = kLocalChildren;
    }
  }
  int collected = 0;
  for (ComponentContainer* c = owner->mpFirstChild; c != nullptr && collected < n; c = c->mpNextSibling)
    children[collected++] = c;

  {
    // Deletions that the messages ask for wait, so every collected child stays.
    ComponentContainer::DispatchScope dispatch;
    for (int picked = 0; picked < picks && collected > 0; ++picked) {
      // The loop condition keeps collected above 0, so the modulo has a valid divisor and i is a
      // valid index.
      const int i = std::rand() % collected;
      ComponentContainer* child = children[i];
      // Fills the gap with the last entry and shortens the array, so no child is drawn twice. With
      // 4 collected and i = 1, entry 3 moves to 1 and 3 entries remain; if i is the last entry, it
      // just drops off.
      children[i] = children[--collected];
      child->SendMsg(mParams.createmessage, 1);
    }
  }
  if (children != local) Mem_Free(children);
}

const void* RandomCreationComponent::PersistenceLoad(const void* p) {
  RandomCreationRecord record;
  std::memcpy(&record, p, sizeof record);
  mnPending = record.pending;
  return static_cast<const u8*>(p) + sizeof record;
}

void* RandomCreationComponent::PersistenceSave(void* p) {
  RandomCreationRecord record;
  record.pending = mnPending;
  std::memcpy(p, &record, sizeof record);
  return static_cast<u8*>(p) + sizeof record;
}

void RandomCreationComponent::PersistenceReset() { mnPending = 1; }

// ---- RandomCreationComponentFactory ----

template class ComponentFactoryOf<RandomCreationComponent>;
