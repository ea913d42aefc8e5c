/*
 * Creates and removes one manager tree for the owning object, with the tree data found in the
 * owner's instance record and checked for length first. Messages, loaded state and the persistence
 * reset all lead to TurnOn or TurnOff, which set and clear mpTree. A non-null mpTree is the on
 * state itself: the update culls by it and the save writes it.
 */
#include "render/components/treecomponent.h"

#include <cstddef>
#include <cstring>

#include "core/snipgeom.h"
#include "entity/componentcontainer.h"
#include "entity/instancerecord.h"
#include "host/os.h"
#include "render/core/nimbra.h"
#include "render/textureentry.h"
#include "render/treemgr.h"

const ComponentStructDescEntry aTreeComponentStructDesc[3] = {
    ComponentField("isActive", FieldWord, offsetof(TreeParams, isActive)),
    ComponentStructDescEntry{0x750F694A, FieldWord, offsetof(TreeParams, createMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0xA3911CA7, FieldWord, offsetof(TreeParams, destroyMsg), 0, nullptr, 0},
};

const RomTreeParticles* RomInstance_TreeParticles(const RomInstance* record, const char* what) {
  if (record == nullptr) return nullptr;
  u32 bytes = 0;
  const be_u32* data = RomInstance_FindStreamEntry(record, ROMINSTANCE_ENTRY_TREE_PARTICLES, &bytes);
  if (data == nullptr) return nullptr;
  const auto* set = reinterpret_cast<const RomTreeParticles*>(data);
  const u64 count = bytes >= sizeof(RomTreeParticles) ? set->count.get() : 0;
  // The short-header test comes first, so the unsigned subtraction cannot wrap. Dividing the
  // remaining bytes, rather than multiplying the count, keeps a huge count from overflowing: with
  // room for 10 particles, a count of 11 is refused.
  if (bytes < sizeof(RomTreeParticles) ||
      count > (bytes - sizeof(RomTreeParticles)) / sizeof(RomTreeParticle)) {
    OSReport("%s: the tree particle entry of instance %08X holds %u bytes, too few for its particles; no tree\n", what,
             record->id.get(), bytes);
    return nullptr;
  }
  return set;
}

TreeComponent::TreeComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

// Without this the manager would keep the tree, and the texture reference would never be given
// back.
TreeComponent::~TreeComponent() { TurnOff(); }

void TreeComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

// A call while a tree stands does nothing, so repeated create messages give one tree. After a
// failure mpTree is still null and a later call tries again.
void TreeComponent::TurnOn() {
  if (mpTree != nullptr || GetOwner() == nullptr) return;
  const RomTreeParticles* set = RomInstance_TreeParticles(GetOwner()->GetRomInstance(), "TreeComponent");
  if (set == nullptr) return;
  mpTree = TreeMgr::AddTree(&GetOwner()->mWorld, set);
  // The leaves' texture may be named by the tree set alone: the tree holds
  // its entry, so that it streams in and stays while the tree stands.
  if (mpTree != nullptr && mpTexture == nullptr)
    mpTexture = TextureEntry_Acquire(set->texture.get(), "tree's leaves", GetOwner()->mvId);
}

void TreeComponent::TurnOff() {
  TextureEntry_Release(mpTexture);
  mpTexture = nullptr;
  if (mpTree == nullptr) return;
  TreeMgr::RemoveTree(mpTree);
  mpTree = nullptr;
}

void TreeComponent::Update(float) {
  if (mpTree == nullptr) return;
  const Mtx_t& at = mpTree->Placement();
  const V_t& c = mpTree->Centre();
  // Only the matrix's translation row is added: a centre of (0, 3, 0) on an object at (10, 0, 5)
  // gives (10, 3, 5).
  const Sphere bounds{V_t{c.x + at.m[3][0], c.y + at.m[3][1], c.z + at.m[3][2]}, mpTree->Radius()};
  const int cull = Frustum_x_Sphere(&Nimbra_ScreenFrustum, &bounds);
  mpTree->SetVisible(cull == 1 || cull == 2 ? 1 : 0);
}

void TreeComponent::Message(u32 msg) {
  // A message field left at 0 means none, so message 0 must not match it.
  if (msg == 0) return;
  if (msg == mParams.createMsg) TurnOn();
  else if (msg == mParams.destroyMsg) TurnOff();
}

const void* TreeComponent::PersistenceLoad(const void* p) {
  be_u32 word;
  std::memcpy(&word, p, sizeof word);
  if (word != 0u) TurnOn();
  else TurnOff();
  return static_cast<const u8*>(p) + sizeof word;
}

void* TreeComponent::PersistenceSave(void* p) {
  // The word tells whether a tree stands, not what isActive asks for.
  const be_u32 word(mpTree != nullptr ? 1u : 0u);
  std::memcpy(p, &word, sizeof word);
  return static_cast<u8*>(p) + sizeof word;
}

void TreeComponent::PersistenceReset() {
  if (mParams.isActive != 0) TurnOn();
  else TurnOff();
}

template class ComponentFactoryOf<TreeComponent>;
