// The material properties component: a table that maps a material, an event
// and a magnitude to an attribute (an effect or a sound id). Data only; it
// does not update.
//
// A caller with a surface record asks with a = the record's material id, b =
// the id of what happens (landing, grabbing, pushing, striking) and x = a
// magnitude such as a speed: the row of a and b with the highest threshold
// that x reaches answers. Thresholds act as steps: rows (a, b, 0), (a, b, 5),
// (a, b, 10) give the first attribute for x from 0 to below 5, the second from
// 5 to below 10, the third from 10 on.
#pragma once

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

// A row of the table: 16 bytes.
struct MaterialPropertiesRow {
  be_u32 material;  // a
  be_u32 event;     // b
  be_f32 threshold;
  be_s32 attribute;
};
static_assert(sizeof(MaterialPropertiesRow) == 16);

// The parameter block: 4 bytes, the table (a count, then the rows).
struct MaterialPropertiesRecord {
  be_ref<const ComponentListHeader> table;
};
static_assert(sizeof(MaterialPropertiesRecord) == 4);

extern const ComponentStructDescEntry aMaterialPropertiesComponentStructDesc[1];

class MaterialPropertiesComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("materialproperties").Value();
  static constexpr ComponentParamBlock kParams{sizeof(MaterialPropertiesRecord), aMaterialPropertiesComponentStructDesc};
  // What a table slot holds when it was never set.
  static constexpr u32 kNeverSet = 0xCDCDCDCD;

  MaterialPropertiesComponent(u32 name, ComponentContainer* owner, const void* params);
  // Frees an owned record.
  ~MaterialPropertiesComponent() override;

  u32 GetType() override { return kType; }
  // As the surface record: the instance's items go into an owned copy.
  void LoadParams(const ComponentHeader* items, int existed) override;

  // The same search as SurfacePropertiesComponent::FromComponentContainer,
  // for the material table.
  static MaterialPropertiesComponent* FromComponentContainer(ComponentContainer* c);

  // Among the rows of material a and event b whose threshold is at most x,
  // the one with the largest threshold (the first of equal ones); -1 when
  // none, or when the table was never set.
  int GetMaterialIndex(unsigned a, unsigned b, float x) const;
  // The attribute of that row; 0 when there is none.
  int GetMaterialAttribute(int a, int b, float x) const;

  const MaterialPropertiesRecord* mpRecord;
  int mnOwns = 0;

 private:
  const ComponentListHeader* Table() const;
};

using MaterialPropertiesComponentFactory =
    ComponentFactoryOf<MaterialPropertiesComponent, 0, ComponentPass::None>;
