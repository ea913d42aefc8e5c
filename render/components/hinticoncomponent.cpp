/*
 * Shows a camera-facing icon at its owner as an alpha-blended quad. Messages set mVisible and
 * start or reset mFade; Update runs the fade, clears mVisible when a fade-out ends and sets
 * mIconMtx from the camera and the bob. Render queues RenderCallBack or calls it directly, and the
 * callback reads matrix, pulse and alpha from the component, so Update has to run first for them
 * to be current.
 */
#include "render/components/hinticoncomponent.h"

#include <cmath>
#include <cstring>

#include "entity/componentcontainer.h"
#include "render/components/billboardcomponent.h"
#include "render/core/nimbra.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

static_assert(HintIconComponent::kType == 0x027EB3B3u);

const ComponentStructDescEntry aHintIconComponentStructDesc[14] = {
    ComponentKeyField(0x61DD1C13, FieldWord, offsetof(HintIconParams, upright)),
    ComponentField("yoffset", FieldFloat, offsetof(HintIconParams, yOffset)),
    ComponentKeyField(0x19FCBD54, FieldFloat, offsetof(HintIconParams, iconSize)),
    ComponentField("fadetime", FieldFloat, offsetof(HintIconParams, fadeTime)),
    ComponentField("texture", FieldWord, offsetof(HintIconParams, texture)),
    ComponentKeyField(0x750F694A, FieldWord, offsetof(HintIconParams, createMsg)),
    ComponentKeyField(0xA3911CA7, FieldWord, offsetof(HintIconParams, destroyMsg)),
    ComponentKeyField(0xE5057A82, FieldWord, offsetof(HintIconParams, fadeOutMsg)),
    ComponentKeyField(0xDB26239F, FieldWord, offsetof(HintIconParams, fadeInMsg)),
    ComponentKeyField(0xF861EF15, FieldWord, offsetof(HintIconParams, createdAtStart)),
    ComponentKeyField(0x2BD7CDB1, FieldFloat, offsetof(HintIconParams, bobAmplitude)),
    ComponentKeyField(0x2BAFE8C1, FieldFloat, offsetof(HintIconParams, bobSpeed)),
    ComponentKeyField(0x9D8DB70A, FieldFloat, offsetof(HintIconParams, pulseAmplitude)),
    ComponentKeyField(0x7F51F6B3, FieldFloat, offsetof(HintIconParams, pulseSpeed)),
};

HintIconComponent::HintIconComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
  Mtx_EulerY(&mIconMtx, 0.0f);
}

void HintIconComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void HintIconComponent::Init() {
  mTime = mPulse = mBob = 0.0f;
  mFade.Reset();
  // This can only switch the icon on; a parameter of 0 leaves mVisible as it was.
  if (mParams.createdAtStart != 0) mVisible = true;
}

void HintIconComponent::Update(float dt) {
  Component::Update(dt);
  // The fade runs only while the icon is visible. Its Update returns false at the one step where a
  // fade-out's timer drops below zero.
  if (mVisible && !mFade.Update(dt)) mVisible = false;
  // Time also runs while the icon is hidden, so a create message picks up the bob and pulse in
  // mid-swing.
  mTime += dt;
  if (mVisible) {
    const f32 bobA = mParams.bobAmplitude, bobW = mParams.bobSpeed;
    const f32 pulseA = mParams.pulseAmplitude, pulseW = mParams.pulseSpeed;
    // With amplitude 0.2 and speed 2 the icon moves between -0.2 and 0.2 and repeats about every
    // 3.14 seconds.
    mBob = bobA != 0.0f && bobW != 0.0f ? bobA * std::sin(bobW * mTime) : 0.0f;
    mPulse = pulseA != 0.0f && pulseW != 0.0f ? pulseA * std::sin(pulseW * mTime) : 0.0f;
  }
  const V_t at = GetOwner()->GetWorldPosition();
  if (mParams.upright != 0) {
    const Mtx_t& world = GetOwner()->mWorld;
    // Row 1 of the world matrix is the owner's Y axis, so the axis of an upright icon tilts when
    // the owner does.
    const V_t up{world.m[1][0], world.m[1][1], world.m[1][2]};
    Billboard_Facing(&mIconMtx, at, Nimbra_CamEye, Nimbra_CamToWorldMtx, &up);
  } else {
    Billboard_Facing(&mIconMtx, at, Nimbra_CamEye, Nimbra_CamToWorldMtx, nullptr);
  }
  // Applied after the facing is set, so height and bob run along the icon's own Y axis.
  Mtx_Translate(&mIconMtx, 0.0f, mParams.yOffset + mBob, 0.0f);
}

int HintIconComponent::Render(int mode) {
  if (!mVisible) return 0;
  if (mode != 0) {
    const V_t at = GetOwner()->GetWorldPosition();
    // The component itself is the callback's argument, so it must still exist when the bin is
    // drawn.
    RenderObj_AddCB(RENDERBIN_TRANSLUCENT, 0, RenderCallBack, this, &at);
  } else {
    RenderCallBack(this);
  }
  return 0;
}

void HintIconComponent::RenderCallBack(void* arg) {
  const auto* c = static_cast<HintIconComponent*>(arg);
  glPushMultMatrixf(&c->mIconMtx.m[0][0]);
  // With depth writes off, the transparent parts of the quad do not hide things drawn behind it
  // later.
  glDepthMask(0);
  const u8 blend = glIsEnabled(GL_BLEND);
  const u8 texturing = glIsEnabled(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, c->mParams.texture);
  const f32 alpha = c->GetFadeAlphaValue();
  // Half the edge: an icon size of 2 with a pulse of 0.5 reaches 1.25 each way from the centre.
  const f32 h = 0.5f * (c->mParams.iconSize + c->mPulse);
  glColor4f(1.0f, 1.0f, 1.0f, alpha);
  glBegin(GX_TRIANGLESTRIP);
  glTexCoord2f(0, 1);
  glVertex3f(-h, -h, 0);
  glTexCoord2f(1, 1);
  glVertex3f(h, -h, 0);
  glTexCoord2f(0, 0);
  glVertex3f(-h, h, 0);
  glTexCoord2f(1, 0);
  glVertex3f(h, h, 0);
  glEnd();
  if (texturing == 0) glDisable(GL_TEXTURE_2D);
  if (blend == 0) glDisable(GL_BLEND);
  glDepthMask(1);
  glPopMatrix();
}

void HintIconComponent::OnCreateMessage() {
  mVisible = true;
  // Drops a running fade, so a half-faded icon is back at full alpha at once.
  mFade.Reset();
}

void HintIconComponent::OnDestroyMessage() {
  mVisible = false;
  mFade.Reset();
}

void HintIconComponent::OnFadeInMessage() {
  mVisible = true;
  // Takes over from a fade-out without a jump: with a fade time of 2 and 0.5 left, alpha is 0.25;
  // the new timer is 1.5, and 1 - 1.5 / 2 is 0.25 again.
  mFade.StartIn(mParams.fadeTime);
}

// mVisible stays set until Update sees the timer run out; a hidden icon is not shown by this.
void HintIconComponent::OnFadeOutMessage() { mFade.StartOut(mParams.fadeTime); }

void HintIconComponent::Message(u32 msg) {
  // Zero matches no parameter. If two parameters hold the same message, the first in the chain
  // below wins.
  if (msg == 0) return;
  if (msg == mParams.createMsg) {
    OnCreateMessage();
  } else if (msg == mParams.destroyMsg) {
    OnDestroyMessage();
  } else if (msg == mParams.fadeInMsg) {
    OnFadeInMessage();
  } else if (msg == mParams.fadeOutMsg) {
    OnFadeOutMessage();
  }
}

const void* HintIconComponent::PersistenceLoad(const void* p) {
  be_u32 word;
  std::memcpy(&word, p, sizeof word);
  mVisible = word != 0u;
  return static_cast<const u8*>(p) + sizeof word;
}

void* HintIconComponent::PersistenceSave(void* p) {
  // An icon fading out is saved as hidden, so a load does not bring it back; one fading in is
  // saved as visible.
  const be_u32 word(mVisible && !mFade.fadingOut ? 1u : 0u);
  std::memcpy(p, &word, sizeof word);
  return static_cast<u8*>(p) + sizeof word;
}

void HintIconComponent::PersistenceReset() {
  mVisible = mParams.createdAtStart != 0;
  if (mFade.fadingOut) mFade.timer = mParams.fadeTime;
}

template class ComponentFactoryOf<HintIconComponent>;
