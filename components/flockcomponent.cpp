/*
 * Simulates and draws a flock of birds inside a box. Init takes the box from the instance record,
 * sizes the bird and matrix arrays together and collects the meshes; Update then moves the birds
 * through MoveBirds, and Render culls the box and queues RenderCallback, which builds a matrix per
 * bird and draws it. The two sides meet in mnDrawn: the callback sets it and Update clears it, so
 * a step is made only after a draw. Messages and the persistence calls change mvMode, which
 * decides whether the flock moves and shows.
 */
#include "components/flockcomponent.h"

#include <cmath>
#include <cstdlib>

#include "components/randomfactors.h"
#include "core/db.h"
#include "core/snipdbg.h"
#include "core/vecops.h"
#include "entity/componentcontainer.h"
#include "entity/instancerecord.h"
#include "host/bigendian.h"
#include "player/playermgr.h"
#include "render/core/mesh3d.h"
#include "render/core/nimbra.h"
#include "render/gl/gl.h"
#include "render/lightmgr.h"
#include "render/lightstate.h"
#include "render/rendermgr.h"

using namespace vecops;

static_assert(FlockComponent::kType == 0x769B31E2u && FlockComponent::kTypeRandom == 0x163BDAD5u &&
              FlockComponent::kTypeRandomSmooth == 0x65CC261Cu);
template class ComponentFactoryOf<FlockComponent>;

#define FLK_FIELD(name, kind) ComponentField(#name, kind, offsetof(FlockComponentParams, name))
#define FLK_FIELD_ID(id, field, kind) ComponentStructDescEntry{id, kind, offsetof(FlockComponentParams, field), 0, nullptr, 0}
const ComponentStructDescEntry aFlockComponentStructDesc[21] = {
    FLK_FIELD(isactive, FieldWord),
    FLK_FIELD(startmessage, FieldWord),
    FLK_FIELD(stopmessage, FieldWord),
    FLK_FIELD_ID(0xA451FE71u, holdmessage, FieldWord),
    FLK_FIELD(centery, FieldWord),
    FLK_FIELD_ID(0x1F029D0Eu, avoidplayer, FieldWord),
    FLK_FIELD_ID(0xFB1F6A0Eu, unused24, FieldWord),
    FLK_FIELD_ID(0x67D725AAu, unused28, FieldWord),
    FLK_FIELD_ID(0x4B42C563u, unused32, FieldWord),
    FLK_FIELD(number, FieldWord),
    FLK_FIELD_ID(0x92552FB6u, frametime, FieldFloat),
    FLK_FIELD(attract, FieldFloat),
    FLK_FIELD_ID(0xD6988B53u, alignment, FieldFloat),
    FLK_FIELD(mindist, FieldFloat),
    FLK_FIELD_ID(0x41B79942u, separation, FieldFloat),
    FLK_FIELD_ID(0x0383CDDAu, maxspeed, FieldFloat),
    FLK_FIELD_ID(0x9DDE9E12u, maxvertical, FieldFloat),
    FLK_FIELD_ID(0xCF3B5D4Bu, steering, FieldFloat),
    FLK_FIELD(random, FieldFloat),
    FLK_FIELD(type, FieldWord),
    FLK_FIELD_ID(0xB63A6DA6u, meshes, FieldList),
};
#undef FLK_FIELD_ID
#undef FLK_FIELD

namespace {

// Gives a velocity change, not a position clamp, so a bird can stay outside for some steps. With a
// range of 0 to 10 and speed 2, -1 gives 2, 11 gives -2 and 5 gives 0.
f32 Steer(f32 p, f32 lo, f32 hi, f32 speed) {
  if (p < lo) return speed;
  if (p > hi) return -speed;
  return 0.0f;
}

}  // namespace

FlockComponent::FlockComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

FlockComponent::~FlockComponent() {
  if (mpLightState != nullptr) LightMgr::DeleteLightState(mpLightState);
}

void FlockComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void FlockComponent::Init() {
  const RomInstance* record = GetOwner()->GetRomInstance();
  if (record != nullptr) {
    mvBoxMin = V_t{record->boundsMin[0], record->boundsMin[1], record->boundsMin[2]};
    mvBoxMax = V_t{record->boundsMax[0], record->boundsMax[1], record->boundsMax[2]};
  }
  // Lets the first Update move the birds before anything has been drawn.
  mnDrawn = 1;
  mvFrameTimer = 0.0f;

  u32 number = mParams.number;
  // An excessive count is not cut down to the cap: 1025 birds become 0.
  if (number > kMaxBirds) {
    DbgPrintf("flock: %u birds asked for, more than %u; the flock is left empty\n", number, kMaxBirds);
    number = 0;
  }
  // RenderCallback indexes both arrays with the same number, so they must have equal size; if
  // either allocation fails, both are emptied.
  if (!mBirds.assign(number, Bird{}) || !mBirdMatrices.assign(number, Mtx_t{})) {
    DbgPrintf("flock: no memory for %u birds; the flock is left empty\n", number);
    mBirds.release();
    mBirdMatrices.release();
  }

  mMeshes.clear();
  if (const ComponentListHeader* list = mParams.meshes.get()) {
    for (u32 i = 0; i < list->count; ++i) {
      Mesh3d* mesh = DB_GetMesh3d(list->Word(i));
      if (mesh != nullptr && !mMeshes.push_back(mesh)) DbgPrintf("flock: no memory for its meshes\n");
    }
  }

  // Has to follow the box and the mesh list, because the birds' places come from one and their
  // first frames from the other.
  ResetBirdPositions();

  AABB box{mvBoxMin, mvBoxMax};
  OBB_AABB(&mBounds, &box);
  const V_t centre = Scale(Add(mvBoxMin, mvBoxMax), 0.5f);
  // Half the box diagonal, so the sphere reaches the corners: a box of 2 by 4 by 4 has diagonal 6
  // and radius 3. An existing light state is kept when Init runs again.
  const f32 radius = 0.5f * std::sqrt(LenSq(Sub(mvBoxMax, mvBoxMin)));
  if (mpLightState == nullptr) mpLightState = LightMgr::NewLightState(0, &centre, radius, nullptr);

  mvMode = mParams.isactive != 0u ? kModeFlying : kModeOff;
}

// Starting speeds are drawn per axis and may together exceed maxspeed until MoveBirds limits them.
// Random first frames keep the wings from beating in unison.
void FlockComponent::ResetBirdPositions() {
  const V_t e = Sub(mvBoxMax, mvBoxMin);
  const f32 maxSpeed = mParams.maxspeed;
  const f32 maxVertical = mParams.maxvertical;
  for (Bird& bird : mBirds) {
    V_t offset;
    if (mParams.centery != 0u) {
      const f32 a = RandomUnitFactor();
      const f32 b = RandomUnitFactor();
      offset = V_t{e.x * b, e.y * 0.5f, e.z * a};
    } else {
      const f32 a = RandomUnitFactor();
      const f32 b = RandomUnitFactor();
      const f32 c = RandomUnitFactor();
      offset = V_t{e.x * c, e.y * b, e.z * a};
    }
    bird.position = Add(mvBoxMin, offset);
    const f32 s1 = RandomSignedFactor();
    const f32 s2 = RandomSignedFactor();
    const f32 s3 = RandomSignedFactor();
    bird.velocity = V_t{maxSpeed * s3, maxVertical * s2, maxSpeed * s1};
    const u32 r = static_cast<u32>(std::rand());
    // Without meshes there are no frames to pick from.
    bird.frame = mMeshes.empty() ? 0u : r % static_cast<u32>(mMeshes.size());
    bird.spare = 0.0f;
  }
}

// The wing timer runs on every flying update, but movement waits for a draw and uses only the
// current dt, so time spent out of view is not made up in distance.
void FlockComponent::Update(float dt) {
  Component::Update(dt);
  if (mvMode != kModeFlying) return;
  mvFrameTimer += dt;
  if (mnDrawn == 0) return;
  mnDrawn = 0;

  mvPlayerOffset = V_t{0, 0, 0};
  mbAvoidingPlayer = false;
  if (mParams.avoidplayer != 0u) {
    // Without player 1 there is nobody to keep away from.
    if (const V_t* player = PlayerMgr::GetPos(0)) {
      mvPlayerOffset = Sub(*player, GetOwner()->GetWorldPosition());
      mbAvoidingPlayer = true;
    }
  }

  MoveBirds(dt);

  const f32 frameTime = mParams.frametime;
  // Advances one frame at most per step and keeps the rest: with a frame time of 0.25, a timer at
  // 1.0 drops to 0.75. The frame number grows freely and is wrapped when drawn.
  if (mvFrameTimer >= frameTime) {
    for (Bird& bird : mBirds) ++bird.frame;
    mvFrameTimer -= frameTime;
  }
}

// An unknown type leaves the birds in place while Update still beats their wings. The empty check
// also protects the division by the bird count below.
void FlockComponent::MoveBirds(float dt) {
  const u32 type = mParams.type;
  const bool random = type == kTypeRandom || type == kTypeRandomAlt;
  const bool avoid = type == kTypeAvoid;
  const bool smooth = type == kTypeRandomSmooth;
  if ((!random && !avoid && !smooth) || mBirds.empty()) return;

  V_t centre{0, 0, 0};
  V_t meanVelocity{0, 0, 0};
  // Both means are taken before any bird moves, so the whole flock steers by the same values
  // although positions change in place.
  for (const Bird& bird : mBirds) {
    centre = Add(centre, bird.position);
    meanVelocity = Add(meanVelocity, bird.velocity);
  }
  const f32 inverse = 1.0f / static_cast<f32>(mBirds.size());
  centre = Scale(centre, inverse);
  meanVelocity = Scale(meanVelocity, inverse);

  const f32 attract = mParams.attract;
  const f32 alignment = mParams.alignment;
  const f32 minDist = mParams.mindist;
  const f32 minDistSq = minDist * minDist;
  const f32 separation = mParams.separation;
  const f32 jitter = mParams.random;
  const f32 steering = mParams.steering;
  const f32 maxSpeed = mParams.maxspeed;
  const f32 maxVertical = mParams.maxvertical;
  const bool avoidPlayer = mbAvoidingPlayer;

  for (Bird& bird : mBirds) {
    V_t& p = bird.position;
    V_t& v = bird.velocity;
    // This and the other velocity changes apply once per step without dt; only the final move is
    // scaled by time. An attract of 0.5 and a centre 4 units away add 2.
    v = Add(v, Scale(Sub(centre, p), attract));
    if (avoid) {
      // Birds earlier in the order have moved already in this step.
      V_t push{0, 0, 0};
      // The loop meets the bird itself too, but its offset is zero and adds nothing. Offsets are
      // summed, not averaged, so a crowd pushes harder than a single neighbour.
      for (const Bird& other : mBirds) {
        const V_t d = Sub(p, other.position);
        if (LenSq(d) < minDistSq) push = Add(push, d);
      }
      v = Add(v, Scale(push, separation));
    }
    if (avoidPlayer) {
      const V_t d = Sub(p, mvPlayerOffset);
      if (LenSq(d) < minDistSq) v = Add(v, Scale(d, separation));
    }
    if (random) {
      const f32 f1 = RandomSignedFactor();
      const f32 f2 = RandomSignedFactor();
      const f32 f3 = RandomSignedFactor();
      // The jitter strength enters twice, so its effect is squared: 0.5 gives a quarter of the
      // random factor.
      v = Add(v, Scale(V_t{jitter * f3, jitter * f2, jitter * f1}, jitter));
    } else if (smooth) {
      const f32 s1 = 0.1f + RandomUnitFactor();
      const f32 s2 = 0.1f + RandomUnitFactor();
      const f32 s3 = 0.1f + RandomUnitFactor();
      // Scales the bird's own velocity instead of adding a free direction: with v.x 4, factor 0.6
      // and jitter 0.5, v.x gains 1.2. An axis at rest stays at rest.
      v = Add(v, Scale(V_t{v.x * s3, v.y * s2, v.z * s1}, jitter));
    }
    v = Add(v, Scale(Sub(meanVelocity, v), alignment));
    v.x += Steer(p.x, mvBoxMin.x, mvBoxMax.x, steering);
    v.y += Steer(p.y, mvBoxMin.y, mvBoxMax.y, steering);
    v.z += Steer(p.z, mvBoxMin.z, mvBoxMax.z, steering);
    // Total speed is limited before climb, so the second limit can only shorten the result. With
    // maxspeed 5 and maxvertical 2, (6, 8, 0) becomes (3, 4, 0), then (3, 2, 0).
    if (LenSq(v) > maxSpeed * maxSpeed) V_SetLength(&v, &v, maxSpeed);
    if (std::fabs(v.y) > maxVertical) v.y = v.y < 0.0f ? -maxVertical : maxVertical;
    p = Add(p, Scale(v, dt));
  }
}

// Pass 0 draws whatever the mode. Other passes only queue the callback, so mnDrawn is set when the
// queue runs it, not here.
int FlockComponent::Render(int pass) {
  if (pass == 0) {
    RenderCallback(this);
    return 1;
  }
  if (mvMode != kModeFlying && mvMode != kModeHeld) return 0;
  OBB bounds;
  OBB_Transform(&bounds, &mBounds, &GetOwner()->mWorld);
  const int seen = Frustum_x_OBB(&Nimbra_ScreenFrustum, &bounds);
  if (seen == FRUSTUM_INSIDE || seen == FRUSTUM_CROSSING) {
    const V_t at = GetOwner()->GetWorldPosition();
    RenderObj_AddCB(kRenderBin, 1, RenderCallback, this, &at);
  }
  return seen;
}

void FlockComponent::RenderCallback(void* flock) {
  auto* self = static_cast<FlockComponent*>(flock);
  // Set before the mesh check, so a flock without meshes still goes on moving.
  self->mnDrawn = 1;
  // A flock whose meshes were not found has nothing to draw.
  if (self->mMeshes.empty()) return;
  if (self->mpLightState != nullptr) self->mpLightState->EnableLightsForRendering();
  for (std::size_t i = 0; i < self->mBirds.size(); ++i) {
    const Bird& bird = self->mBirds[i];
    Mtx_t& m = self->mBirdMatrices[i];
    V_t x;
    // The heading becomes the x axis, z is level and at right angles to it, and y is their cross
    // product. A heading of (1, 0, 0) gives z (0, 0, -1) and y (0, 1, 0), upright.
    V_SetLength(&x, &bird.velocity, 1.0f);
    const V_t z{x.z, 0.0f, -x.x};
    const V_t y = Cross(x, z);
    m = Mtx_t{{{x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {z.x, z.y, z.z, 0}, {bird.position.x, bird.position.y, bird.position.z, 1}}};
  }
  glPushMultMatrixf(&self->GetOwner()->mWorld.m[0][0]);
  const u32 count = static_cast<u32>(self->mMeshes.size());
  for (std::size_t i = 0; i < self->mBirds.size(); ++i) {
    glPushMultMatrixf(&self->mBirdMatrices[i].m[0][0]);
    Mesh3d_Render(self->mMeshes[self->mBirds[i].frame % count]);
    glPopMatrix();
  }
  glPopMatrix();
  if (self->mpLightState != nullptr) glDisable(GL_LIGHTING);
}

// Zero is ignored because it would match any message parameter left at zero. If parameters share
// an id, start wins over hold and hold over stop. Starting again from held keeps the birds where
// they were.
void FlockComponent::Message(u32 msg) {
  if (msg == 0u) return;
  if (msg == mParams.startmessage) {
    mvMode = kModeFlying;
  } else if (msg == mParams.holdmessage) {
    mvMode = kModeHeld;
  } else if (msg == mParams.stopmessage) {
    mvMode = kModeOff;
    ResetBirdPositions();
  }
}

void* FlockComponent::PersistenceSave(void* p) {
  auto* out = static_cast<u8*>(p);
  host::WriteBig<u32>(out, mvMode);
  return out + 4;
}

// Only off places the birds anew; a loaded flying or held flock keeps its present positions, as
// none are saved.
const void* FlockComponent::PersistenceLoad(const void* p) {
  const auto* in = static_cast<const u8*>(p);
  mvMode = host::ReadBig<u32>(in);
  if (mvMode == kModeOff) ResetBirdPositions();
  return in + 4;
}

void FlockComponent::PersistenceReset() {
  if (mParams.isactive != 0u) {
    mvMode = kModeFlying;
  } else {
    mvMode = kModeOff;
    ResetBirdPositions();
  }
}
