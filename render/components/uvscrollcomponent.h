// A component that scrolls the texture of its object's mesh: each update it
// moves an offset in S and T by two speeds (texture widths a second) and
// writes it into the mesh data's scroll offsets, which the mesh renderer
// applies as a texture translation. The mesh data is shared by every object
// that shows the same mesh, so such objects scroll together (the last
// writer wins). Scripts read and change the speeds through the class
// "uvscroll".
#pragma once

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"
#include "script/vm.h"

class Mesh3dStr;

// The parameter block: 24 bytes, 6 fields.
struct UVScrollParams {
  be_u32 isActive;
  be_u32 onMsg;
  be_u32 offMsg;
  be_f32 speedU;
  be_f32 speedV;
  be_u32 resetMsg;
};
static_assert(sizeof(UVScrollParams) == 24);

extern const ComponentStructDescEntry aUVScrollComponentStructDesc[6];
extern VM::VMObject* UVScrollComponent_pClassTable;

class UVScrollComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("uvscroll").Value();
  static constexpr int kTalmyrTypeId = static_cast<int>(Halvoran::Crc32("UVScrollComponent").Value());
  static constexpr ComponentParamBlock kParams{sizeof(UVScrollParams), aUVScrollComponentStructDesc};
  // A speed beyond this many texture widths a second is refused: it would
  // leave the offset outside [0, 1] at any frame rate.
  static constexpr f32 kMaxSpeed = 30.0f;

  UVScrollComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Finds the owner's mesh component's entry and takes the speeds; speeds
  // that are not finite or beyond kMaxSpeed are reported and taken as 0.
  void Init() override;
  void Update(float dt) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override;
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  static void DestroyTalmyrClass();

  void ModifyU(float d) { mSpeedU += d; }
  void ModifyV(float d) { mSpeedV += d; }
  void SetU(float s) { mSpeedU = s; }
  void SetV(float s) { mSpeedV = s; }

  UVScrollParams mParams;
  Mesh3dStr* mpMeshEntry = nullptr;  // the mesh component's; no reference of its own
  s32 mOn = 0;
  f32 mOffsetU = 0.0f;
  f32 mOffsetV = 0.0f;
  f32 mSpeedU = 0.0f;
  f32 mSpeedV = 0.0f;

 private:
  f32 CheckedSpeed(f32 speed, const char* which);
  static void DModifyU(int nArgs, int retSlot);
  static void DModifyV(int nArgs, int retSlot);
  static void DSetU(int nArgs, int retSlot);
  static void DSetV(int nArgs, int retSlot);
  static void DGetU(int nArgs, int retSlot);
  static void DGetV(int nArgs, int retSlot);
};

using UVScrollComponentFactory = ComponentFactoryOf<UVScrollComponent>;
