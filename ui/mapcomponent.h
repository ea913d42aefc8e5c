// The map component puts the object holding it on the minimap: an icon
// texture, a sort key and a rectangle on the ground around its container.
// Messages put it on the map and take it off; its on-map flag is saved with
// its container and restored at load; a reset follows its first parameter.
#pragma once

#include <cstddef>

#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class TexRomStr;

// The parameter block: 44 bytes, 6 rows (known only by their name ids).
struct MapComponentParams {
  be_u32 onatreset;   // 0x8DDAF3EE: non-zero, on the map after a reset
  be_u32 onmessage;   // 0x8541406C: puts the component on the map
  be_u32 offmessage;  // 0xF7BE9018: takes it off
  be_u32 icon;        // 0x82660D72: the icon texture's name id
  be_u32 sortkey;     // 0x62A6DC27: signed; the smallest is drawn first
  // 0xB453E081, a bound box relative to the container: minimum x y z,
  // maximum x y z (the map uses x and z).
  be_f32 box[6];
};
static_assert(sizeof(MapComponentParams) == 44 && offsetof(MapComponentParams, box) == 20);

extern const ComponentStructDescEntry aMapComponentStructDesc[6];

class MapComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("map").Value();
  static constexpr ComponentParamBlock kParams{sizeof(MapComponentParams), aMapComponentStructDesc};

  MapComponent(u32 name, ComponentContainer* owner, const void* params);
  // Off the map; the icon's entry given back.
  ~MapComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The rectangle's centre and half sizes from the box and the container's
  // position; the icon is asked for.
  void Init() override;
  // The on message puts it on the map, else the off message takes it off.
  void Message(u32 msg) override;
  // Saved: the on-map flag (one word).
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  void Enable();
  void Disable();
  // True when the icon has streamed in.
  bool IsResolved() const;

  s32 GetSortKey() const { return static_cast<s32>(mParams.sortkey.get()); }
  u32 GetIcon() const { return mParams.icon.get(); }
  bool IsOnMap() const { return mnOnMap != 0; }

  s32 mnOnMap = 0;
  MapComponentParams mParams;
  TexRomStr* mpIcon = nullptr;
  f32 mfCentreX = 0, mfCentreZ = 0;
  f32 mfHalfX = 0, mfHalfZ = 0;
};

// Holds data only: nothing to update.
using MapComponentFactory = ComponentFactoryOf<MapComponent, 0, ComponentPass::None>;
