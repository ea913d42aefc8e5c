/*
 * Keeps an object's place on the minimap: its ground rectangle, its icon and whether it is listed.
 * Messages, a persistence load and a reset all go through Enable or Disable, which keep mnOnMap in
 * step with what MinimapElement was told.
 */
#include "ui/mapcomponent.h"

#include "entity/componentcontainer.h"
#include "host/bigendian.h"
#include "stream/texromstr.h"
#include "ui/minimapelement.h"

const ComponentStructDescEntry aMapComponentStructDesc[6] = {
    {0x8DDAF3EEu, FieldWord, offsetof(MapComponentParams, onatreset), 0, nullptr, 0},
    {0x8541406Cu, FieldWord, offsetof(MapComponentParams, onmessage), 0, nullptr, 0},
    {0xF7BE9018u, FieldWord, offsetof(MapComponentParams, offmessage), 0, nullptr, 0},
    {0x82660D72u, FieldWord, offsetof(MapComponentParams, icon), 0, nullptr, 0},
    {0x62A6DC27u, FieldWord, offsetof(MapComponentParams, sortkey), 0, nullptr, 0},
    {0xB453E081u, FieldBoundBox, offsetof(MapComponentParams, box), 0, nullptr, 0},
};

MapComponent::MapComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

MapComponent::~MapComponent() {
  // Comes off the map first, while the component and its icon are still whole.
  Disable();
  if (mpIcon != nullptr) mpIcon->Delete(0);
  mpIcon = nullptr;
}

void MapComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void MapComponent::Init() {
  const V_t world = GetOwner()->GetWorldPosition();
  const f32 minX = mParams.box[0], minZ = mParams.box[2], maxX = mParams.box[3], maxZ = mParams.box[5];
  // A box from -2 to 6 on x with the container at 10 gives centre 12 and half size 4. The position
  // is read only here, so later movement does not shift the rectangle.
  mfCentreX = 0.5f * (minX + maxX) + world.x;
  mfCentreZ = 0.5f * (minZ + maxZ) + world.z;
  mfHalfX = 0.5f * (maxX - minX);
  mfHalfZ = 0.5f * (maxZ - minZ);
  // The test keeps a repeated Init from asking for the icon twice.
  if (mpIcon == nullptr) mpIcon = TexRomStr::Create(mParams.icon.get(), 0, 0);
}

void MapComponent::Enable() {
  // Repeated on messages register the component once.
  if (mnOnMap != 0) return;
  MinimapElement::AddMapComponent(this);
  mnOnMap = 1;
}

void MapComponent::Disable() {
  if (mnOnMap == 0) return;
  MinimapElement::RemoveMapComponent(this);
  mnOnMap = 0;
}

bool MapComponent::IsResolved() const { return mpIcon != nullptr && mpIcon->IsReady(); }

void MapComponent::Message(u32 msg) {
  if (msg == mParams.onmessage.get())
    Enable();
  else if (msg == mParams.offmessage.get())
    Disable();
}

const void* MapComponent::PersistenceLoad(const void* p) {
  const auto* word = static_cast<const u8*>(p);
  // Goes through Enable and Disable rather than writing the flag, so the minimap's list follows
  // the restored state.
  if (host::ReadBig<u32>(word) != 0)
    Enable();
  else
    Disable();
  return word + 4;
}

void* MapComponent::PersistenceSave(void* p) {
  auto* word = static_cast<u8*>(p);
  host::WriteBig<u32>(word, static_cast<u32>(mnOnMap));
  return word + 4;
}

void MapComponent::PersistenceReset() {
  if (mParams.onatreset.get() != 0)
    Enable();
  else
    Disable();
}

template class ComponentFactoryOf<MapComponent, 0, ComponentPass::None>;
static_assert(MapComponent::kType == 0x93ADAABBu);
