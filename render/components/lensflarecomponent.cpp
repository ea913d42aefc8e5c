/*
 * Draws a lens flare as pairs of additive squares on the overlay when the owner lies within the
 * camera's view angle. Update compares the direction to the owner with the view direction and
 * stores the result in mInView; Render queues RenderCB if that and isActive are set. RenderCB
 * projects the owner's position itself and derives the place and size of each square from it. The
 * start and stop messages write isActive inside the parameter block, so that word is also the
 * running state.
 */
#include "render/components/lensflarecomponent.h"

#include <cmath>

#include "core/vecops.h"
#include "entity/componentcontainer.h"
#include "render/core/nimbra.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

using namespace vecops;

static_assert(LensFlareComponent::kType == 0x9C2C65F4u);

namespace {

constexpr f32 kDegToRad = 3.14159265f / 180.0f;

// Centre and half edge are in the 640 by 480 units of the overlay, so the full edge is 2 * h.
void Square(f32 cx, f32 cy, f32 h) {
  glBegin(GX_TRIANGLESTRIP);
  glTexCoord2f(0, 0);
  glVertex3f(cx - h, cy - h, 0);
  glTexCoord2f(1, 0);
  glVertex3f(cx + h, cy - h, 0);
  glTexCoord2f(0, 1);
  glVertex3f(cx - h, cy + h, 0);
  glTexCoord2f(1, 1);
  glVertex3f(cx + h, cy + h, 0);
  glEnd();
}

}  // namespace

const ComponentStructDescEntry aLensFlareDesc[12] = {
    ComponentField("isActive", FieldWord, offsetof(LensFlareParams, isActive)),
    ComponentKeyField(0xC2329090, FieldWord, offsetof(LensFlareParams, element) + 0),
    ComponentKeyField(0x2B5135A5, FieldWord, offsetof(LensFlareParams, element) + 4),
    ComponentKeyField(0xC55F5489, FieldWord, offsetof(LensFlareParams, element) + 8),
    ComponentKeyField(0x22E7798E, FieldWord, offsetof(LensFlareParams, element) + 12),
    ComponentKeyField(0x6E74D0EC, FieldFloat, offsetof(LensFlareParams, flareScale)),
    ComponentKeyField(0x4A52A93C, FieldWord, offsetof(LensFlareParams, texture) + 0),
    ComponentKeyField(0x3D5599AA, FieldWord, offsetof(LensFlareParams, texture) + 4),
    ComponentKeyField(0xA45CC810, FieldWord, offsetof(LensFlareParams, texture) + 8),
    ComponentKeyField(0xD35BF886, FieldWord, offsetof(LensFlareParams, texture) + 12),
    ComponentKeyField(0x8541406C, FieldWord, offsetof(LensFlareParams, onMsg)),
    ComponentKeyField(0xF7BE9018, FieldWord, offsetof(LensFlareParams, offMsg)),
};

LensFlareComponent::LensFlareComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void LensFlareComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

// The count follows the last element that exists; an element between that
// is missing is still drawn (with its own texture).
void LensFlareComponent::Init() {
  mElementCount = 0;
  // With only elements 0 and 2 set the count is 3, so index 1 is drawn as well.
  for (u32 i = 0; i < 3; ++i)
    if (mParams.element[i] != 0u) mElementCount = i + 1;
  if (mParams.element[3] != 0u) mElementCount = 4;
}

void LensFlareComponent::Update(float dt) {
  Component::Update(dt);
  // mInView keeps its last value while the flare is inactive; Render tests isActive too, so the
  // old value draws nothing.
  if (mParams.isActive == 0u) return;
  const V_t light = Unit(Sub(GetOwner()->GetWorldPosition(), Nimbra_CamEye));
  const V_t view = Unit(Sub(Nimbra_CamLook, Nimbra_CamEye));
  const f32 d = Dot(view, light);
  // d is the cosine of the angle off the view axis, so greater means nearer the centre. Passing
  // either test is enough, which makes the wider field decide: with fields of 60 and 40 degrees
  // the limit is cos 30, about 0.866, and d = 0.9 is in view.
  mInView = d > std::cos(0.5f * Nimbra_CamFovX * kDegToRad) || d > std::cos(0.5f * Nimbra_CamFovY * kDegToRad) ? 1 : 0;
}

int LensFlareComponent::Render(int) {
  if (mParams.isActive == 0u || mInView == 0) return 0;
  RenderObj_AddCB(RENDERBIN_OVERLAY, 0, RenderCB, this, nullptr);
  return 1;
}

void LensFlareComponent::RenderCB(void* arg) {
  const auto* c = static_cast<LensFlareComponent*>(arg);
  const V_t at = c->GetOwner()->GetWorldPosition();
  V_t eye;
  Mtx_MulV(&Nimbra_WorldToCamMtx, &at, &eye);
  const f32 in[4] = {eye.x, eye.y, eye.z, 1.0f};
  f32 clip[4];
  Mtx_MulV4(&Nimbra_PerspMtx, in, clip);
  // Leaves before the divide and before GL_PushOrtho, so the push and pop stay paired.
  if (clip[3] == 0.0f) return;  // on the eye's plane: nowhere on the screen
  // The sign is flipped and the offset shrunk: a projected x of 0.8 gives s = -0.02.
  const f32 s = -clip[0] / clip[3] * 0.025f;
  const f32 t = -clip[1] / clip[3] * 0.025f;

  const u8 lighting = glIsEnabled(GL_LIGHTING);
  const u8 blend = glIsEnabled(GL_BLEND);
  f32 colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  GL_PushOrtho();
  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  // Each square only adds to the picture: black texels leave it unchanged, and the drawing order
  // does not matter.
  glBlendFunc(GX_BL_ONE, GX_BL_ONE);
  glColor4f(1, 1, 1, 1);
  const f32 scale = c->mParams.flareScale;
  for (u32 i = 0; i < c->mElementCount; ++i) {
    glBindTexture(GL_TEXTURE_2D, c->mParams.texture[i]);
    // Later elements lie farther from the centre and are larger. With s = -0.02, element 0 has cx
    // = 320 - 12.8 = 307.2 and element 3 has 268.8; with a scale of 0.1 their half edges are 144
    // and 288.
    const f32 k = static_cast<f32>(i + 1);
    const f32 cx = 320.0f + 640.0f * s * k, cy = 240.0f + 480.0f * t * k;
    const f32 h = 480.0f * scale * static_cast<f32>(i + 3);
    Square(cx, cy, h);
    // The same square mirrored through the screen centre: 307.2 becomes 332.8.
    Square(640.0f - cx, 480.0f - cy, h);
  }
  if (blend == 0) glDisable(GL_BLEND);
  if (lighting != 0) glEnable(GL_LIGHTING);
  if (lighting == 0) glDisable(GL_TEXTURE_2D);
  glColor4fv(colour);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  GL_PopOrtho();
}

// Takes effect at the next Render; a flare already queued is still drawn, as RenderCB does not
// test isActive.
void LensFlareComponent::Message(u32 msg) {
  if (msg == kStopMsg) {
    mParams.isActive = 0u;
  } else if (msg == kStartMsg) {
    mParams.isActive = 1u;
  }
}

template class ComponentFactoryOf<LensFlareComponent>;
