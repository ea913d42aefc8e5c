// Drawing a person. Render queues the body (bin 9, with its blob shadow), a
// mirrored copy inside a mirror zone (bin 4) and the casters of its own shadow
// map (bin 1), then decides with a bounding sphere whether the body is on
// screen for the next frame. The blob is a textured quad under the feet that
// shrinks and fades with the height above the ground.
#include <algorithm>

#include "character/character.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "core/snipgeom.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "render/lightstate.h"
#include "render/core/nimbra.h"
#include "render/components/meshcomponent.h"
#include "render/components/meshentry.h"
#include "render/core/shadowmap.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

using namespace personmath;

namespace {

constexpr u32 kFlagDrawn = 1;
constexpr u32 kFlagDeathScene = 4;  // still drawn in the death sequence
constexpr u32 kRenderStopMsg = 0xB95616B6u;  // "stop"
constexpr int kLodHidden = 2;  // the flat level draws nothing of the body
constexpr int kBodyCapsule = 1;
constexpr int kHeadCapsule = 2;

MirrorPlaneFn sMirrorPlane = nullptr;

bool BodyDrawn(const PersonSim* p) { return p->mpCharacter != nullptr && p->mpCharacter->GetLod() != kLodHidden; }

void DrawHair(PersonSim* p, const Mtx_t* at) {
  if (p->mpHairCharacter != nullptr) p->mpHairCharacter->Render(at);
}

void DrawBlobShadow(PersonSim* p) {
  const PersonSimDesc& d = *p->mpDesc;
  f32 h;
  f32 cx;
  f32 cz;
  f32 y;
  if (p->PelvisStandsIn()) {
    h = (p->mvLightPos.y - p->mfPelvisGroundY) - p->mvRootOffset.y;
    cx = p->mvRootOffset.x;
    cz = p->mvRootOffset.z;
    y = -h;
    h = std::max(h, -0.125f);
  } else {
    h = p->mvPos.y - p->mfGroundY;
    cx = p->mfBlobX;
    cz = p->mfBlobZ;
    y = -h;
    if (h < 0.0f) h = y = 0.0f;
  }
  const f32 k = 0.7f / (1.0f + h);
  const f32 alpha = 1.0f - std::clamp(h / (1.0f + static_cast<f32>(d.maxgrounddist)), 0.0f, 1.0f);
  if ((p->mnFlags & kPsfInWorld) == 0) y -= 0.03f;
  const f32 sx = k * static_cast<f32>(d.shadowScaleX);
  const f32 sz = k * static_cast<f32>(d.shadowScaleZ);
  const f32 top = y + static_cast<f32>(d.shadowOffsetY);

  glColor4f(1.0f, 1.0f, 1.0f, alpha);
  glEnable(GL_BLEND);
  glDepthMask(0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, d.shadowTexture);
  glBegin(GX_TRIANGLESTRIP);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(cx - sx, top, cz - sz);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(cx - sx, top, cz + sz);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(cx + sx, top, cz - sz);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(cx + sx, top, cz + sz);
  glEnd();
  glDepthMask(1);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
}

// The body's bounding sphere for culling.
Sphere CullSphere(const PersonSim* p) {
  const PersonSimDesc& d = *p->mpDesc;
  const f32 length = d.proxylength;
  const f32 radius = d.proxyradius;
  if (p->PelvisStandsIn()) return {p->RootPosition(), 1.0f + length + radius};
  const V_t feet = Row(p->mMtx, 3);
  return {{feet.x, feet.y + length * 0.5f + radius, feet.z}, length * 0.5f + radius};
}

// The bins hand the person back as an untyped argument.
void QueuedRenderCB(void* p) { PersonSim::RenderCB(static_cast<PersonSim*>(p)); }
void QueuedRenderMirrorCB(void* p) { PersonSim::RenderMirrorCB(static_cast<PersonSim*>(p)); }
void QueuedRenderCreateShadowMapCB(void* p) { PersonSim::RenderCreateShadowMapCB(static_cast<PersonSim*>(p)); }

}  // namespace

void PersonSim_SetMirrorPlaneSource(MirrorPlaneFn fn) { sMirrorPlane = fn; }

void PersonSim::Render() {
  // Culled by the view this frame is drawn with (the scene set it up before
  // the world queues its drawing): a body is drawn in the first frame of a
  // cut to a view of it, not only from the next one on.
  const Sphere sphere = CullSphere(this);
  if ((mnFlags & kPsfCutscene) != 0 || Frustum_x_Sphere(&Nimbra_ScreenFrustum, &sphere) != FRUSTUM_OUTSIDE) {
    mnFlags &= ~kPsfCulled;
  } else {
    mnFlags |= kPsfCulled;
  }
  if ((mnFlags & (kPsfDontRender | kPsfNoRenderQueue)) == 0) {
    const u32 base = (mnFlags & kPsfRenderInDeathScene) != 0 ? kFlagDeathScene : 0u;
    const V_t at = Row(mMtx, 3);
    auto* self = static_cast<void*>(this);
    if ((mnFlags & kPsfCulled) == 0) {
      RenderObj_AddCB(RENDERBIN_PERSONS, base | kFlagDrawn, QueuedRenderCB, self, &at);
      if (mpDesc->mirrorcharacter != 0 && mpMirrorZone != nullptr) {
        RenderObj_AddCB(RENDERBIN_GROUND, base | kFlagDrawn, QueuedRenderMirrorCB, self,
                        &at);
      }
      if (mnShadowType == 2) {
        RenderObj_AddCB(RENDERBIN_SHADOW_CASTERS, base, QueuedRenderCreateShadowMapCB,
                        self, nullptr);
      }
    }
    // An own shadow map is cast while the body is off screen too (and a
    // visible body queues its caster twice).
    if (mnShadowType == 2) {
      RenderObj_AddCB(RENDERBIN_SHADOW_CASTERS, 0, QueuedRenderCreateShadowMapCB, self,
                      nullptr);
    }
  }

}

void PersonSim::RenderCB(PersonSim* p) {
  glPushMultMatrixf(&p->mRenderMtx.m[0][0]);
  if (p->mnShadowType == 1 && p->mnState != kPsDead) DrawBlobShadow(p);
  glPopMatrix();
  if (BodyDrawn(p)) {
    // A person with a light state is lit by the lights it was paired with.
    if (p->mpLightState != nullptr) p->mpLightState->EnableLightsForRendering();
    p->mpCharacter->Render(&p->mRenderMtx);
    DrawHair(p, &p->mHairMtx);
    if (p->mpLightState != nullptr) glDisable(GL_LIGHTING);
    if (p->mpOldHairCharacter != nullptr) p->mnFlags |= kPsfHairSwapShown;
  }
}

namespace {

// A held mesh drawn at once at its marker of a mirrored matrix.
void DrawMeshAt(MeshComponent* mesh, const Mtx_t* marker, const Mtx_t& m) {
  if (mesh == nullptr || marker == nullptr || !mesh->IsLoaded()) return;
  const Mtx_t at = Mul(*marker, m);
  MeshEntry_RenderNow(mesh->mpMesh, &at);
}

}  // namespace

void PersonSim::RenderMirrorCB(PersonSim* p) {
  if (!BodyDrawn(p) || sMirrorPlane == nullptr) return;
  V_t n{};
  V_t p0{};
  if (!sMirrorPlane(p->mpMirrorZone, &n, &p0)) return;
  // Every axis reflected in the plane; the feet reflected to the far side.
  Mtx_t mirrored{};
  for (int r = 0; r < 3; ++r) {
    const V_t axis = Row(p->mRenderMtx, r);
    SetRow(&mirrored, r, Sub(axis, Scale(n, 2.0f * Dot(axis, n))), 0.0f);
  }
  SetRow(&mirrored, 3, Add(p->mvPos, Scale(n, 2.0f * Dot(Sub(p0, p->mvPos), n))), 1.0f);

  glDisable(GL_CULL_FACE);
  glDepthMask(0);
  if (p->mpLightState != nullptr) p->mpLightState->EnableLightsForRendering();
  p->mpCharacter->Render(&mirrored);
  DrawMeshAt(p->mpLeftHandMesh, p->mpLeftHandMarkerMtx, mirrored);
  DrawMeshAt(p->mpRightHandMesh, p->mpRightHandMarkerMtx, mirrored);
  if (p->mpHairCharacter != nullptr && p->mpHairMarkerMtx != nullptr) {
    const Mtx_t hair = Mul(*p->mpHairMarkerMtx, mirrored);
    p->mpHairCharacter->Render(&hair);
    if (p->mpHairGear != nullptr) DrawMeshAt(p->mpHairGearMesh, p->mpHairGearMarkerMtx, hair);
  }
  if (p->mpLightState != nullptr) glDisable(GL_LIGHTING);
  glEnable(GL_CULL_FACE);
  glDepthMask(1);
}

void PersonSim::RenderCreateShadowMapCB(PersonSim* p) {
  if (p->mbShadowDrawn == 0 || p->mpShadowMap == nullptr) return;
  ShadowMap_CreatePreRender(p->mpShadowMap);
  if (BodyDrawn(p)) p->mpCharacter->Render(&p->mRenderMtx);
  DrawHair(p, &p->mHairMtx);
  ShadowMap_CreatePostRender(p->mpShadowMap);
  ShadowMapMgr_areMapsRendered = 1;
}

void PersonSim::RenderCBForCustomizationUI(PersonSim* p) {
  if (p->mpCharacter == nullptr) return;
  p->mpCharacter->Render(&p->mRenderMtx);
  if (p->mpOldHairCharacter != nullptr) {
    p->mpOldHairCharacter->Render(&p->mHairMtx);
    if (p->mpHairCharacter != nullptr) p->mpHairCharacter->SetAlpha(0.0f);
  }
  DrawHair(p, &p->mHairMtx);
}

void PersonSim::SetShadowType(int type) {
  if (mnShadowType != 2 && type == 2) {
    mpShadowMap = ShadowMap_New();
    mbShadowDrawn = 0;
  } else if (mnShadowType == 2 && type != 2) {
    if (mpShadowMap != nullptr) ShadowMap_Delete(mpShadowMap);
    mpShadowMap = nullptr;
  }
  mnShadowType = static_cast<u8>(type);
}

void PersonSim::UpdateShadowMap() {
  if (mnShadowType != 2 || mpShadowMap == nullptr) return;
  const V_t light = Add(mvLightPos, {0.0f, 10.0f, 0.0f});
  ShadowMap_SetLight(mpShadowMap, &light, &mvLightPos, 2.0f);
  mbShadowDrawn = 1;
}

float PersonSim::GetAlpha() const { return mpCharacter != nullptr ? mpCharacter->GetAlpha() : 1.0f; }

void PersonSim::SetAlpha(float a) {
  if (mpCharacter != nullptr) mpCharacter->SetAlpha(a);
  if (mpHairCharacter != nullptr) mpHairCharacter->SetAlpha(a);
}

namespace {
void CapsuleCentre(const PersonSim* p, int zone, V_t* out) {
  if (p->mpCharacter == nullptr) {
    *out = p->mvPos;
    return;
  }
  V_t local{};
  p->mpCharacter->GetCapsulePosition(&local, zone);
  Mtx_MulV(&p->mRenderMtx, &local, out);
}
}  // namespace

void PersonSim::GetHeadPosition(V_t* out) const { CapsuleCentre(this, kHeadCapsule, out); }
void PersonSim::GetBodyPosition(V_t* out) const { CapsuleCentre(this, kBodyCapsule, out); }

void PersonSim::SetDontRender(int on) {
  if (on != 0) {
    mnFlags |= kPsfDontRender;
  } else {
    mnFlags &= ~kPsfDontRender;
  }
  const int show = on != 0 ? 0 : 1;
  if (mapWeapon[1] != nullptr) mapWeapon[1]->EnableRendering(show);
  if (mpHairGear != nullptr) mpHairGear->EnableRendering(show);
  for (const Attached& a : maAttached) {
    if (a.container != nullptr) a.container->EnableRendering(show);
  }
}

void PersonSim::SetBreathParticles(int archetype) {
  const u32 id = static_cast<u32>(archetype);
  if (id == mbBreath) return;
  if (id != 0u) {
    if (mpBreath != nullptr) mpBreath->Release();
    mpBreath = ComponentContainerMgr::mpMgr != nullptr
                   ? ComponentContainerMgr::CreateContainer(&mMtx, id, 1, 0, 0, nullptr)
                   : nullptr;
    // The update starts the puffs.
    if (mpBreath != nullptr) mpBreath->SendMsg(kRenderStopMsg, 0);
  }
  mbBreath = id;
}
