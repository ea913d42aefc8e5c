/*
 * Runs the emitter's life: checking its parameters, sizing its pool, giving particles their birth
 * values and working out what can be seen at the current age. Init must come first, because Start
 * and Update do nothing while mpParticles is null. Start, Stop, messages and persistence steer the
 * emitter through the mState bits and, on a restart, its age. Update then advances mEmitterAge,
 * writes the records born in that step and wraps or finishes the cycle. ForEachQuad and
 * GetParticlePositionList change nothing; both go through LiveAge and Position.
 */
#include "render/components/paramparticlescomponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memdelay.h"
#include "core/snipheap.h"
#include "core/vecops.h"
#include "entity/componentcontainer.h"
#include "host/os.h"
#include "render/fxrandom.h"

using namespace vecops;

// Pins the type id, which is hashed from the type's name: a changed name or hash stops the build
// here.
static_assert(ParamParticlesComponent::kType == 0xBFDF3DDEu);

namespace {

V_t Vec3(const be_f32 (&v)[3]) { return V_t{v[0], v[1], v[2]}; }

bool IsZero(const V_t& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Finite and no larger than the checks allow.
bool InRange(f32 v) { return std::isfinite(v) && std::fabs(v) <= kParticlesMaxMagnitude; }

}  // namespace

// The "rotation" entry fills spin, not the rotation quaternion. The quaternion has no entry of its
// own and lies directly after position in the block. The flag entries share one word, each with
// its own bit.
const ComponentStructDescEntry aParamParticlesComponentStructDesc[30] = {
    ComponentField("position", FieldPosQuat, offsetof(ParamParticlesParams, position)),
    ComponentKeyField(0x8541406C, FieldWord, offsetof(ParamParticlesParams, onMsg)),
    ComponentKeyField(0xF7BE9018, FieldWord, offsetof(ParamParticlesParams, offMsg)),
    ComponentKeyField(0x8C1D1043, FieldWord, offsetof(ParamParticlesParams, doneMsg)),
    ComponentField("max", FieldWord, offsetof(ParamParticlesParams, maxParticles)),
    ComponentKeyField(0xE7965460, FieldFloat, offsetof(ParamParticlesParams, rate)),
    ComponentField("lifetime", FieldFloat, offsetof(ParamParticlesParams, lifetime)),
    ComponentField("speed", FieldFloat, offsetof(ParamParticlesParams, speed)),
    ComponentField("rotation", FieldAngle, offsetof(ParamParticlesParams, spin)),
    ComponentField("spread", FieldVector, offsetof(ParamParticlesParams, spread)),
    ComponentField("AREA", FieldVector, offsetof(ParamParticlesParams, area)),
    ComponentField("Acceleration", FieldVector, offsetof(ParamParticlesParams, acceleration)),
    ComponentKeyField(0x118A27C7, FieldFloat, offsetof(ParamParticlesParams, startWidth)),
    ComponentKeyField(0x9C822A32, FieldFloat, offsetof(ParamParticlesParams, startHeight)),
    ComponentKeyField(0x27703ECE, FieldFloat, offsetof(ParamParticlesParams, widthGrowth)),
    ComponentKeyField(0xAA78333B, FieldFloat, offsetof(ParamParticlesParams, heightGrowth)),
    ComponentKeyField(0x5A6CE323, FieldWord, offsetof(ParamParticlesParams, colour) + 0),
    ComponentKeyField(0xC365B299, FieldWord, offsetof(ParamParticlesParams, colour) + 4),
    ComponentKeyField(0xB462820F, FieldWord, offsetof(ParamParticlesParams, colour) + 8),
    ComponentKeyField(0x2A0617AC, FieldWord, offsetof(ParamParticlesParams, colour) + 12),
    ComponentField("texture", FieldWord, offsetof(ParamParticlesParams, texture)),
    ComponentKeyField(0x22944C2A, FieldWord, offsetof(ParamParticlesParams, blendMode)),
    ComponentKeyField(0xC806A61B, FieldFlag, offsetof(ParamParticlesParams, flags), PARTICLES_LOOP),
    ComponentField("billboard", FieldFlag, offsetof(ParamParticlesParams, flags), PARTICLES_BILLBOARD),
    ComponentKeyField(0x3E7E0252, FieldFlag, offsetof(ParamParticlesParams, flags), PARTICLES_AREA_SHELL),
    ComponentKeyField(0xAA9373F5, FieldFlag, offsetof(ParamParticlesParams, flags), PARTICLES_WORLD_SPACE),
    ComponentKeyField(0x348A8C55, FieldFlag, offsetof(ParamParticlesParams, flags), PARTICLES_HEAT),
    ComponentKeyField(0x20CD3C8E, FieldFlag, offsetof(ParamParticlesParams, flags), PARTICLES_FINISH_MOVE_ONLY),
    ComponentKeyField(0xD5A4C30A, FieldFlag, offsetof(ParamParticlesParams, flags), PARTICLES_DEATH_SEQUENCE),
    ComponentField("isActive", FieldFlag, offsetof(ParamParticlesParams, flags), PARTICLES_IS_ACTIVE),
};

// Returns the first failure found. Init relies on a null result before it divides by the rate or
// the life and before it multiplies the count into a byte size.
const char* ParamParticles_CheckParams(const ParamParticlesParams& p) {
  const u32 max = p.maxParticles;
  if (max < 1 || max > kParticlesMax) return "its particle count is not 1..4096";
  const f32 rate = p.rate;
  // The isfinite test is needed because a NaN compares false with both limits and would otherwise
  // pass.
  if (!std::isfinite(rate) || rate < kParticlesMinRate || rate > kParticlesMaxRate)
    return "its rate is not 0.01..10000 a second";
  // A loop's lifetime is not checked because it is not used: Init derives the life from the count
  // and the rate, which have passed by now.
  if ((p.flags & PARTICLES_LOOP) == 0) {
    const f32 life = p.lifetime;
    if (!std::isfinite(life) || life < kParticlesMinLife || life > kParticlesMaxLife)
      return "its lifetime is not 0.001..3600 s";
  }
  const f32 scalars[] = {p.speed, p.spin, p.startWidth, p.startHeight, p.widthGrowth, p.heightGrowth};
  for (f32 v : scalars)
    if (!InRange(v)) return "a speed or size is not a number of at most 100000";
  for (const be_f32* v : {p.spread, p.area, p.acceleration, p.position})
    for (int i = 0; i < 3; ++i)
      if (!InRange(v[i])) return "a vector is not made of numbers of at most 100000";
  for (const be_f32& q : p.rotation)
    if (!InRange(q)) return "its rotation is not a number of at most 100000";
  return nullptr;
}

ParamParticlesComponent::ParamParticlesComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
  Mtx_EulerY(&mLocalMtx, 0.0f);
  // A random starting angle; QuadAxes reads it when PSTATE_ROTATING is set.
  mSpinAngle = 3.14159265f * FxRandomSigned();
}

ParamParticlesComponent::~ParamParticlesComponent() {
  if (mpParticles != nullptr) MemDelay_Free(mpParticles);
  mpParticles = nullptr;
}

bool ParamParticlesComponent::IsTalmyrType(int typeId) {
  return typeId == kTalmyrTypeId || Component::IsTalmyrType(typeId);
}

void ParamParticlesComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void ParamParticlesComponent::WorldMtx(Mtx_t* out) const {
  PSMTX44Concat(mLocalMtx.m, GetOwner()->mWorld.m, out->m);
}

// Row 3 of the world matrix is the translation and row 2 the Z axis, so any scale in that axis
// also scales the speed. InitParticle copies mBaseVel, so a change here reaches particles born
// later, not those in flight.
void ParamParticlesComponent::UpdateMtx() {
  Mtx_t world;
  WorldMtx(&world);
  mEmitterPos = V_t{world.m[3][0], world.m[3][1], world.m[3][2]};
  mBaseVel = Scale(V_t{world.m[2][0], world.m[2][1], world.m[2][2]}, mParams.speed);
}

void ParamParticlesComponent::SetLocalMtx(const Mtx_t* m) {
  mLocalMtx = *m;
  UpdateMtx();
}

// Length of the path from birth to the end of life, with the full positive spread. With velocity
// (0,0,2), no spread, acceleration (0,-2,0) and a life of 3, the reach is (0,-9,6), about 10.8.
// Reads mBaseVel and mLife, so Init calls it once both are set.
void ParamParticlesComponent::EstimateRadius() {
  const V_t reach = Add(Scale(Add(mBaseVel, Vec3(mParams.spread)), mLife),
                        Scale(Vec3(mParams.acceleration), 0.5f * mLife * mLife));
  mReach = std::sqrt(LenSq(reach));
}

void ParamParticlesComponent::Init() {
  // Once a pool exists a second call changes nothing, so the count, rate, life and key colours
  // keep the values from the first successful call.
  if (mpParticles != nullptr || GetOwner() == nullptr) return;
  // Idle counts as stopped and finished, so the first Start takes the restart path instead of the
  // resume path. A refused emitter stays in this state.
  mState = PSTATE_STOPPING | PSTATE_FINISHED;
  if (const char* why = ParamParticles_CheckParams(mParams)) {
    OSReport("ParamParticlesComponent %08X of container %u: %s; the emitter stays off\n", GetName(),
             GetOwner()->mvId, why);
    return;
  }
  // A turn from data is meant to be a unit quaternion; one that is not would
  // scale the emitter's axes (and its speeds) by its square length.
  Q_t q{mParams.rotation[0], mParams.rotation[1], mParams.rotation[2], mParams.rotation[3]};
  const f32 length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (length > 0.0f) q = Q_t{q.x / length, q.y / length, q.z / length, q.w / length};
  const V_t at = Vec3(mParams.position);
  Mtx_QV(&mLocalMtx, &q, &at);
  UpdateMtx();
  mCount = mParams.maxParticles;
  mRate = mParams.rate;
  // A looping particle lives exactly one cycle: 100 particles at 50 a second live 2 s, so a slot
  // is due for rebirth just as its old particle ends.
  mLife = IsLooping() ? static_cast<f32>(mCount) / mRate : static_cast<f32>(mParams.lifetime);

  // Heat quads count as rotating even with no spin, so they are laid at the random starting angle.
  const bool rotating = (mParams.flags & PARTICLES_HEAT) != 0 || mParams.spin != 0.0f;
  if (!IsZero(Vec3(mParams.spread))) mState |= PSTATE_SPREAD;
  if (!IsZero(Vec3(mParams.area))) mState |= PSTATE_AREA;
  // The large record is needed when a particle has a start of its own: an offset within the area,
  // or the emitter's position at its birth. This must be settled before the pool is sized, as
  // every later access picks its stride by this bit.
  if ((mState & PSTATE_AREA) != 0 || (mParams.flags & PARTICLES_WORLD_SPACE) != 0) mState |= PSTATE_LARGE;
  if (rotating) mState |= PSTATE_ROTATING;

  const u32 bytes = mCount * ((mState & PSTATE_LARGE) != 0 ? sizeof(Particle32) : sizeof(Particle16));
  mpParticles = _Mem_AllocAlign(bytes, ALIGN_32);
  if (mpParticles == nullptr) {
    OSReport("ParamParticlesComponent %08X of container %u: no room for %u particles; the emitter stays off\n",
             GetName(), GetOwner()->mvId, mCount);
    // With no pool IsUsable is false, so the emitter neither starts nor draws and IsDead reports
    // 1.
    mCount = 0;
    return;
  }
  std::memset(mpParticles, 0, bytes);
  for (int k = 0; k < 4; ++k) {
    // Unpacks from the low byte up: 0xFF0080FF gives red 1.0, green about 0.5, blue 0 and alpha
    // 1.0.
    const u32 c = mParams.colour[k];
    for (int ch = 0; ch < 4; ++ch) mKeys[k][ch] = static_cast<f32>((c >> (8 * ch)) & 0xFF) / 255.0f;
  }
  EstimateRadius();
  mEmitterTravel = 0.0f;
  mTexture = mParams.texture;
  // An age past DeadAge makes the idle emitter dead and puts every zeroed record beyond its life,
  // so nothing shows before the first Start.
  mEmitterAge = 1.0f + DeadAge();
}

// Each axis is drawn separately. The result is added to a world-space velocity without being
// turned, so the spread follows the world axes, not the emitter's.
V_t ParamParticlesComponent::RandomSpread() const {
  const f32 x = FxRandomSigned(), y = FxRandomSigned(), z = FxRandomSigned();
  return V_t{x * mParams.spread[0], y * mParams.spread[1], z * mParams.spread[2]};
}

// Writes the whole birth record and clears the disabled word, so a caller that wants the particle
// hidden must set the bit afterwards.
void ParamParticlesComponent::InitParticle(u32 i) {
  V_t velocity = mBaseVel;
  if ((mState & PSTATE_SPREAD) != 0) velocity = Add(velocity, RandomSpread());
  if ((mState & PSTATE_LARGE) == 0) {
    Particle16& p = static_cast<Particle16*>(mpParticles)[i];
    p.velocity = velocity;
    p.disabled = 0;
    return;
  }
  Particle32& p = static_cast<Particle32*>(mpParticles)[i];
  V_t start{0, 0, 0};
  if ((mState & PSTATE_AREA) != 0) {
    const f32 x = FxRandomSigned(), y = FxRandomSigned(), z = FxRandomSigned();
    start = V_t{x * mParams.area[0], y * mParams.area[1], z * mParams.area[2]};
    // Normalising and then scaling by the area again puts the start on the surface of an
    // ellipsoid: with area (3,3,3) it lies 3 units from the centre.
    if ((mParams.flags & PARTICLES_AREA_SHELL) != 0) {
      V_Norm(&start);
      start = V_t{start.x * mParams.area[0], start.y * mParams.area[1], start.z * mParams.area[2]};
    }
  }
  // Fixes the emitter's position at the moment of birth, so the particle does not follow the
  // emitter when it moves on.
  if ((mParams.flags & PARTICLES_WORLD_SPACE) != 0) start = Add(start, mEmitterPos);
  p.start = start;
  p.velocity = velocity;
  p.disabled = 0;
}

// A new cycle from age 0: every small particle of a one-shot burst is given
// its birth values now; otherwise only particle 0, the rest as they are born.
void ParamParticlesComponent::Restart(bool allSmall) {
  mEmitterAge = 0.0f;
  // PSTATE_FIRST_CYCLE stops LiveAge from taking slots not yet born for survivors of an earlier
  // cycle.
  mState = static_cast<u16>((mState & ~(PSTATE_FINISHED | PSTATE_STOPPING)) | PSTATE_FIRST_CYCLE);
  UpdateMtx();
  // Update makes no births for a small one-shot emitter, so its whole pool must be filled here.
  const u32 n = allSmall && (mState & PSTATE_LARGE) == 0 ? mCount : 1;
  for (u32 i = 0; i < n; ++i) InitParticle(i);
}

void ParamParticlesComponent::Start() {
  if (!IsUsable()) return;
  mState |= PSTATE_DONE_PENDING;
  if (!IsLooping()) {
    // A burst still in the air is left to finish; this Start then only re-arms the done message.
    if (IsDead() != 0) Restart(true);
    return;
  }
  if ((mState & PSTATE_STOPPING) != 0 && (mState & PSTATE_FINISHED) == 0) {
    mState &= static_cast<u16>(~PSTATE_STOPPING);
  } else if ((mState & PSTATE_FINISHED) != 0) {
    if (IsDead() != 0) {
      Restart(false);
    } else {
      // Restarting now would set the age to 0 and make the last living particles vanish, so Update
      // does it once they are gone.
      mState |= PSTATE_RESTART;
    }
  }
}

// A one-shot burst cannot be cut short. For a loop this also cancels a restart that is still
// waiting.
void ParamParticlesComponent::Stop() {
  if (!IsLooping()) return;
  mState = static_cast<u16>((mState | PSTATE_STOPPING) & ~PSTATE_RESTART);
}

int ParamParticlesComponent::IsDead() {
  // An emitter whose parameters were refused, or whose pool found no room,
  // never starts: it is dead, so a released container holding it goes.
  if (!IsUsable()) return 1;
  if (IsLooping() && (mState & PSTATE_FINISHED) == 0) return 0;
  // The last particle is born one interval before count / rate, so this limit lies just past its
  // end. With 10 particles at 5 a second and a life of 3 s, it is born at 1.8, ends at 4.8, and
  // the emitter is dead after 5.0.
  return mEmitterAge > DeadAge() ? 1 : 0;
}

// A loop waiting to restart counts as on, so PersistenceSave records it as running.
bool ParamParticlesComponent::IsOn() const {
  if (!IsLooping()) return false;
  const bool running = (mState & (PSTATE_FINISHED | PSTATE_STOPPING)) == 0;
  return running || (mState & PSTATE_RESTART) != 0;
}

void ParamParticlesComponent::Update(float dt) {
  Component::Update(dt);
  if (!IsUsable()) return;
  // Comes before the births below, so that particles born in this step get the current position
  // and direction.
  if (GetOwner()->IsMovable() != 0) {
    const V_t old = mEmitterPos;
    UpdateMtx();
    // This frame's speed carried over one life: 0.5 units in 0.1 s with a life of 2 s gives 10. A
    // zero dt keeps the previous value and avoids the division.
    if (dt != 0.0f) mEmitterTravel = std::sqrt(LenSq(Sub(old, mEmitterPos))) * mLife / dt;
  }
  // Tests age + dt because mEmitterAge is not advanced until after the births.
  if ((mState & PSTATE_FIRST_CYCLE) != 0 && mEmitterAge + dt >= mLife) mState &= static_cast<u16>(~PSTATE_FIRST_CYCLE);

  // Births between this age and the next. Only indices below twice the pool
  // can name a slot (a loop folds once), so a long frame writes each slot at
  // most twice whatever its length.
  if (IsLooping() || (mState & PSTATE_LARGE) != 0) {
    const double limit = 2.0 * mCount;
    // Takes births after the current age up to and including the next, so one falling exactly on a
    // step is not made twice. At rate 10, age 0.25 and dt 0.2, first is 3 and last is 4: the
    // births at 0.3 and 0.4 s.
    const double first = std::floor(static_cast<double>(mEmitterAge) * mRate) + 1.0;
    const double last = std::floor(static_cast<double>(mEmitterAge + dt) * mRate);
    const s64 k0 = static_cast<s64>(std::clamp(first, 0.0, limit));
    const s64 k1 = static_cast<s64>(std::clamp(last, -1.0, limit - 1.0));
    const bool disable = IsLooping() && (mState & PSTATE_STOPPING) != 0;
    for (s64 k = k0; k <= k1; ++k) {
      s64 slot = k;
      // Births past the end of a loop's cycle belong to the next one: in a pool of 10, k = 11 is
      // slot 1. For a one-shot emitter the next line drops them.
      if (IsLooping() && slot >= mCount) slot -= mCount;
      if (slot < 0 || slot >= mCount) continue;
      const u32 i = static_cast<u32>(slot);
      InitParticle(i);
      // While stopping, slots are still taken over on time but marked hidden, so the old particle
      // ends and no new one is seen. This must follow InitParticle, which clears the bit.
      if (disable) {
        if ((mState & PSTATE_LARGE) != 0) {
          static_cast<Particle32*>(mpParticles)[i].disabled |= PARTICLE_DISABLED;
        } else {
          static_cast<Particle16*>(mpParticles)[i].disabled |= PARTICLE_DISABLED;
        }
      }
    }
  }

  mEmitterAge += dt;
  if (IsLooping() && (mState & PSTATE_FINISHED) == 0 && mEmitterAge >= mLife) {
    if ((mState & PSTATE_STOPPING) != 0) {
      // The age is not wrapped here: it runs on past the life, so the remaining particles grow old
      // and IsDead can come true.
      mState |= PSTATE_FINISHED;
    } else {
      // Subtracting the life instead of zeroing the age keeps the remainder, so the birth rhythm
      // holds across the wrap: with a life of 2 s, 2.03 becomes 0.03.
      mEmitterAge -= mLife;
    }
  }
  // A restart asked for while the last particles lived. Particle 0 is born
  // at age 0, which the births above never reach: it is given its birth
  // values here (it may still be disabled from the stop).
  if ((mState & PSTATE_RESTART) != 0 && IsDead() != 0) {
    mEmitterAge = 0.0f;
    mState = static_cast<u16>((mState & ~(PSTATE_FINISHED | PSTATE_STOPPING | PSTATE_RESTART)) | PSTATE_FIRST_CYCLE);
    InitParticle(0);
  }
  if ((mState & PSTATE_ROTATING) != 0) mSpinAngle += mParams.spin * dt;
  if (mParams.doneMsg != 0 && (mState & PSTATE_DONE_PENDING) != 0 && IsDead() != 0) {
    // Cleared before sending, so that a Start made while the message is handled can arm it again
    // without being overwritten.
    mState &= static_cast<u16>(~PSTATE_DONE_PENDING);
    GetOwner()->SendMsg(mParams.doneMsg, 0);
  }
}

// Both record forms begin with the velocity and the disabled word, so the small type can view
// either. The reference must not be used to step to a neighbour, since large records are 32 bytes
// apart.
const Particle16& ParamParticlesComponent::Record(u32 i) const {
  if ((mState & PSTATE_LARGE) != 0) return *reinterpret_cast<const Particle16*>(&static_cast<const Particle32*>(mpParticles)[i]);
  return static_cast<const Particle16*>(mpParticles)[i];
}

// A particle of the previous cycle of a running loop is still to be seen
// after the wrap: its age goes on from the end of the last cycle.
bool ParamParticlesComponent::LiveAge(u32 i, f32* age) const {
  if ((Record(i).disabled & PARTICLE_DISABLED) != 0) return false;
  f32 a = mEmitterAge - BirthTime(i);
  // In a loop of 10 at 5 a second (life 2 s) at age 0.5, particle 8 has a birth time of 1.6, which
  // gives -1.1; adding the life makes it 0.9. In the first cycle the age stays negative and the
  // particle is unseen; once finished, the emitter's age no longer wraps.
  if (a < 0.0f && IsLooping() && (mState & (PSTATE_FINISHED | PSTATE_FIRST_CYCLE)) == 0) a += mLife;
  *age = a;
  return a >= 0.0f && a <= mLife;
}

V_t ParamParticlesComponent::Position(u32 i, f32 a, bool large) const {
  const V_t at = Add(Scale(Record(i).velocity, a), Scale(Vec3(mParams.acceleration), 0.5f * a * a));
  return large ? Add(at, static_cast<const Particle32*>(mpParticles)[i].start) : at;
}

// The same quad object is refilled for every particle, so fn must copy anything it wants to keep
// after it returns.
int ParamParticlesComponent::ForEachQuad(const V_t& x, const V_t& y, QuadFn fn, void* user) const {
  if (!IsUsable()) return 0;
  const bool large = (mState & PSTATE_LARGE) != 0;
  const f32 invLife = 1.0f / mLife;
  const f32 w0 = mParams.startWidth, h0 = mParams.startHeight;
  const f32 wg = mParams.widthGrowth, hg = mParams.heightGrowth;
  int drawn = 0;
  ParticleQuad quad;
  for (u32 i = 0; i < mCount; ++i) {
    f32 a = 0.0f;
    if (!LiveAge(i, &a)) continue;
    const V_t at = Position(i, a, large);
    const f32 t = a * invLife;
    // These are half sizes: width 1 with growth 2 is 2 at mid-life, a quad 4 across.
    const f32 w = w0 + t * wg, h = h0 + t * hg;
    const V_t wx = Scale(x, w), hy = Scale(y, h);
    quad.corner[0] = Sub(Sub(at, wx), hy);
    quad.corner[1] = Sub(Add(at, wx), hy);
    quad.corner[2] = Add(Add(at, wx), hy);
    quad.corner[3] = Add(Sub(at, wx), hy);
    const f32 third = 3.0f * t;
    // Four keys make three equal spans. At t = 0.5, third is 1.5, so the colour is halfway from
    // key 1 to key 2. At t = 1 both indices are held at 3, which keeps the read inside mKeys.
    const int s = std::min(static_cast<int>(third), 3);
    const int n = std::min(s + 1, 3);
    const f32 f = third - static_cast<f32>(s);
    for (int ch = 0; ch < 4; ++ch) quad.rgba[ch] = mKeys[s][ch] + f * (mKeys[n][ch] - mKeys[s][ch]);
    quad.t = t;
    fn(quad, user);
    ++drawn;
  }
  return drawn;
}

// The caller must provide room for n positions. Age bands without a particle leave no gap in out,
// so an entry's index does not tell its band. A particle of age exactly 0 falls in no band.
int ParamParticlesComponent::GetParticlePositionList(V_t* out, int n) const {
  if (!IsUsable() || n <= 0) return 0;
  const bool large = (mState & PSTATE_LARGE) != 0;
  const f32 step = mLife / static_cast<f32>(n);
  int written = 0;
  for (int k = 0; k < n; ++k) {
    const f32 lo = step * static_cast<f32>(k), hi = step * static_cast<f32>(k + 1);
    for (u32 i = 0; i < mCount; ++i) {
      f32 a = 0.0f;
      if (!LiveAge(i, &a) || a <= lo || a > hi) continue;
      out[written++] = Position(i, a, large);
      break;
    }
  }
  return written;
}

void ParamParticlesComponent::Message(u32 msg) {
  // An unset onMsg or offMsg is 0, so message 0 must not be allowed to match them.
  if (msg == 0) return;
  if (msg == mParams.onMsg) {
    Start();
  } else if (msg == mParams.offMsg) {
    Stop();
  }
}

// Reads one big-endian word through memcpy, so p need not be aligned. The returned pointer must
// advance by the 4 bytes that PersistenceSize reports and PersistenceSave writes.
const void* ParamParticlesComponent::PersistenceLoad(const void* p) {
  be_u32 word;
  std::memcpy(&word, p, sizeof word);
  if (word != 0u) {
    Start();
  } else {
    Stop();
  }
  return static_cast<const u8*>(p) + sizeof word;
}

void* ParamParticlesComponent::PersistenceSave(void* p) {
  // A one-shot emitter is saved as 0, so loading does not replay its burst; the Stop it leads to
  // has no effect on it.
  const be_u32 word(IsLooping() && IsOn() ? 1u : 0u);
  std::memcpy(p, &word, sizeof word);
  return static_cast<u8*>(p) + sizeof word;
}

// Start is ignored without a pool, so an emitter flagged active starts from here only if Init has
// already succeeded.
void ParamParticlesComponent::PersistenceReset() {
  if ((mParams.flags & PARTICLES_IS_ACTIVE) != 0) {
    Start();
  } else {
    Stop();
  }
}

template class ComponentFactoryOf<ParamParticlesComponent>;
