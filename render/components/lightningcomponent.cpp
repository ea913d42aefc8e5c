/*
 * Runs a fixed pool of bolts for one owner. Init checks the parameters and builds the pool; with
 * none built, Update fires nothing. While switched on, Update turns elapsed time into shots, gives
 * each a frame from FireFrame, then advances the bolts and reports the first full one to the
 * owner. Render queues RenderCallBack, which draws the pool. mLightningState ties these together:
 * firing sets the visible bit that lets bolts be advanced and queued, and switching on clears the
 * bits for a spent pool and a sent hit message.
 */
#include "render/components/lightningcomponent.h"

#include <cmath>
#include <cstring>

#include "core/snipgeom.h"
#include "core/vecops.h"
#include "entity/componentcontainer.h"
#include "host/os.h"
#include "render/core/nimbra.h"
#include "render/fxrandom.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

using namespace vecops;

static_assert(LightningComponent::kType == 0x8149A690u);

namespace {

constexpr f32 kTwoPi = 6.28318531f;

bool Within(f32 v, f32 bound) { return std::isfinite(v) && std::fabs(v) <= bound; }

}  // namespace

const char* Lightning_CheckParams(const LightningComponentParams& p) {
  const u32 bolts = p.boltCount, segments = p.segmentCount;
  // Bolts are indexed by the s8 mCurrentBolt, whose largest value is 127.
  if (bolts < 1 || bolts > kLightningMaxBolts) return "its bolt count is not 1..127";
  // A bolt of n segments has n + 1 points, counted in the u8 mSegments: 254 segments make 255
  // points, the most it holds. Zero segments would make Fire divide by zero.
  if (segments < 1 || segments > kLightningMaxSegments) return "its segment count is not 1..254";
  for (f32 rate : {p.growRate.get(), p.fadeStepRate.get(), p.fireRate.get()})
    if (!Within(rate, kLightningMaxRate)) return "a growth, fade or fire rate is not a number of at most 10000 a second";
  for (f32 time : {p.holdTime.get(), p.fadeTime.get()})
    if (!Within(time, kLightningMaxTime)) return "its hold or fade time is not a number of at most 3600 s";
  // driftZ, driftW and the second and third wave amplitudes are left out because the bolts never
  // read them.
  const f32 others[] = {p.minWidth,  p.maxWidth,   p.wave1Freq,  p.wave1Phase, p.waveAmplitude, p.wave2Freq,
                        p.wave2Phase, p.wave3Freq, p.wave3Phase, p.maxStepX,   p.maxStepY,      p.driftX,
                        p.driftY,    p.boltLength, p.jitterX,    p.jitterY,    p.jitterWidth,   p.shapeRadius};
  for (f32 v : others)
    if (!Within(v, kLightningMaxMagnitude)) return "a length, width, wave or jitter is not a number of at most 100000";
  return nullptr;
}

// Several FieldFlag entries share one word, each with its own bit. The shapes are such bits too,
// not an enumeration, so the word can hold two of them at once.
const ComponentStructDescEntry aLightningComponentStructDesc[46] = {
    ComponentField("isActive", FieldWord, offsetof(LightningComponentParams, isActive)),
    ComponentField("Start", FieldWord, offsetof(LightningComponentParams, startMsg)),
    ComponentField("stop", FieldWord, offsetof(LightningComponentParams, stopMsg)),
    ComponentField("hit", FieldWord, offsetof(LightningComponentParams, hitMsg)),
    ComponentKeyField(0x899683FB, FieldFloat, offsetof(LightningComponentParams, minWidth)),
    ComponentKeyField(0xB59BBCA2, FieldFloat, offsetof(LightningComponentParams, maxWidth)),
    ComponentKeyField(0x4FF338FC, FieldFloat, offsetof(LightningComponentParams, wave1Freq)),
    ComponentKeyField(0xD6FA6946, FieldFloat, offsetof(LightningComponentParams, wave1Phase)),
    ComponentKeyField(0xA1FD59D0, FieldFloat, offsetof(LightningComponentParams, waveAmplitude)),
    ComponentKeyField(0x64DE6B3F, FieldFloat, offsetof(LightningComponentParams, wave2Freq)),
    ComponentKeyField(0xFDD73A85, FieldFloat, offsetof(LightningComponentParams, wave2Phase)),
    ComponentKeyField(0x8AD00A13, FieldFloat, offsetof(LightningComponentParams, wave2Amplitude)),
    ComponentKeyField(0x7DC55A7E, FieldFloat, offsetof(LightningComponentParams, wave3Freq)),
    ComponentKeyField(0xE4CC0BC4, FieldFloat, offsetof(LightningComponentParams, wave3Phase)),
    ComponentKeyField(0x93CB3B52, FieldFloat, offsetof(LightningComponentParams, wave3Amplitude)),
    ComponentKeyField(0x3A711907, FieldFloat, offsetof(LightningComponentParams, maxStepX)),
    ComponentKeyField(0x4D762991, FieldFloat, offsetof(LightningComponentParams, maxStepY)),
    ComponentKeyField(0x374118E4, FieldFloat, offsetof(LightningComponentParams, driftX)),
    ComponentKeyField(0x40462872, FieldFloat, offsetof(LightningComponentParams, driftY)),
    ComponentKeyField(0x485AB490, FieldFloat, offsetof(LightningComponentParams, driftZ)),
    ComponentKeyField(0x3F5D8406, FieldFloat, offsetof(LightningComponentParams, driftW)),
    ComponentKeyField(0xB4E21A18, FieldFloat, offsetof(LightningComponentParams, growRate)),
    ComponentKeyField(0x6B99DAD0, FieldFloat, offsetof(LightningComponentParams, fadeStepRate)),
    ComponentKeyField(0x0B4EC19E, FieldFloat, offsetof(LightningComponentParams, holdTime)),
    ComponentKeyField(0x58D612C0, FieldFloat, offsetof(LightningComponentParams, fadeTime)),
    ComponentKeyField(0x381A08B2, FieldFloat, offsetof(LightningComponentParams, boltLength)),
    ComponentKeyField(0xE8559F37, FieldWord, offsetof(LightningComponentParams, segmentCount)),
    ComponentKeyField(0xDEFB4F2B, FieldWord, offsetof(LightningComponentParams, texture)),
    ComponentKeyField(0x801568DC, FieldFloat, offsetof(LightningComponentParams, jitterX)),
    ComponentKeyField(0xF712584A, FieldFloat, offsetof(LightningComponentParams, jitterY)),
    ComponentKeyField(0x52953FAD, FieldFloat, offsetof(LightningComponentParams, jitterWidth)),
    ComponentField("color", FieldWord, offsetof(LightningComponentParams, color)),
    ComponentField("SPHERE", FieldFlag, offsetof(LightningComponentParams, shape), LIGHTNING_SHAPE_SPHERE),
    ComponentField("CYLINDER", FieldFlag, offsetof(LightningComponentParams, shape), LIGHTNING_SHAPE_CYLINDER),
    ComponentField("disc", FieldFlag, offsetof(LightningComponentParams, shape), LIGHTNING_SHAPE_DISC),
    ComponentKeyField(0x98DAB4FA, FieldFlag, offsetof(LightningComponentParams, frame), LIGHTNING_FRAME_FLAG1),
    ComponentKeyField(0x39C2FFA5, FieldFlag, offsetof(LightningComponentParams, frame), LIGHTNING_FRAME_RIBBON_TURN),
    ComponentKeyField(0xDAABB271, FieldWord, offsetof(LightningComponentParams, boltCount)),
    ComponentKeyField(0x52E2DAD1, FieldFloat, offsetof(LightningComponentParams, fireRate)),
    ComponentKeyField(0x9DF6936A, FieldFloat, offsetof(LightningComponentParams, shapeRadius)),
    ComponentField("Jitter", FieldFlag, offsetof(LightningComponentParams, flags), LIGHTNING_JITTER),
    ComponentKeyField(0x072D6562, FieldFlag, offsetof(LightningComponentParams, flags), LIGHTNING_JITTER_TIP),
    ComponentField("fade", FieldFlag, offsetof(LightningComponentParams, flags), LIGHTNING_FADE),
    ComponentField("local", FieldFlag, offsetof(LightningComponentParams, flags), LIGHTNING_LOCAL),
    ComponentField("area", FieldFlag, offsetof(LightningComponentParams, flags), LIGHTNING_AREA),
    ComponentKeyField(0xC806A61B, FieldFlag, offsetof(LightningComponentParams, flags), LIGHTNING_LOOP),
};

LightningComponent::LightningComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

LightningComponent::~LightningComponent() { FreeBolts(); }

// Goes by the bolts made, not the bolts wanted, so a pool that Init gave up half way is freed
// correctly. Both members are reset, which makes a second call do nothing.
void LightningComponent::FreeBolts() {
  if (mpBolts != nullptr) {
    for (u32 i = 0; i < mBoltCount; ++i) delete mpBolts[i];
    Mem_Free(mpBolts);
  }
  mpBolts = nullptr;
  mBoltCount = 0;
}

void LightningComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void LightningComponent::Init() {
  // These are reset even when the pool already exists, so a repeated Init switches the component
  // off but keeps its bolts. A start that came before Init is lost.
  mLightningState = 0;
  mCurrentBolt = 0;
  mOn = 0;
  mFireTimer = 0.0f;
  if (mpBolts != nullptr || GetOwner() == nullptr) return;
  if (const char* why = Lightning_CheckParams(mParams)) {
    OSReport("LightningComponent %08X of container %u: %s; it never fires\n", GetName(), GetOwner()->mvId, why);
    return;
  }
  // The pool and every bolt's arrays come from the engine heaps; a pool
  // short of any of them is given back whole.
  const u32 bolts = mParams.boltCount;
  mpBolts = static_cast<Lightning**>(_Mem_Alloc(static_cast<u32>(sizeof(Lightning*)) * bolts));
  if (mpBolts != nullptr) {
    bool whole = true;
    for (u32 i = 0; i < bolts && whole; ++i) {
      // The bolt keeps a pointer to mParams rather than a copy, so it must not outlive the
      // component.
      Lightning* bolt = new Lightning(&mParams, static_cast<int>(i));
      // Counted before its arrays are checked, so that FreeBolts also deletes a bolt that lacks
      // some of them.
      if (bolt != nullptr) mpBolts[mBoltCount++] = bolt;
      whole = bolt != nullptr && bolt->IsUsable();
    }
    if (whole) return;
  }
  OSReport("LightningComponent %08X of container %u: no room for %u bolts of %u segments; it never fires\n", GetName(),
           GetOwner()->mvId, bolts, static_cast<u32>(mParams.segmentCount));
  FreeBolts();
}

// A sphere bolt points outwards in a random direction; a cylinder bolt
// starts on the cylinder round the owner's Z axis and runs along it; a disc
// bolt starts on the circle in the owner's X-Y plane and points outwards.
// With no single shape chosen the bolt starts at the owner and runs along
// its Z axis.
void LightningComponent::FireFrame(Mtx_t* out, f32 d) const {
  // Compared below as a whole word, so two shape bits together match no branch. In the frame, row
  // 2 is the direction the bolt runs, row 1 the direction of its ribbon's width and row 3 its
  // start.
  const u32 shape = mParams.shape;
  const bool ribbonTurn = (mParams.frame & LIGHTNING_FRAME_RIBBON_TURN) != 0;
  Mtx_EulerY(out, 0.0f);
  if (shape == LIGHTNING_SHAPE_SPHERE) {
    const f32 ax = kTwoPi * FxRandomUnit(), ay = kTwoPi * FxRandomUnit(), az = kTwoPi * FxRandomUnit();
    Mtx_Euler(out, ax, ay, az);
    SetMtxRow(out, 3, Scale(V_t{out->m[2][0], out->m[2][1], out->m[2][2]}, d), 1.0f);
  } else if (shape == LIGHTNING_SHAPE_CYLINDER) {
    const f32 theta = kTwoPi * FxRandomUnit(), c = std::cos(theta), s = std::sin(theta);
    // At theta 0 the bolt starts at (d, 0, 0). The ribbon's width then points along X, away from
    // the axis; with ribbonTurn it points along -Y, round the cylinder.
    SetMtxRow(out, 0, ribbonTurn ? V_t{c, s, 0} : V_t{-s, c, 0}, 0.0f);
    SetMtxRow(out, 1, ribbonTurn ? V_t{s, -c, 0} : V_t{c, s, 0}, 0.0f);
    SetMtxRow(out, 2, V_t{0, 0, 1}, 0.0f);
    SetMtxRow(out, 3, V_t{c * d, s * d, 0}, 1.0f);
  } else if (shape == LIGHTNING_SHAPE_DISC) {
    const f32 theta = kTwoPi * FxRandomUnit(), c = std::cos(theta), s = std::sin(theta);
    const V_t z{c, s, 0};
    // At theta 0, z is (1, 0, 0). The turn puts the ribbon's width along Y, flat in the disc;
    // otherwise it stands along the owner's Z axis.
    if (ribbonTurn) {
      const V_t x{0, 0, 1};
      SetMtxRow(out, 0, x, 0.0f);
      SetMtxRow(out, 1, Cross(x, z), 0.0f);
    } else {
      const V_t y{0, 0, 1};
      SetMtxRow(out, 0, Cross(y, z), 0.0f);
      SetMtxRow(out, 1, y, 0.0f);
    }
    SetMtxRow(out, 2, z, 0.0f);
    SetMtxRow(out, 3, Scale(z, d), 1.0f);
  }
}

void LightningComponent::Update(float dt) {
  Component::Update(dt);
  if (mBoltCount == 0) return;
  // A fireRate of 10 and a dt of 0.02 s add 0.2 an update. Switching off only stops the adding;
  // with a hold time, bolts in flight are still advanced below.
  if (mOn != 0 && (mLightningState & kAllFired) == 0) mFireTimer += mParams.fireRate * dt;
  const bool local = (mParams.flags & LIGHTNING_LOCAL) != 0;
  // More bolts due in one update than the pool holds would only refire the
  // same bolts (and a rate from data may be huge): at most the pool fires.
  const f32 most = static_cast<f32>(mBoltCount) + 1.0f;
  // A pool of 4 caps the timer at 5, and the loop then fires at 5, 4, 3 and 2.
  if (mFireTimer > most) mFireTimer = most;
  while (mFireTimer > 1.0f) {
    const f32 d = (mParams.flags & LIGHTNING_AREA) != 0 ? mParams.shapeRadius * FxRandomUnit()
                                                         : static_cast<f32>(mParams.shapeRadius);
    Mtx_t frame;
    FireFrame(&frame, d);
    // A bolt of a static owner, or a local one, lives in the world where it
    // was fired; the others are drawn under the owner's matrix.
    if (GetOwner()->IsMovable() == 0 || local) {
      Mtx_t world;
      PSMTX44Concat(frame.m, GetOwner()->mWorld.m, world.m);
      frame = world;
    }
    mpBolts[mCurrentBolt]->Fire(&frame);
    // A looping pool goes round, 0, 1, 2, 3, 0 for 4 bolts, and refires a bolt even if it is still
    // alive.
    if ((mParams.flags & LIGHTNING_LOOP) != 0) {
      mCurrentBolt = static_cast<s8>((mCurrentBolt + 1) % static_cast<int>(mBoltCount));
    } else if (static_cast<u32>(mCurrentBolt) + 1 < mBoltCount) {
      ++mCurrentBolt;
    } else {
      // The pool is spent. Zero, less the 1 taken below, ends the loop, and kAllFired holds the
      // timer until the next switch-on.
      mFireTimer = 0.0f;
      mLightningState |= kAllFired;
    }
    mFireTimer -= 1.0f;
    mLightningState |= kVisible;
  }
  if ((mLightningState & kVisible) == 0) return;
  bool any = false;
  for (u32 i = 0; i < mBoltCount; ++i) {
    Lightning* bolt = mpBolts[i];
    bolt->Update(dt);
    if (!bolt->IsActive()) continue;
    any = true;
    if (bolt->IsFull() && (mLightningState & kHitSent) == 0) {
      // Set even when there is no message to send, and before sending, so that a switch-on made
      // during SendMsg can clear the bit without it being set again.
      mLightningState |= kHitSent;
      if (mParams.hitMsg != 0) GetOwner()->SendMsg(mParams.hitMsg, 0);
    }
  }
  // No bolt is alive, so updates and queued drawing rest until another shot or switch sets the
  // bit.
  if (!any) mLightningState &= static_cast<u8>(~kVisible);
}

int LightningComponent::Render(int mode) {
  // Mode 0 draws at once with no visibility or frustum test; other modes only queue, and then the
  // cull result is returned.
  if (mode == 0) {
    RenderCallBack(this);
    return 1;
  }
  if ((mLightningState & kVisible) == 0) return 0;
  const V_t at = GetOwner()->GetWorldPosition();
  const Sphere sphere{at, mParams.boltLength};
  const int cull = Frustum_x_Sphere(&Nimbra_ScreenFrustum, &sphere);
  if (cull != FRUSTUM_OUTSIDE) RenderObj_AddCB(RENDERBIN_TRANSLUCENT, 0, RenderCallBack, this, &at);
  return cull;
}

void LightningComponent::RenderCallBack(void* arg) {
  const auto* c = static_cast<LightningComponent*>(arg);
  const bool underOwner = c->GetOwner()->IsMovable() != 0 && (c->mParams.flags & LIGHTNING_LOCAL) == 0;
  if (underOwner) glPushMultMatrixf(&c->GetOwner()->mWorld.m[0][0]);
  for (u32 i = 0; i < c->mBoltCount; ++i) c->mpBolts[i]->Render();
  if (underOwner) glPopMatrix();
}

void LightningComponent::SwitchOn() {
  // A repeated start changes nothing, so it does not restart a pool that is partly or wholly
  // fired.
  if (mOn != 0) return;
  mOn = 1;
  if (mParams.holdTime <= 0.0f) mLightningState |= kVisible;
  mCurrentBolt = 0;
  mLightningState &= static_cast<u8>(~(kAllFired | kHitSent));
}

void LightningComponent::SwitchOff() {
  if (mOn == 0) return;
  mOn = 0;
  // Hiding also freezes these bolts, as Update skips them while the bit is clear. With a hold time
  // they are left to fade out instead.
  if (mParams.holdTime <= 0.0f) mLightningState &= static_cast<u8>(~kVisible);
}

void LightningComponent::Message(u32 msg) {
  if (msg == 0) return;
  if (msg == mParams.startMsg) {
    SwitchOn();
  } else if (msg == mParams.stopMsg) {
    SwitchOff();
  }
}

const void* LightningComponent::PersistenceLoad(const void* p) {
  // The copy works at any alignment of p. Only the switch is kept: the timer, the state bits and
  // bolts in flight are not saved.
  be_u32 word;
  std::memcpy(&word, p, sizeof word);
  if (word != 0u) {
    SwitchOn();
  } else {
    SwitchOff();
  }
  return static_cast<const u8*>(p) + sizeof word;
}

void* LightningComponent::PersistenceSave(void* p) {
  const be_u32 word(static_cast<u32>(mOn));
  std::memcpy(p, &word, sizeof word);
  return static_cast<u8*>(p) + sizeof word;
}

void LightningComponent::PersistenceReset() {
  // Goes through the guarded switches, so a component already in its starting state keeps its
  // running bolts and timer.
  if (mParams.isActive != 0) {
    SwitchOn();
  } else {
    SwitchOff();
  }
}

template class ComponentFactoryOf<LightningComponent>;
