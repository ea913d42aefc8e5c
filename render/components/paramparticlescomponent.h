// The particle emitter component. Its particles are parametric: a particle
// keeps only what it was born with (its velocity, and its start offset in the
// large form), and where it is at any moment follows in closed form from its
// age, the emitter's constant acceleration and the emitter's position. They
// are born at a fixed rate in index order, so particle i is born i / rate
// seconds into a cycle and no age is stored or stepped; its size and colour
// follow from its age over its life.
//
// Idle after Init; Start runs one burst (one-shot) or cycles (loop, every
// max / rate seconds, reusing the slots in order) until Stop, after which no
// particle is born, the cycle ends at its next wrap and the emitter is dead
// once its last particle has lived its life. Start while stopping resumes
// without a gap; Start on a finished emitter whose particles still live
// restarts when they die. The done message fires once a Start, at the first
// update the emitter is dead.
//
// The parameters come from disc, so Init checks them before anything divides
// by the rate or sizes the pool (see ParamParticles_CheckParams): an emitter
// whose parameters are refused says so in the log, is never started, draws
// nothing and is dead (as is one whose pool found no room), so that the
// container of a fire-and-forget effect made with it still goes.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// The parameter block: 140 bytes, 30 fields.
struct ParamParticlesParams {
  be_f32 position[3];  // the emitter in the owner's frame; particles leave along its Z axis
  be_f32 rotation[4];  // its turn (quaternion)
  be_u32 onMsg;
  be_u32 offMsg;
  be_u32 doneMsg;  // sent by the owner to itself once a started emitter has no live particle
  be_u32 maxParticles;
  be_f32 rate;      // births per second
  be_f32 lifetime;  // seconds a particle lives (one-shot emitters)
  be_f32 speed;     // along the emitter's Z axis
  be_f32 spin;      // radians per second, shared by every quad
  be_f32 spread[3];
  be_f32 area[3];
  be_f32 acceleration[3];
  be_f32 startWidth;  // half sizes at birth and their growth over a life
  be_f32 startHeight;
  be_f32 widthGrowth;
  be_f32 heightGrowth;
  be_u32 colour[4];  // at birth, a third, two thirds and the end of the life: red in the low byte
  be_u32 texture;
  be_u32 blendMode;
  be_u32 flags;  // PARTICLES_*
};
static_assert(sizeof(ParamParticlesParams) == 140 && offsetof(ParamParticlesParams, flags) == 136);

constexpr u32 PARTICLES_LOOP = 0x2;
constexpr u32 PARTICLES_BILLBOARD = 0x4;
constexpr u32 PARTICLES_AREA_SHELL = 0x8;
constexpr u32 PARTICLES_WORLD_SPACE = 0x10;
constexpr u32 PARTICLES_HEAT = 0x20;
constexpr u32 PARTICLES_FINISH_MOVE_ONLY = 0x80;
constexpr u32 PARTICLES_DEATH_SEQUENCE = 0x100;
constexpr u32 PARTICLES_IS_ACTIVE = 0x200;

// Blend modes by name id; any other value draws cut-out.
constexpr u32 PARTICLES_BLEND_NORMAL = 0x218568E4;
constexpr u32 PARTICLES_BLEND_ADD = 0xE63BC309;
constexpr u32 PARTICLES_BLEND_DARKEN = 0xC7836129;

// Emitter states.
constexpr u16 PSTATE_LARGE = 0x1;
constexpr u16 PSTATE_ROTATING = 0x2;
constexpr u16 PSTATE_SPREAD = 0x4;
constexpr u16 PSTATE_AREA = 0x8;
constexpr u16 PSTATE_DONE_PENDING = 0x10;
constexpr u16 PSTATE_STOPPING = 0x20;
constexpr u16 PSTATE_FINISHED = 0x40;
constexpr u16 PSTATE_RESTART = 0x80;
constexpr u16 PSTATE_FIRST_CYCLE = 0x100;

// The largest pool and the ranges of the rate and the life that the checks
// allow: enough for any effect, and small enough that birth indices and
// ages stay exact in floats.
constexpr u32 kParticlesMax = 4096;
constexpr f32 kParticlesMinRate = 0.01f;
constexpr f32 kParticlesMaxRate = 10000.0f;
constexpr f32 kParticlesMinLife = 0.001f;
constexpr f32 kParticlesMaxLife = 3600.0f;
constexpr f32 kParticlesMaxMagnitude = 1.0e5f;  // of every size, speed and vector component

// Null when the parameters can drive an emitter; otherwise what is wrong.
const char* ParamParticles_CheckParams(const ParamParticlesParams& p);

// A particle: its velocity and a word whose top bit disables it; the large
// form adds the start offset.
struct Particle16 {
  V_t velocity;
  u32 disabled;
};
struct Particle32 {
  V_t velocity;
  u32 disabled;
  V_t start;
  u32 pad;
};
static_assert(sizeof(Particle16) == 16 && sizeof(Particle32) == 32);
constexpr u32 PARTICLE_DISABLED = 0x80000000u;

// One drawn particle: the quad's corners in the emitter's drawing space
// (world space, or relative to the emitter position) in the order
// (-w,-h) (w,-h) (w,h) (-w,h), its colour and its normalised age.
struct ParticleQuad {
  V_t corner[4];
  f32 rgba[4];
  f32 t;
};

extern const ComponentStructDescEntry aParamParticlesComponentStructDesc[30];

class ParamParticlesComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("paramparticles").Value();
  static constexpr int kTalmyrTypeId = static_cast<int>(kType);
  static constexpr ComponentParamBlock kParams{sizeof(ParamParticlesParams), aParamParticlesComponentStructDesc};

  ParamParticlesComponent(u32 name, ComponentContainer* owner, const void* params);
  // The particle block goes through the deferred free: a queued draw may
  // still read it this frame.
  ~ParamParticlesComponent() override;

  u32 GetType() override { return kType; }
  bool IsTalmyrType(int typeId) override;
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  // Queued (mode nonzero: the cull sphere's result) or drawn now (mode 0: 1).
  int Render(int mode) override;
  void Message(u32 msg) override;
  int IsDead() override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  void Start();
  void Stop();
  bool IsOn() const;
  // Places the emitter in the owner's frame and recomputes its world data.
  void SetLocalMtx(const Mtx_t* m);
  void UpdateMtx();
  void EstimateRadius();
  void SetTexture(u32 texture) { mTexture = texture; }
  // For k in 0..n-1 the position (relative to the emitter, or in the world
  // for world-space emitters) of the first live particle whose age lies in
  // (k, k+1] x life / n; returns how many were written.
  int GetParticlePositionList(V_t* out, int n) const;

  // Calls fn(quad, user) for every particle drawn now, with the orientation
  // axes x and y (half extents included by the quad); returns the count.
  using QuadFn = void (*)(const ParticleQuad& quad, void* user);
  int ForEachQuad(const V_t& x, const V_t& y, QuadFn fn, void* user) const;
  // The axes the quads are laid along this frame (camera or owner, spun).
  void QuadAxes(V_t* x, V_t* y) const;
  void RenderInternal();
  static void RenderCB(void* c);

  // particles_start(c), particles_stop(c), particles_setlocalposnormal(c,
  // pos, normal), particles_settexture(c, texture): the global script
  // functions, registered when the game is made.
  static void RegisterTalmyrFunctions();
  static void DStart(int nArgs, int retSlot);
  static void DStop(int nArgs, int retSlot);
  static void DSetLocalPosNormal(int nArgs, int retSlot);
  static void DSetTexture(int nArgs, int retSlot);

  bool IsLooping() const { return (mParams.flags & PARTICLES_LOOP) != 0; }
  bool IsUsable() const { return mpParticles != nullptr; }

  ParamParticlesParams mParams;
  void* mpParticles = nullptr;  // maxParticles records of 16 or 32 bytes
  u32 mCount = 0;               // records in the block (0 while refused)
  f32 mRate = 1.0f;
  Mtx_t mLocalMtx;
  V_t mEmitterPos{0, 0, 0};
  f32 mEmitterAge = 0.0f;
  V_t mBaseVel{0, 0, 0};
  u16 mState = PSTATE_FIRST_CYCLE;
  u32 mTexture = 0;
  f32 mSpinAngle = 0.0f;
  f32 mReach = 0.0f;
  f32 mEmitterTravel = 0.0f;
  f32 mLife = 1.0f;
  f32 mKeys[4][4] = {};  // the four key colours as floats

 private:
  // The age a particle has at the emitter's age, before the cycle fold.
  f32 BirthTime(u32 i) const { return static_cast<f32>(i) / mRate; }
  f32 DeadAge() const { return mLife + static_cast<f32>(mCount) / mRate; }
  const Particle16& Record(u32 i) const;
  // Whether particle i is seen now, and its age.
  bool LiveAge(u32 i, f32* age) const;
  // Its position at age a, relative to the emitter (or in the world).
  V_t Position(u32 i, f32 a, bool large) const;
  void InitParticle(u32 i);
  void Restart(bool allSmall);
  void WorldMtx(Mtx_t* out) const;
  V_t RandomSpread() const;
};

using ParamParticlesComponentFactory = ComponentFactoryOf<ParamParticlesComponent>;
