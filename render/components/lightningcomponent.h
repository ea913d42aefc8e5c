// The lightning component: fires electric bolts from its object. A pool of
// bolts is fired one after another at a set rate, each from a random point
// of a sphere, cylinder or disc shell round the object; a bolt grows segment
// by segment along its direction, wiggling by a sum of three sine waves and
// randomness, may keep jittering while it lives, holds, then fades pair by
// pair. The owner is told (the hit message) once a switch-on, when the first
// bolt reaches its full length. Bolts are additive textured ribbons.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// The parameter block: 152 bytes, 46 fields.
struct LightningComponentParams {
  be_u32 isActive;
  be_u32 startMsg;
  be_u32 stopMsg;
  be_u32 hitMsg;  // the owner sends it to itself when a bolt first reaches full length
  be_f32 minWidth;  // half widths of the ribbon at a point
  be_f32 maxWidth;
  be_f32 wave1Freq;
  be_f32 wave1Phase;
  be_f32 waveAmplitude;  // of all three waves
  be_f32 wave2Freq;
  be_f32 wave2Phase;
  be_f32 wave2Amplitude;  // accepted, no effect
  be_f32 wave3Freq;
  be_f32 wave3Phase;
  be_f32 wave3Amplitude;  // accepted, no effect
  be_f32 maxStepX;  // largest change from one point to the next
  be_f32 maxStepY;
  be_f32 driftX;  // random drift as a fraction of the previous point
  be_f32 driftY;
  be_f32 driftZ;  // accepted, no effect
  be_f32 driftW;  // accepted, no effect
  be_f32 growRate;      // segments a second
  be_f32 fadeStepRate;  // fade steps a second
  be_f32 holdTime;      // 0 or less: bolts never fade; start and stop show and hide at once
  be_f32 fadeTime;      // seconds for a colour byte to fade from 255 (gradual fade); 0 or less: at once
  be_f32 boltLength;    // also the cull sphere's radius
  be_u32 segmentCount;
  be_u32 texture;
  be_f32 jitterX;
  be_f32 jitterY;
  be_f32 jitterWidth;
  be_u32 color;  // red, green, blue, alpha from the most significant byte
  be_u32 shape;  // LIGHTNING_SHAPE_*
  be_u32 frame;  // LIGHTNING_FRAME_*
  be_u32 boltCount;
  be_f32 fireRate;  // bolts a second
  be_f32 shapeRadius;
  be_u32 flags;  // LIGHTNING_*
};
static_assert(sizeof(LightningComponentParams) == 152 && offsetof(LightningComponentParams, flags) == 148);

constexpr u32 LIGHTNING_SHAPE_SPHERE = 0x1;
constexpr u32 LIGHTNING_SHAPE_CYLINDER = 0x2;
constexpr u32 LIGHTNING_SHAPE_DISC = 0x4;
constexpr u32 LIGHTNING_FRAME_FLAG1 = 0x1;  // accepted, no effect
constexpr u32 LIGHTNING_FRAME_RIBBON_TURN = 0x2;
constexpr u32 LIGHTNING_JITTER = 0x1;
constexpr u32 LIGHTNING_JITTER_TIP = 0x2;
constexpr u32 LIGHTNING_FADE = 0x8;
constexpr u32 LIGHTNING_LOCAL = 0x10;
constexpr u32 LIGHTNING_AREA = 0x20;
constexpr u32 LIGHTNING_LOOP = 0x40;

// The largest pool and bolt the component makes: counts from disc beyond
// them are refused.
constexpr u32 kLightningMaxSegments = 254;
constexpr u32 kLightningMaxBolts = 127;
// The largest rates (segments, fade steps and bolts a second), times
// (hold and fade) and other numbers (lengths, widths, waves, jitter speeds)
// the checks allow: far beyond any storm, and small enough that the
// progress counters they drive stay exact in floats.
constexpr f32 kLightningMaxRate = 10000.0f;
constexpr f32 kLightningMaxTime = 3600.0f;
constexpr f32 kLightningMaxMagnitude = 1.0e5f;

// Null when the parameters can drive a pool of bolts; otherwise what is wrong.
const char* Lightning_CheckParams(const LightningComponentParams& p);

extern const ComponentStructDescEntry aLightningComponentStructDesc[46];

// One bolt: its points in its own frame and the ribbon's vertices, written
// in place as it grows, jitters and fades.
class Lightning : public HeapAllocated {
 public:
  Lightning(const LightningComponentParams* params, int index);
  ~Lightning();
  Lightning(const Lightning&) = delete;
  Lightning& operator=(const Lightning&) = delete;

  void Fire(const Mtx_t* frame);
  void Update(float dt);
  void Render() const;
  void CreateSegment(unsigned i);
  void Jitter(float dt);

  // Whether the bolt's arrays were all allocated: a bolt without them never
  // fires.
  bool IsUsable() const {
    return mPositions != nullptr && mTexCoords != nullptr && mColours != nullptr && mPoints != nullptr;
  }
  bool IsActive() const { return mActive != 0; }
  bool IsFull() const { return mSegments == SegmentCount() + 1; }
  u32 SegmentCount() const { return mpParams->segmentCount; }
  const u8* PairColour(u32 pair) const { return &mColours[8 * pair]; }

  u16 mVertexCount = 0;
  u16 mFirstPair = 0;
  u16 mFadeStep = 0;
  u8 mSegments = 0;
  u8 mTexStep = 0;
  u8 mFadePair = 0;
  u8 mActive = 0;
  u8 mFades = 0;
  V_t* mPositions = nullptr;
  f32* mTexCoords = nullptr;
  u8* mColours = nullptr;
  f32 mHoldTimer = 0.0f;
  f32 mGrowProgress = 0.0f;
  f32 mFadeProgress = 0.0f;
  f32 (*mPoints)[4] = nullptr;  // half width, x, y, z
  Mtx_t mBoltMtx;
  const LightningComponentParams* mpParams;

 private:
  void WritePair(unsigned i);
  void SetSegmentColor(u32 pair);
  void ClrSegmentColor(u32 pair);
  void FadeSegment(u32 pair, float dt);
  // Fade steps that can still change a colour in this update: each pair
  // once without a gradual fade, or until every byte reached 0 with one
  // (one pass when a step removes nothing).
  u32 FadeStepsThatMatter(float dt) const;
};

class LightningComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("lightning").Value();
  static constexpr ComponentParamBlock kParams{sizeof(LightningComponentParams), aLightningComponentStructDesc};

  LightningComponent(u32 name, ComponentContainer* owner, const void* params);
  ~LightningComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Makes the pool; parameters the checks refuse (a pool or bolt beyond the
  // limits, a number that is not finite or out of its range) are said in the
  // log and the component never fires. So is a pool the heaps have no room
  // for.
  void Init() override;
  void Update(float dt) override;
  int Render(int mode) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  void SwitchOn();
  void SwitchOff();
  // The frame a bolt fires with, by the shape, at distance d from the owner.
  void FireFrame(Mtx_t* out, f32 d) const;
  static void RenderCallBack(void* c);

  static constexpr u8 kVisible = 0x1;
  static constexpr u8 kAllFired = 0x2;
  static constexpr u8 kHitSent = 0x4;

  LightningComponentParams mParams;
  u8 mLightningState = 0;
  s8 mCurrentBolt = 0;
  s8 mOn = 0;
  f32 mFireTimer = 0.0f;
  Lightning** mpBolts = nullptr;
  u32 mBoltCount = 0;  // bolts made (0 while refused)

 private:
  void FreeBolts();
};

using LightningComponentFactory = ComponentFactoryOf<LightningComponent>;
