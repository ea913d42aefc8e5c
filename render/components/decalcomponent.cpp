/*
 * Shows textured decals in two forms: one lies in the owner's XY plane, the other is laid on the
 * surface that a ray from the owner hits. Both keep their visibility and fade in a DecalShow,
 * which messages show, hide or fade. Update advances the fade first; the projected form then casts
 * its ray and stores the matrix and extents its draw reads. Render queues the draw callback or
 * runs it at once. Init must follow the loading of parameters, since it unpacks the colour that is
 * drawn.
 */
#include "render/components/decalcomponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/vecops.h"
#include "entity/componentcontainer.h"
#include "physics/havokphysics.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

using namespace vecops;

static_assert(DecalComponent::kType == 0xD41B234Du);
static_assert(ProjectedDecalComponent::kType == 0x2B2929E9u);

namespace {

// The lowest byte goes to out[0]: 0x80FF0000 gives 0, 0, 1 and about 0.5.
void UnpackColour(u32 c, f32* out) {
  for (int ch = 0; ch < 4; ++ch) out[ch] = static_cast<f32>((c >> (8 * ch)) & 0xFF) / 255.0f;
}

// Takes only visible from the big-endian word; the fade is left as it stands.
const void* LoadWord(const void* p, DecalShow* show) {
  be_u32 word;
  std::memcpy(&word, p, sizeof word);
  show->visible = word != 0u;
  return static_cast<const u8*>(p) + sizeof word;
}

void* SaveWord(void* p, const DecalShow& show) {
  const be_u32 word(show.SaveWord());
  std::memcpy(p, &word, sizeof word);
  return static_cast<u8*>(p) + sizeof word;
}

// Draws with depth writes off and the texture on, then puts texturing and
// blending back as they were.
struct DecalDrawState {
  // Both are read as the object is built, so it must be built before the draw code enables them;
  // later, Restore would find them on and leave them on.
  u8 blend = glIsEnabled(GL_BLEND);
  u8 texturing = glIsEnabled(GL_TEXTURE_2D);
  void Restore() const {
    if (texturing == 0) glDisable(GL_TEXTURE_2D);
    if (blend == 0) glDisable(GL_BLEND);
    glDepthMask(1);
  }
};

}  // namespace

// ---- what both share ----

void DecalShow::OnCreate(bool fadeOnCreate, f32 fadeTime) {
  // With fadeOnCreate the decal appears already fading out, and Update hides it when the fade
  // ends; without it the decal stays until a message.
  visible = true;
  const f32 timer = fade.timer;
  fade.fadingOut = fade.fadingIn = false;
  if (fadeOnCreate) {
    fade.timer = timer;
    fade.StartOut(fadeTime);
  } else {
    fade.Reset();
  }
}

void DecalShow::OnDestroy() {
  visible = false;
  fade.Reset();
}

void DecalShow::OnFadeOut(f32 fadeTime) {
  if (visible) fade.StartOut(fadeTime);
}

// The zero test comes first so that a parameter left at 0 matches nothing. Where two parameters
// hold the same message, create wins over destroy and destroy over fade out.
void DecalShow::Message(u32 msg, u32 createMsg, u32 destroyMsg, u32 fadeOutMsg, bool fadeOnCreate, f32 fadeTime) {
  if (msg == 0) return;
  if (msg == createMsg) {
    OnCreate(fadeOnCreate, fadeTime);
  } else if (msg == destroyMsg) {
    OnDestroy();
  } else if (msg == fadeOutMsg) {
    OnFadeOut(fadeTime);
  }
}

void DecalShow::Update(f32 dt) {
  // A hidden decal's fade does not advance. A fade that has run out hides the decal here, which is
  // how a fade out ends.
  if (visible && !fade.Update(dt)) visible = false;
}

// A decal shown at the start with fadeOnCreate fades from its full time. A
// hidden one keeps no fade: a pending fade with a full timer would make its
// first create message start at the mirrored point, 0, and hide it at once.
void DecalShow::Reset(bool fadeOnCreate, bool createdAtStart, f32 fadeTime) {
  visible = createdAtStart;
  fade.Reset();
  if (fadeOnCreate && createdAtStart) {
    fade.fadingOut = true;
    fade.timer = fadeTime;
  }
}

// ---- the decal ----

const ComponentStructDescEntry aDecalComponentStructDesc[9] = {
    ComponentKeyField(0x80953DE2, FieldWord, offsetof(DecalParams, fadeOnCreate)),
    ComponentField("texture", FieldWord, offsetof(DecalParams, texture)),
    ComponentKeyField(0xB68B310F, FieldWord, offsetof(DecalParams, colour)),
    ComponentKeyField(0x750F694A, FieldWord, offsetof(DecalParams, createMsg)),
    ComponentKeyField(0xA3911CA7, FieldWord, offsetof(DecalParams, destroyMsg)),
    ComponentKeyField(0xE5057A82, FieldWord, offsetof(DecalParams, fadeOutMsg)),
    ComponentField("fadetime", FieldFloat, offsetof(DecalParams, fadeTime)),
    ComponentKeyField(0x8C3D8164, FieldFloat, offsetof(DecalParams, size)),
    ComponentKeyField(0xF861EF15, FieldWord, offsetof(DecalParams, createdAtStart)),
};

DecalComponent::DecalComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void DecalComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void DecalComponent::Init() {
  UnpackColour(mParams.colour, mColour);
  mShow.fade.Reset();
}

void DecalComponent::Update(float dt) {
  Component::Update(dt);
  mShow.Update(dt);
}

int DecalComponent::Render(int mode) {
  if (!mShow.visible) return 0;
  if (mode != 0) {
    const V_t at = GetOwner()->GetWorldPosition();
    RenderObj_AddCB(RENDERBIN_TRANSLUCENT, 0, RenderCallBack, this, &at);
  } else {
    RenderCallBack(this);
  }
  return 0;
}

void DecalComponent::RenderCallBack(void* arg) {
  const auto* c = static_cast<DecalComponent*>(arg);
  glPushMultMatrixf(&c->GetOwner()->mWorld.m[0][0]);
  glDepthMask(0);
  const DecalDrawState state;
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, c->mParams.texture);
  const f32 f = c->GetFadeAlphaValue();
  const f32 h = 0.5f * c->mParams.size;
  // A size of 2 gives corners at -1 and 1 in the owner's own space, so the owner's scale applies
  // as well. Texture t is 1 along the lower edge and 0 along the upper.
  const f32 corners[4][4] = {{-h, -h, 0, 1}, {h, -h, 1, 1}, {-h, h, 0, 0}, {h, h, 1, 0}};
  glBegin(GX_TRIANGLESTRIP);
  for (const auto& v : corners) {
    glColor4f(c->mColour[0], c->mColour[1], c->mColour[2], c->mColour[3] * f);
    glTexCoord2f(v[2], v[3]);
    glVertex3f(v[0], v[1], 0.0f);
  }
  glEnd();
  state.Restore();
  glPopMatrix();
}

void DecalComponent::Message(u32 msg) {
  mShow.Message(msg, mParams.createMsg, mParams.destroyMsg, mParams.fadeOutMsg, mParams.fadeOnCreate != 0,
                mParams.fadeTime);
}

const void* DecalComponent::PersistenceLoad(const void* p) { return LoadWord(p, &mShow); }
void* DecalComponent::PersistenceSave(void* p) { return SaveWord(p, mShow); }
void DecalComponent::PersistenceReset() {
  mShow.Reset(mParams.fadeOnCreate != 0, mParams.createdAtStart != 0, mParams.fadeTime);
}

// ---- the projected decal ----

const ComponentStructDescEntry aProjectedDecalComponentStructDesc[14] = {
    ComponentKeyField(0xFD0BF652, FieldPosQuat, offsetof(ProjectedDecalParams, rayPosition)),
    ComponentKeyField(0x134561F5, FieldFlag, offsetof(ProjectedDecalParams, flags), PROJDECAL_CONE),
    ComponentKeyField(0x082EBEDB, FieldFlag, offsetof(ProjectedDecalParams, flags), PROJDECAL_UPRIGHT),
    ComponentKeyField(0x80953DE2, FieldWord, offsetof(ProjectedDecalParams, fadeOnCreate)),
    ComponentField("texture", FieldWord, offsetof(ProjectedDecalParams, texture)),
    ComponentKeyField(0xB68B310F, FieldWord, offsetof(ProjectedDecalParams, colour)),
    ComponentKeyField(0x750F694A, FieldWord, offsetof(ProjectedDecalParams, createMsg)),
    ComponentKeyField(0xA3911CA7, FieldWord, offsetof(ProjectedDecalParams, destroyMsg)),
    ComponentKeyField(0xE5057A82, FieldWord, offsetof(ProjectedDecalParams, fadeOutMsg)),
    ComponentField("fadetime", FieldFloat, offsetof(ProjectedDecalParams, fadeTime)),
    ComponentKeyField(0x8C3D8164, FieldFloat, offsetof(ProjectedDecalParams, size)),
    ComponentKeyField(0xF861EF15, FieldWord, offsetof(ProjectedDecalParams, createdAtStart)),
    ComponentField("range", FieldFloat, offsetof(ProjectedDecalParams, range)),
    ComponentKeyField(0x39931633, FieldWord, offsetof(ProjectedDecalParams, rayFilter)),
};

ProjectedDecalComponent::ProjectedDecalComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
  Mtx_EulerY(&mDecalMtx, 0.0f);
}

void ProjectedDecalComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void ProjectedDecalComponent::Init() {
  mShow.fade.Reset();
  Mtx_EulerY(&mDecalMtx, 0.0f);
  UnpackColour(mParams.colour, mColour);
}

// Builds rows for side, along, normal and position. Along is the normal crossed with the side,
// which points the way the ray slides over the surface: direction (0.6, -0.8, 0) on normal (0, 1,
// 0) gives side (0, 0, 1) and along (1, 0, 0). Footprint's near and far extents rely on this.
void ProjectedDecalComponent::SurfaceFrame(Mtx_t* out, const V_t& p, const V_t& normal, const V_t& direction) {
  // A ray along the normal has no side of its own: the side lies level, or
  // for a level normal in the Y-Z plane.
  V_t side = Cross(direction, normal);
  if (std::sqrt(LenSq(side)) <= 0.01f) {
    side = V_t{normal.z, 0.0f, -normal.x};
    // Reached when the normal is nearly vertical: (0, 1, 0) leaves the first choice at zero length
    // and gives side (0, 0, -1).
    if (std::sqrt(LenSq(side)) <= 0.01f) side = V_t{0.0f, normal.z, -normal.y};
  }
  side = Unit(side);
  SetMtxRow(out, 0, side, 0.0f);
  SetMtxRow(out, 1, Cross(normal, side), 0.0f);
  SetMtxRow(out, 2, normal, 0.0f);
  SetMtxRow(out, 3, Add(p, Scale(normal, 0.075f)), 1.0f);
}

void ProjectedDecalComponent::Footprint(f32 d, f32 c) {
  const f32 range = mParams.range, size = mParams.size;
  // phi is the angle between the ray and the surface. The direction points into the surface, so c
  // is negative: -1 gives 90 degrees, -0.5 gives 30.
  const f32 phi = std::acos(c) - 1.5707963f;
  if ((mParams.flags & PROJDECAL_CONE) != 0) {
    // size is the cone's width at full range, and the law of sines turns the half angle theta into
    // distances along the surface from the hit to the near and far edges. Range 5, size 10 and a
    // straight hit at distance 4 give theta 45 degrees and 4 + 0.3 = 4.3 for all four extents.
    const f32 theta = std::atan(0.5f * size / range);
    const f32 reach = d * std::sin(theta);
    mExtents[0] = 0.3f + reach / std::sin(phi + theta);
    mExtents[1] = 0.3f + reach / std::sin(phi - theta);
    // A ray grazing the surface closer than the cone's half angle has no
    // far edge: its width is kept finite.
    const f32 spread = std::max(std::sin(phi + theta) * std::sin(phi - theta), 1e-6f);
    const f32 width = 0.3f + reach * std::sin(phi) / std::sqrt(spread);
    mExtents[2] = mExtents[3] = width;
    return;
  }
  const f32 a = d * std::cos(1.5707963f - std::acos(c));
  const f32 b = std::sqrt(std::max(0.0f, d * d - a * a));
  const f32 tan5 = std::tan(0.087f);
  const f32 k = a / std::cos(0.087f) / tan5;
  const f32 spread = tan5 * (k - 0.5f * range * std::sqrt(2.125f));
  // This start is drawn as y itself, half a unit behind the hit, whereas the cone's first extent
  // is a distance that the draw negates.
  mExtents[0] = -0.5f;
  mExtents[1] = std::sqrt(std::max(0.0f, range * range - a * a)) - b;
  mExtents[2] = 1.2f;
  mExtents[3] = 1.6f + std::sqrt(std::max(0.0f, size * size - spread * spread));
}

void ProjectedDecalComponent::Update(float dt) {
  Component::Update(dt);
  mShow.Update(dt);
  // Nothing is cast while hidden; the old hit and matrix stay, and Render checks visible before it
  // uses them.
  if (!mShow.visible) return;
  const Mtx_t& world = GetOwner()->mWorld;
  const V_t ownerZ = MtxRow(world, 2);
  V_t origin = GetOwner()->GetWorldPosition();
  V_t direction = ownerZ;
  if ((mParams.flags & PROJDECAL_UPRIGHT) != 0) {
    // The frame is rebuilt from the world's up and the owner's Z, which drops the owner's roll.
    // The ray's own position and rotation apply only in this branch.
    V_t side = Cross(V_t{0, 1, 0}, ownerZ);
    if (LenSq(side) > 1e-5f) side = Unit(side);
    Mtx_t frame;
    SetMtxRow(&frame, 0, side, 0.0f);
    SetMtxRow(&frame, 1, Cross(ownerZ, side), 0.0f);
    SetMtxRow(&frame, 2, ownerZ, 0.0f);
    SetMtxRow(&frame, 3, origin, 1.0f);
    Mtx_t local, projector;
    const Q_t q{mParams.rayRotation[0], mParams.rayRotation[1], mParams.rayRotation[2], mParams.rayRotation[3]};
    const V_t at{mParams.rayPosition[0], mParams.rayPosition[1], mParams.rayPosition[2]};
    Mtx_QV(&local, &q, &at);
    PSMTX44Concat(local.m, frame.m, projector.m);
    direction = MtxRow(projector, 2);
    origin = MtxRow(projector, 3);
  }
  const f32 range = mParams.range;
  const V_t to = Add(origin, Scale(direction, range));
  f32 fraction = 0.0f;
  V_t normal{0, 1, 0};
  mHit = HavokPhysics::DoRayCast(&origin, &to, mParams.rayFilter, &fraction, &normal, nullptr) != 0 ? 1 : 0;
  if (mHit == 0) return;
  // With range 10 and fraction 0.4 the hit lies 4 along the ray; this counts on direction having
  // unit length.
  const V_t p = Add(origin, Scale(direction, range * fraction));
  SurfaceFrame(&mDecalMtx, p, normal, direction);
  // Rounding can push the dot product slightly past 1 or -1, where acos has no value.
  Footprint(range * fraction, std::clamp(Dot(normal, direction), -1.0f, 1.0f));
}

int ProjectedDecalComponent::Render(int mode) {
  if (!mShow.visible || mHit == 0) return 0;
  if (mode != 0) {
    const V_t at = GetOwner()->GetWorldPosition();
    RenderObj_AddCB(RENDERBIN_HALOS, 0, RenderCallBack, this, &at);
  } else {
    RenderCallBack(this);
  }
  return 0;
}

void ProjectedDecalComponent::RenderCallBack(void* arg) {
  const auto* c = static_cast<ProjectedDecalComponent*>(arg);
  glPushMultMatrixf(&c->mDecalMtx.m[0][0]);
  glDepthMask(0);
  const DecalDrawState state;
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_ONE, GX_BL_ONE);
  // The two mirrored strips below wind in opposite directions, so culling would drop one of them.
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, c->mParams.texture);
  const u8 fog = glIsEnabled(GL_FOG);
  // Fog would add its own colour over the whole additive shape, even where the texture is black.
  if (fog != 0) glDisable(GL_FOG);
  const f32 f = c->GetFadeAlphaValue();
  const f32* rgba = c->mColour;
  auto vertex = [&](f32 x, f32 y, f32 s, f32 t) {
    glColor4f(rgba[0], rgba[1], rgba[2], rgba[3] * f);
    glTexCoord2f(s, t);
    glVertex3f(x, y, 0.0f);
  };
  const f32 n = c->mExtents[0], m = c->mExtents[1], w0 = c->mExtents[2], w1 = c->mExtents[3];
  if ((c->mParams.flags & PROJDECAL_CONE) != 0) {
    glBegin(GX_TRIANGLESTRIP);
    vertex(-w0, -n, 0, 1);
    vertex(w0, -n, 1, 1);
    vertex(-w1, m, 0, 0);
    vertex(w1, m, 1, 0);
    glEnd();
  } else {
    // Two strips from the middle line out, each side with its own edge of
    // the texture.
    for (f32 sideSign : {-1.0f, 1.0f}) {
      glBegin(GX_TRIANGLESTRIP);
      for (int step = 0; step <= 8; ++step) {
        // Eight steps run from n to m: with n -0.5 and m 7.5, step 4 has t 0.5 and y 3.5. The
        // texture's first coordinate runs along the length, its second across, 0.5 on the middle
        // line.
        const f32 t = 0.125f * static_cast<f32>(step);
        const f32 y = n + t * (m - n), w = w0 + t * (w1 - w0);
        vertex(sideSign * w, y, t, sideSign < 0.0f ? 0.0f : 1.0f);
        vertex(0.0f, y, t, 0.5f);
      }
      glEnd();
    }
  }
  state.Restore();
  // DecalDrawState does not cover fog, culling or the blend function, so they are set by hand;
  // culling goes on whatever it was before.
  if (fog != 0) glEnable(GL_FOG);
  glEnable(GL_CULL_FACE);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glPopMatrix();
}

void ProjectedDecalComponent::Message(u32 msg) {
  mShow.Message(msg, mParams.createMsg, mParams.destroyMsg, mParams.fadeOutMsg, mParams.fadeOnCreate != 0,
                mParams.fadeTime);
}

const void* ProjectedDecalComponent::PersistenceLoad(const void* p) { return LoadWord(p, &mShow); }
void* ProjectedDecalComponent::PersistenceSave(void* p) { return SaveWord(p, mShow); }
void ProjectedDecalComponent::PersistenceReset() {
  // Gives visible its starting value, which Init leaves alone.
  mShow.Reset(mParams.fadeOnCreate != 0, mParams.createdAtStart != 0, mParams.fadeTime);
}

template class ComponentFactoryOf<DecalComponent>;
template class ComponentFactoryOf<ProjectedDecalComponent>;
