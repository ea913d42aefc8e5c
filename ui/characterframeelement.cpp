#include "ui/characterframeelement.h"

#include <algorithm>
#include <cmath>

#include "character/character.h"
#include "character/characterdesc.h"
#include "character/cs_skelanim.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimmgr.h"
#include "core/descmgr.h"
#include "entity/componentcontainer.h"
#include "host/gx/gxenum.h"
#include "host/os.h"
#include "render/core/nimbra.h"
#include "render/gl/gl.h"
#include "core/input.h"
#include "render/lightstate.h"
#include "ui/overlayscreen.h"

namespace {

using overlayscreen::kScreenH;
using overlayscreen::kScreenW;

constexpr float kPi = 3.14159265f;
// The weapon slot of the right hand: what the person holds (shown and hidden
// with the person).
constexpr int kHeldWeapon = 1;
constexpr float kPreviewDepthSlice = 1.0f / 64.0f;

// A quad from (x, y) of size (a, b) in white at the alpha, its corners'
// texture coordinates in strip order.
void FrameQuad(float x, float y, float a, float b, float alpha, const float (&uv)[4][2]) {
  const float pos[4][2] = {{x, y}, {x + a, y}, {x, y + b}, {x + a, y + b}};
  glColor4f(1, 1, 1, alpha);
  glBegin(GX_TRIANGLESTRIP);
  for (int i = 0; i < 4; ++i) {
    glTexCoord2f(uv[i][0], uv[i][1]);
    glVertex3f(pos[i][0], pos[i][1], 0.0f);
  }
  glEnd();
}

constexpr float kPlainUV[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
constexpr float kMirroredUV[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};

void BindClamped(u32 texture) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GX_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GX_CLAMP);
}

}  // namespace

// ---- CharacterPreview ----

CharacterPreview::CharacterPreview(Character* character, const Mtx_t* matrix)
    : mpCharacter(character), mpMatrix(matrix) {}

CharacterPreview::~CharacterPreview() { delete mpCharacter; }

void CharacterPreview::AnimCB(Character*, void* preview, SkelAnim* anim) {
  static_cast<CharacterPreview*>(preview)->mfTimeLeft = SkelAnim_Duration(anim) / 4800.0f;
}

void CharacterPreview::Play(int anim) { mpCharacter->PlayAnim(anim, 0, 0.0f, AnimCB, this, nullptr, nullptr); }

void CharacterPreview::PlayAnim(int anim, int count) {
  mnRequested = anim;
  mnRepeats = count;
  mbLoop = count == 0 ? 1 : 0;
}

void CharacterPreview::Update(float dt) {
  if (mnRequested == 0) {
    mpCharacter->PlayAnim(1, 0, 0.0f, nullptr, nullptr, nullptr, nullptr);
  } else if (mfTimeLeft > 0.0f) {
    mfTimeLeft -= dt;
  } else if (mbLoop != 0) {
    Play(mnRequested);
  } else if (mnRepeats > 0) {
    --mnRepeats;
    Play(mnRequested);
  } else {
    mnRequested = 0;
  }
  mpCharacter->Loaded();
  mpCharacter->Update(mpMatrix, dt, 0.0f, 0);
}

void CharacterPreview::Render() { mpCharacter->Render(mpMatrix); }

// ---- PersonPreview ----

PersonPreview::PersonPreview(PersonSim* person, const Mtx_t* matrix) : mpPerson(person), mpMatrix(matrix) {}

// The person may be gone before the frame (the game's managers end before
// the overlay): a person the manager no longer holds is left alone.
bool PersonPreview::Usable() const { return PersonSimMgr::IsLive(mpPerson) && mpPerson->mpCharacter != nullptr; }

// The world updates the person; the frame's matrix is the element's to turn.
void PersonPreview::Update(float) {}

void PersonPreview::Render() {
  if (!Usable()) return;
  // The person, what it holds and what it wears are drawn at their places in
  // the world; carried from the person's own place onto the frame's matrix,
  // they all stand in the frame as they stand round the person.
  Mtx_t fromWorld;
  Mtx_Inverse(&fromWorld, &mpPerson->mMtx);
  const Mtx_t onFrame = personmath::Mul(fromWorld, *mpMatrix);
  glPushMultMatrixf(&onFrame.m[0][0]);
  PersonSim::RenderCBForCustomizationUI(mpPerson);
  if (ComponentContainer* held = mpPerson->mapWeapon[kHeldWeapon]) held->Render(0);
  const int worn = std::min<int>(mpPerson->mnAttached, PersonSim::kMaxAttached);
  for (int i = 0; i < worn; ++i) {
    if (ComponentContainer* accessory = mpPerson->maAttached[i].container) accessory->Render(0);
  }
  glPopMatrix();
}

void PersonPreview::PlayAnim(int anim, int count) {
  if (Usable()) mpPerson->PlayUserAnim(anim, 0, 0, count, 0, 5.0f, 0);
}

// ---- CharacterFrameElement ----

void CharacterFrameElement::SetPerspFOV(Mtx_t* m, float h, float aspect, float n, float f) {
  *m = Mtx_t{};
  const float c = std::cos(h) / std::sin(h);
  m->m[0][0] = c / aspect;
  m->m[1][1] = c;
  m->m[2][2] = -n / (f - n);
  m->m[2][3] = -(f * n) / (f - n);
  m->m[3][2] = -1.0f;
}

void CharacterFrameElement::Init(int frameId1, int frameId2, int backgroundId, float bgOffsetX, float bgOffsetY,
                                 float bgWidth, float bgHeight) {
  mnFrame1 = static_cast<u32>(frameId1);
  mnFrame2 = static_cast<u32>(frameId2);
  mnBackground = static_cast<u32>(backgroundId);
  mfBgOffsetX = bgOffsetX;
  mfBgOffsetY = bgOffsetY;
  mfBgWidth = bgWidth;
  mfBgHeight = bgHeight;
  mfViewOffsetX = 1.15f * bgOffsetX;
  mfViewOffsetY = 1.15f * bgOffsetY;
  mfViewWidth = bgWidth - 0.3f * bgOffsetX;
  mfViewHeight = bgHeight - 0.3f * bgOffsetY;
  Mtx_EulerY(&mCharacterMtx, 0.0f);
  SetPerspFOV(&mProjection, kPi / 4.0f, mfAspect, 1.0f, 1000.0f);
}

CharacterFrameElement::CharacterFrameElement(int frameId1, int frameId2, float x, float y, float width, float height,
                                             int backgroundId, float bgOffsetX, float bgOffsetY, float bgWidth,
                                             float bgHeight, int characterId, int layer, int skin)
    : OverlayElement(nullptr, x, y, 0.5f * height, 0.5f * width, layer, 0.0f, 0) {
  Init(frameId1, frameId2, backgroundId, bgOffsetX, bgOffsetY, bgWidth, bgHeight);
  const auto* desc = static_cast<const CharacterDesc*>(DescMgr::FindID(characterId, static_cast<int>(kCharacterDescTypeId)));
  if (desc == nullptr) {
    OSReport("CharacterFrameElement: no character descriptor %08x; the frame is empty\n", static_cast<u32>(characterId));
    return;
  }
  mpPreview = new CharacterPreview(
      new Character(desc, static_cast<int>(desc->defaultAnimTable.get()), nullptr, nullptr, skin), &mCharacterMtx);
}

CharacterFrameElement::CharacterFrameElement(int frameId1, int frameId2, float x, float y, float width, float height,
                                             int backgroundId, float bgOffsetX, float bgOffsetY, float bgWidth,
                                             float bgHeight, PersonSim* person, int layer)
    : OverlayElement(nullptr, x, y, 0.5f * height, 0.5f * width, layer, 0.0f, 0) {
  Init(frameId1, frameId2, backgroundId, bgOffsetX, bgOffsetY, bgWidth, bgHeight);
  if (person != nullptr) mpPreview = new PersonPreview(person, &mCharacterMtx);
}

CharacterFrameElement::~CharacterFrameElement() { delete mpPreview; }

void CharacterFrameElement::SetZoom(const V_t& target, float factor, float time) {
  mvStart = V_t{mCharacterMtx.m[3][0], mCharacterMtx.m[3][1], mCharacterMtx.m[3][2]};
  mvTarget = target;
  mfStartZoom = mfZoom;
  mfZoom = factor;
  mfZoomTime = time;
  mfZoomTimer = 0.0f;
  mbZoomStarted = 1;
}

void CharacterFrameElement::Unzoom() {
  mvStart = V_t{mCharacterMtx.m[3][0], mCharacterMtx.m[3][1], mCharacterMtx.m[3][2]};
  mvTarget = mvHome;
  mfStartZoom = mfZoom;
  mfZoom = 1.0f;
  mfZoomTimer = 0.0f;
  mbZoomStarted = 1;
}

void CharacterFrameElement::SetCharacterPos(const V_t& pos) {
  mvTarget = mvHome = pos;
  if (mfZoomTimer < mfZoomTime && mbZoomStarted != 0) return;
  // The frame's first zoom (from its made-up start, in one frame) is over
  // before it was drawn: the matrices are those of the character standing
  // at pos, as the updates that follow keep them.
  mvStart = pos;
  mfZoomTimer = mfZoomTime;
  SetPerspFOV(&mProjection, kPi / 4.0f / mfZoom, mfAspect, 0.1f, 1000.0f);
  Mtx_EulerY(&mCharacterMtx, mfRotation);
  mCharacterMtx.m[3][0] = pos.x;
  mCharacterMtx.m[3][1] = pos.y;
  mCharacterMtx.m[3][2] = pos.z;
  // Posed there now (no time passes), not at its first update: the frame's
  // first picture shows it.
  if (mpPreview != nullptr) mpPreview->Update(0.0f);
}

void CharacterFrameElement::Update(Input* input, float dt, int paused) {
  OverlayElement::Update(input, dt, paused);
  if (paused != 0 && mFreezeWhenPaused != 0) dt = 0.0f;
  if (mbUserRotation != 0) {
    const float stick = input != nullptr ? input->axes[0].cur : 0.0f;
    mfBaseRotation += stick * mfRotationRate * dt;
    mfRotation = mfBaseRotation;
  } else {
    mfRotation += mfRotationRate * dt;
  }
  V_t position = mvTarget;
  if (mfZoomTimer < mfZoomTime) {
    const float t = mfZoomTimer / mfZoomTime;
    const float s = std::sin(0.5f * kPi * t);
    const float zoom = mfZoom * t + mfStartZoom * (1.0f - t);
    position = V_t{mvStart.x + s * (mvTarget.x - mvStart.x), mvStart.y + s * (mvTarget.y - mvStart.y),
                   mvStart.z + s * (mvTarget.z - mvStart.z)};
    SetPerspFOV(&mProjection, kPi / 4.0f / zoom, mfAspect, 0.1f, 1000.0f);
    mfZoomTimer += dt;
  } else {
    SetPerspFOV(&mProjection, kPi / 4.0f / mfZoom, mfAspect, 0.1f, 1000.0f);
    mbZoomStarted = 0;
  }
  Mtx_EulerY(&mCharacterMtx, mfRotation);
  mCharacterMtx.m[3][0] = position.x;
  mCharacterMtx.m[3][1] = position.y;
  mCharacterMtx.m[3][2] = position.z;
  if (mpPreview != nullptr) mpPreview->Update(dt);
}

void CharacterFrameElement::RenderElement() {
  const float a = mAlpha;
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(4, 5);
  glBindTexture(GL_TEXTURE_2D, mnBackground);
  FrameQuad(kScreenW * (mX + mfBgOffsetX), kScreenH * (mY + mfBgOffsetY), kScreenW * mfBgWidth, kScreenH * mfBgHeight, a, kPlainUV);
  if (mpPreview != nullptr) {
    GL_PopOrtho();
    s32 viewport[4];
    glViewport4i_Get(viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(&mProjection.m[0][0]);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(static_cast<s32>(kScreenW * (mX + mfViewOffsetX)), static_cast<s32>(kScreenH * (mY + mfViewOffsetY)),
               static_cast<u32>(mfViewWidth * kScreenW), static_cast<u32>(mfViewHeight * kScreenH));
    LightState::RenderFixedLighting(1, mafLightPos, mafLightColour);
    // The world's depths are still in the buffer: the character is drawn
    // into a slice nearer than any of them, so the world behind the
    // interface never hides it, while it still hides itself.
    glDepthRange(0.0f, kPreviewDepthSlice);
    mpPreview->Render();
    glDepthRange(0.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(viewport[0], viewport[1], static_cast<u32>(viewport[2]), static_cast<u32>(viewport[3]));
    GL_PushOrtho();
  }
  glEnable(GL_TEXTURE_2D);
  const bool blendWasOff = _glBlend_IsEnabled() == 0;
  glEnable(GL_BLEND);
  glBlendFunc(4, 5);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(7);
  const float w = mWidth, h = mHeight;
  BindClamped(mnFrame2);
  FrameQuad(kScreenW * mX, kScreenH * mY, kScreenW * w, kScreenH * h, a, kPlainUV);
  BindClamped(mnFrame1);
  FrameQuad(kScreenW * mX, kScreenH * (mY + h), kScreenW * w, kScreenH * h, a, kPlainUV);
  BindClamped(mnFrame2);
  FrameQuad(kScreenW * (mX + w), kScreenH * mY, kScreenW * w, kScreenH * h, a, kMirroredUV);
  BindClamped(mnFrame1);
  FrameQuad(kScreenW * (mX + w), kScreenH * (mY + h), kScreenW * w, kScreenH * h, a, kMirroredUV);
  if (blendWasOff) glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  // Screen space draws without a depth test: the elements after this one
  // must not be tested against the frame.
  glDisable(GL_DEPTH_TEST);
}
