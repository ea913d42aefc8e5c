/*
 * Gives a component its inert defaults: it draws nothing, saves no bytes, ignores messages and
 * counts as dead, so a plain component never keeps its container alive. The one default operation
 * that acts is Update, which has the owner refresh its world matrix.
 */
#include "entity/component.h"

#include "entity/componentcontainer.h"

static_assert(Component::kTalmyrTypeId == static_cast<int>(0x49FEA157u));

Component::Component(u32 name, ComponentContainer* owner) : mvName(name), mpOwner(owner) {}

// Joins the two neighbours to each other, so a component can leave from anywhere in its list
// without a search.
Component::~Component() {
  if (mpPrev != nullptr) mpPrev->mpNext = mpNext;
  if (mpNext != nullptr) mpNext->mpPrev = mpPrev;
  mpPrev = nullptr;
  mpNext = nullptr;
}

bool Component::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || TalmyrObject::IsTalmyrType(typeId); }

u32 Component::GetName() { return mvName; }

u32 Component::GetType() { return 0; }

void Component::LoadParams(const ComponentHeader*, int) {}

void Component::Init() {}

void Component::Update(float) {
  if (mpOwner != nullptr) mpOwner->UpdateCompMtx();
}

int Component::Render(int) { return 0; }

void Component::Message(u32) {}

int Component::IsDead() { return 1; }

int Component::IsChildrenCreatedAtStartup() { return 1; }

void Component::Beam(const Mtx_t*) {}

u32 Component::PersistenceSize() { return 0; }

const void* Component::PersistenceLoad(const void* p) { return p; }

void* Component::PersistenceSave(void* p) { return p; }

void Component::PersistenceReset() {}

void Component::OnMoveableChanged(bool) {}
