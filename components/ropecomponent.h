// The rope component: a rope hanging from its object, a chain of points moved
// by Verlet integration under gravity and held together by one in-place pass
// of distance constraints a frame. The start is held at the object, the end at
// a point `length` along the object's z axis fixed at Init; messages cut
// either end loose, and a cut end casts a ray straight down for a ground
// plane the rope then lies on. It is drawn as a thin black ribbon that faces
// the camera, along a Catmull-Rom curve through the points.
#pragma once

#include <cstddef>
#include <vector>

#include "core/heapvector.h"
#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

// The parameter block: 40 bytes, 10 rows.
struct RopeComponentParams {
  be_u32 isactive;        // on after a reset
  be_u32 coiled;          // 0x711ABF10: the points start zigzagging along x
  be_u32 startmessage;    // on
  be_u32 stopmessage;     // off
  be_u32 segments;        // 0x978520BD
  be_f32 length;
  be_u32 startloose;      // 0x34C64A55: the start is loose from the beginning
  be_u32 cutstartmessage; // 0xCD87CA01
  be_u32 endloose;        // 0x4979FB26
  be_u32 cutendmessage;   // 0x326181B7
};
static_assert(sizeof(RopeComponentParams) == 40 && offsetof(RopeComponentParams, length) == 20);

extern const ComponentStructDescEntry aRopeComponentStructDesc[10];

class RopeComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("rope").Value();
  static constexpr ComponentParamBlock kParams{sizeof(RopeComponentParams), aRopeComponentStructDesc};
  static constexpr u32 kRenderBin = 11;
  // The ribbon's half-width.
  static constexpr f32 kHalfWidth = 0.025f;
  // A cut end looks for ground this much below it, plus the rope's length.
  static constexpr f32 kGroundRayExtra = 50.0f;

  struct Point {
    V_t position;
    V_t previous;
  };

  RopeComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The end position, the points (straight towards the end, or coiled) with a
  // small random jitter, and the drawing anchors.
  void Init() override;
  // While on: the Verlet step, one constraint pass, the ground plane, then
  // the held ends.
  void Update(float dt) override;
  // Off: 0. Pass 0: drawn at once, 1. Otherwise the rope's sphere against the
  // screen frustum; in view it is queued.
  int Render(int pass) override;
  // On and off (on wins when one id is both); then cut the start, else the end.
  void Message(u32 msg) override;
  // Byte 0 on, 1 start loose, 2 end loose, 3 unused, the ground normal and
  // the ground distance.
  u32 PersistenceSize() override { return 20; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  static void RenderCallBack(void* rope);

  // Cuts an end loose (nothing when it is loose already); with ground, a ray
  // straight down from that end finds the plane the rope will lie on.
  void FreeStart(int withGround);
  void FreeEnd(int withGround);
  // The point at distance along the rope (clamped to 0..length).
  void GetPositionOnRope(V_t* out, float distance) const;
  // Weights the constraint of the point at distance with 1 / mass; a mass
  // that is not above zero, or not finite, is refused (logged).
  void AddMass(float mass, float distance);
  void Lock();
  void Unlock();

  bool IsOn() const { return mnOn != 0; }
  u32 GetPointCount() const { return static_cast<u32>(mPoints.size()); }
  const V_t& GetPoint(u32 i) const { return mPoints[i].position; }

  s32 mnLockCount = 0;
  s8 mnOn = 0;
  s8 mnStartLoose = 0;
  s8 mnEndLoose = 0;
  s8 mnGroundKnown = 0;
  f32 mvSpare = 0.0f;
  f32 mvSegmentLength = 0.0f;
  HeapVector<Point> mPoints;
  V_t mvStartAnchor{0, 0, 0};
  V_t mvEndAnchor{0, 0, 0};
  V_t mvEndPosition{0, 0, 0};
  V_t mvGroundNormal{0, 1, 0};
  f32 mvGroundDistance = 0.0f;
  f32 mvMassWeight = 1.0f;
  s32 mnMassPoint = -1;
  RopeComponentParams mParams;

 private:
  void FindGround(const V_t& from);
  V_t OwnerAxis(int row) const;
};

using RopeComponentFactory = ComponentFactoryOf<RopeComponent>;
