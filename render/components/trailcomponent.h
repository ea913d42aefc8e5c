// A ribbon left behind a moving object (the swoosh of a swung weapon, the
// streak behind a shot): at a fixed interval the object's position and side
// axis go into a ring of samples, and each frame a textured, tinted triangle
// strip is drawn through them, smoothed by Catmull-Rom interpolation,
// narrowing from a start width to an end width and fading out over its last
// part. The attack code raises and lowers its alpha a little while an
// attack runs.
#pragma once

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// The parameter block: 48 bytes, 12 fields.
struct TrailParams {
  be_u32 isActive;
  be_u32 onMsg;
  be_u32 offMsg;
  be_u32 resetMsg;
  be_f32 startWidth;    // half width at the newest end
  be_f32 endWidth;      // half width at the oldest end
  be_u32 sampleFrames;  // thirtieths of a second between samples
  be_u32 numSamples;
  be_u32 color;         // red bits 0-7, green 8-15, blue 16-23
  be_u32 texture;
  be_f32 fadeStart;     // fraction of the length where the fade begins
  be_u32 subdivisions;  // interpolated steps between two samples
};
static_assert(sizeof(TrailParams) == 48);

extern const ComponentStructDescEntry aTrailComponentStructDesc[12];

class TrailComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("trail").Value();
  static constexpr ComponentParamBlock kParams{sizeof(TrailParams), aTrailComponentStructDesc};
  // Sent to a weapon's containers when an attack starts, and when it ends or
  // a weapon is set.
  static constexpr u32 kAttackStartMsg = 0x0FDBA924u;
  static constexpr u32 kAttackEndMsg = 0x4BD19A03u;
  // The ring's counters are bytes in the saved layout; more samples than
  // this, or more steps a segment, would only cost time.
  static constexpr u32 kMaxSamples = 100;
  static constexpr u32 kMaxSubdivisions = 32;

  struct Sample {
    V_t position;
    V_t side;
  };
  static_assert(sizeof(Sample) == 24);

  TrailComponent(u32 name, ComponentContainer* owner, const void* params);
  ~TrailComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Sets up the steps and the ring. Parameters that give no ribbon (fewer
  // than 3 samples, no subdivisions, widths or a fade start out of range)
  // are reported with what is wrong and the trail never records or draws.
  void Init() override;
  void Update(float dt) override;
  int Render(int mode) override;
  void Message(u32 msg) override;
  void Beam(const Mtx_t* m) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  void Reset();
  // Why the parameters give no ribbon, or null when they are usable.
  static const char* CheckParams(const TrailParams& p);
  static void RenderCallBack(void* c);

  TrailParams mParams;
  s8 mOn = 0;
  s8 mSampleCount = 0;
  s8 mWriteIndex = 0;
  f32 mSampleTimer = 0.0f;
  f32 mSampleInterval = 0.0f;
  f32 mWidthStep = 0.0f;
  f32 mLengthStep = 0.0f;
  f32 mStepT = 0.0f;
  f32 mAlphaScale = 0.0f;
  Sample* mpSamples = nullptr;  // numSamples of them, owned

 private:
  void Draw() const;
};

using TrailComponentFactory = ComponentFactoryOf<TrailComponent>;
