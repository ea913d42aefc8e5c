/*
 * Answers which attribute belongs to a material, an event and a magnitude, by a linear search
 * through a table of rows. FromComponentContainer picks the component to ask, then
 * GetMaterialAttribute calls GetMaterialIndex and reads the row it names. An instance starts on
 * the parameter record it was given and moves to a private copy once LoadParams has items to
 * apply; mnOwns tells which of the two mpRecord points at.
 */
#include "physics/materialpropertiescomponent.h"

#include <cstring>

#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "physics/surfacepropertiescomponent.h"
#include "physics/surfacerefcomponent.h"

static_assert(MaterialPropertiesComponent::kType == 0xF2C18A3Au);

namespace {
// Used when no parameter block is given, so mpRecord has something to point at. It is static, and
// mnOwns stays 0 for it, which keeps the destructor from freeing it.
constexpr MaterialPropertiesRecord kEmptyRecord{};
}

const ComponentStructDescEntry aMaterialPropertiesComponentStructDesc[1] = {
    ComponentStructDescEntry{MaterialPropertiesComponent::kType, FieldTable, 0, 0, nullptr,
                             sizeof(MaterialPropertiesRow)},
};

MaterialPropertiesComponent::MaterialPropertiesComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner),
      mpRecord(params != nullptr ? static_cast<const MaterialPropertiesRecord*>(params) : &kEmptyRecord) {}

MaterialPropertiesComponent::~MaterialPropertiesComponent() {
  if (mnOwns != 0) Mem_Free(const_cast<MaterialPropertiesRecord*>(mpRecord));
}

void MaterialPropertiesComponent::LoadParams(const ComponentHeader* items, int existed) {
  auto* own = static_cast<MaterialPropertiesRecord*>(_Mem_Alloc(sizeof(MaterialPropertiesRecord)));
  if (own == nullptr) return;  // the shared record stays
  // Starting from the current record keeps values that the items do not name, including those of
  // an earlier LoadParams. The old copy may therefore be freed only after this.
  std::memcpy(static_cast<void*>(own), mpRecord, sizeof *own);
  Component_InitStruct(own, items, 1, aMaterialPropertiesComponentStructDesc, static_cast<int>(GetName()),
                       GetOwner() ? static_cast<int>(GetOwner()->mvId) : 0, existed);
  if (mnOwns != 0) Mem_Free(const_cast<MaterialPropertiesRecord*>(mpRecord));
  mpRecord = own;
  mnOwns = 1;
}

MaterialPropertiesComponent* MaterialPropertiesComponent::FromComponentContainer(ComponentContainer* c) {
  ComponentContainer* shared = nullptr;
  if (c != nullptr) {
    if (Component* own = c->GetComponentByType(kType)) return static_cast<MaterialPropertiesComponent*>(own);
    if (auto* ref = static_cast<SurfaceRefComponent*>(c->GetComponentByType(SurfaceRefComponent::kType))) {
      shared = ref->GetSharedContainer();
      // A surface reference settles the search: if its shared container is missing or has no table
      // the answer is null, and the default below is not tried.
      return shared ? static_cast<MaterialPropertiesComponent*>(shared->GetComponentByType(kType)) : nullptr;
    }
  }
  shared = ComponentContainerMgr::GetSingleInstance(SurfacePropertiesComponent::kDefaultArchetype);
  return shared ? static_cast<MaterialPropertiesComponent*>(shared->GetComponentByType(kType)) : nullptr;
}

const ComponentListHeader* MaterialPropertiesComponent::Table() const {
  // The marker has to be caught before get(), which would treat it as a real offset.
  if (mpRecord->table.offset() == kNeverSet) return nullptr;
  return mpRecord->table.get();
}

int MaterialPropertiesComponent::GetMaterialIndex(unsigned a, unsigned b, float x) const {
  const ComponentListHeader* table = Table();
  if (table == nullptr) return -1;
  const auto* rows = reinterpret_cast<const MaterialPropertiesRow*>(table->Items());
  const u32 count = table->count;
  int best = -1;
  for (u32 i = 0; i < count; ++i) {
    const MaterialPropertiesRow& row = rows[i];
    if (row.material != a || row.event != b) continue;
    const float threshold = row.threshold;
    // Written as a negated test so that a NaN on either side skips the row. Rows need no sorting:
    // with thresholds 5, 0, 10 and x = 7, row 0 is taken, row 1 is not higher, row 2 is out of
    // reach, and the result is 0.
    if (!(threshold <= x)) continue;
    if (best < 0 || threshold > static_cast<float>(rows[best].threshold)) best = static_cast<int>(i);
  }
  return best;
}

int MaterialPropertiesComponent::GetMaterialAttribute(int a, int b, float x) const {
  const int index = GetMaterialIndex(static_cast<unsigned>(a), static_cast<unsigned>(b), x);
  if (index < 0) return 0;
  return reinterpret_cast<const MaterialPropertiesRow*>(Table()->Items())[index].attribute;
}

// ---- factory ----

template class ComponentFactoryOf<MaterialPropertiesComponent, 0, ComponentPass::None>;
