/*
 * Keeps a flat textured quad on the ground below the owner. Messages and the persistence calls set
 * mOn, the switch that both Update and Render obey. Update casts the ray and stores size, alpha
 * and position together; RenderCB, run at once or later from the render queue, only reads them, so
 * a draw shows the result of the last ray that hit.
 */
#include "render/components/shadowcomponent.h"

#include <cstring>

#include "entity/componentcontainer.h"
#include "physics/havokphysics.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

static_assert(ShadowComponent::kType == 0x7576822Du);

namespace {

// Also the fade range, since the hit fraction is relative to it: ground 2 units down gives alpha
// 0.6 with 5 here, but would give 0.8 with 10.
constexpr f32 kRayLength = 5.0f;
constexpr unsigned kRayFilter = 5;
// Drawn this far above the ground it was found on, against depth fighting
// (not below it, where the ground would hide it).
constexpr f32 kLift = 0.05f;

}  // namespace

const ComponentStructDescEntry aShadowComponentStructDesc[5] = {
    ComponentField("isActive", FieldWord, offsetof(ShadowParams, isActive)),
    ComponentStructDescEntry{0x8541406C, FieldWord, offsetof(ShadowParams, onMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0xF7BE9018, FieldWord, offsetof(ShadowParams, offMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0x772E3CEA, FieldFloat, offsetof(ShadowParams, shadowSize), 0, nullptr, 0},
    ComponentStructDescEntry{0xA6FA4154, FieldWord, offsetof(ShadowParams, texture), 0, nullptr, 0},
};

ShadowComponent::ShadowComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void ShadowComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void ShadowComponent::Update(float dt) {
  Component::Update(dt);
  if (mOn == 0) return;
  const V_t from = GetOwner()->GetWorldPosition();
  const V_t to{from.x, from.y - kRayLength, from.z};
  f32 fraction = 1.0f;
  // Returning before the three writes keeps alpha, size and position from the same hit. Ground 2
  // units down gives fraction 0.4: alpha 0.6, 0.6 of shadowSize, and a height of from.y - 2 +
  // 0.05.
  if (HavokPhysics::DoRayCast(&from, &to, kRayFilter, &fraction, nullptr, nullptr) == 0) return;
  mAlpha = 1.0f - fraction;
  mSize = mParams.shadowSize * (1.0f - fraction);
  mShadowPos = V_t{from.x, from.y - kRayLength * fraction + kLift, from.z};
}

int ShadowComponent::Render(int mode) {
  if (mOn == 0) return 0;
  if (mode != 0) {
    RenderObj_AddCB(RENDERBIN_PERSONS, 0, RenderCB, this, &mShadowPos);
  } else {
    RenderCB(this);
  }
  return 2;
}

void ShadowComponent::RenderCB(void* arg) {
  const auto* c = static_cast<ShadowComponent*>(arg);
  const f32 h = 0.5f * c->mSize;
  const V_t& p = c->mShadowPos;
  glColor4f(1.0f, 1.0f, 1.0f, c->mAlpha);
  glEnable(GL_BLEND);
  // Depth writes stay off while blending, so see-through parts of the quad do not hide what is
  // drawn after it.
  glDepthMask(0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, c->mParams.texture);
  glBegin(GX_TRIANGLESTRIP);
  glTexCoord2f(0, 0);
  glVertex3f(p.x - h, p.y, p.z - h);
  glTexCoord2f(0, 1);
  glVertex3f(p.x - h, p.y, p.z + h);
  glTexCoord2f(1, 0);
  glVertex3f(p.x + h, p.y, p.z - h);
  glTexCoord2f(1, 1);
  glVertex3f(p.x + h, p.y, p.z + h);
  glEnd();
  glDepthMask(1);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
}

void ShadowComponent::Message(u32 msg) {
  // Zero is ignored, so an onMsg or offMsg left at zero never matches.
  if (msg == 0) return;
  if (msg == mParams.onMsg) {
    mOn = 1;
  } else if (msg == mParams.offMsg) {
    mOn = 0;
  }
}

const void* ShadowComponent::PersistenceLoad(const void* p) {
  be_u32 word;
  std::memcpy(&word, p, sizeof word);
  mOn = word != 0u ? 1 : 0;
  return static_cast<const u8*>(p) + sizeof word;
}

void* ShadowComponent::PersistenceSave(void* p) {
  const be_u32 word(mOn);
  std::memcpy(p, &word, sizeof word);
  return static_cast<u8*>(p) + sizeof word;
}

void ShadowComponent::PersistenceReset() { mOn = mParams.isActive != 0 ? 1 : 0; }

template class ComponentFactoryOf<ShadowComponent>;
