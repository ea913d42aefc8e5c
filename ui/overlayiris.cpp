/*
 * Runs a full-screen wipe that closes over a frozen picture of the game and opens again. Update
 * moves the progress and settles the state, while RenderCB draws whatever state and progress it
 * finds. The two also share gFreezeFrameBuffer: the first closing draw copies the screen into it,
 * later closing draws show that copy under the wipe, and Update marks it closed at completion.
 * Create has to run before the first close, since it makes the texture the copy goes into.
 */
#include "ui/overlayiris.h"

#include <cmath>

#include "core/snipheap.h"
#include "host/gx/gxenum.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"
#include "render/rendermgr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"

FreezeFrameBuffer gFreezeFrameBuffer;

namespace {

constexpr u32 kRGBA8 = 6;  // the graphics layer's 32-bit texel format

// Each call must be matched by RestoreMatrices, as both matrix stacks are pushed. In between,
// vertices are given in normalised device coordinates.
void IdentityMatrices() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void RestoreMatrices() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void V(float s, float t, float x, float y, float z) {
  glTexCoord2f(s, t);
  glVertex3f(x, y, z);
}

}  // namespace

// The member is cleared first, so a callback is queued at most once. It stays locked until
// DelayedCall has taken it, and only then is the lock let go.
void OverlayIris::ReleaseCallback() {
  VM::VMObject* fn = callback;
  callback = nullptr;
  if (fn == nullptr || !VM::IsCreated() || VM::CheckObject(fn) == nullptr) return;
  DScriptMgr::DelayedCall(fn, 0, 0);
  VM::UnlockObject(fn);
}

// e = 1 - progress while closing, else progress; progress += rate dt +
// rate e^2 (the second term is per update, not per second). A duration of 0
// completes at once.
void OverlayIris::Update(float dt) {
  if (state == IDLE) return;
  if (state == OPENING || state == CLOSING) {
    // Written as a negation so that a NaN duration also completes at once. The finite test catches
    // a duration so small that its inverse overflows.
    if (!(duration > 0.0f) || !std::isfinite(rate)) {
      progress = 1;
    } else {
      const float e = state == CLOSING ? 1.0f - progress : progress;
      // With rate 0.05, dt 0.1 and progress 0.2, closing has e = 0.8 and steps by 0.005 + 0.032 =
      // 0.037, opening has e = 0.2 and steps by 0.007. At e = 0 only the first term keeps the wipe
      // moving.
      progress += rate * dt + rate * e * e;
    }
    if (progress >= 1.0f) {
      progress = 1;
      if (state == OPENING) {
        ReleaseCallback();
        state = IDLE;  // opened, and idle at once
      } else {
        ReleaseCallback();
        state = CLOSED;
        if (gFreezeFrameBuffer.state == FreezeFrameBuffer::CAPTURED) gFreezeFrameBuffer.state = FreezeFrameBuffer::CLOSED;
        glClear(0);
      }
    }
  }
  if (state == OPENING && gFreezeFrameBuffer.state != FreezeFrameBuffer::NONE) gFreezeFrameBuffer.Drop();
}

// In normalised device coordinates: the inner square (a, a)-(b, b), a = 4t -
// 4, shows the whole texture; four bands out to (-4, -4)-(4, 4) repeat its
// edge texels.
void OverlayIris::Render(float t) {
  // The screen spans -1 to 1, so at t = 0.5 the square (-2 to 2) still overfills it, at t = 0.75
  // it fits exactly, and at t = 1 it is a point.
  const float a = 4.0f * t - 4.0f;
  const float b = 4.0f - 4.0f * t;
  glBegin(GX_TRIANGLESTRIP);
  V(0, 1, a, a, 0);
  V(1, 1, b, a, 0);
  V(0, 0, a, b, 0);
  V(1, 0, b, b, 0);
  glEnd();
  // Bottom band (t = 1), right band (s = 1), top band (t = 0), left band (s = 0).
  glBegin(GX_QUADS);
  V(0, 1, -4, -4, 1), V(1, 1, 4, -4, 1), V(1, 1, b, a, 0), V(0, 1, a, a, 0);
  V(1, 1, b, a, 0), V(1, 1, 4, -4, 1), V(1, 0, 4, 4, 1), V(1, 0, b, b, 0);
  V(0, 0, a, b, 0), V(1, 0, b, b, 0), V(1, 0, 4, 4, 1), V(0, 0, -4, 4, 1);
  V(0, 1, -4, -4, 1), V(0, 1, a, a, 0), V(0, 0, a, b, 0), V(0, 0, -4, 4, 1);
  glEnd();
}

// A frame left in the CLOSED state by an earlier close counts as held too, so it is not captured
// again.
bool OverlayIris::FreezesFrame() const {
  return state == CLOSING && gFreezeFrameBuffer.state == FreezeFrameBuffer::NONE;
}

void OverlayIris::RenderCB() {
  if (state == IDLE) return;
  glColor4f(1, 1, 1, 1);
  if (state == CLOSING) {
    if (FreezesFrame()) {
      gFreezeFrameBuffer.state = FreezeFrameBuffer::CAPTURED;
      RenderMgr_SkipFirstBins(15);
      // The copy goes into the bound texture, and is taken before the wipe is drawn so that the
      // wipe is not in the picture.
      glBindTexture(GL_TEXTURE_2D, gFreezeFrameBuffer.texture);
      glCopyTexImage2D(GL_TEXTURE_2D, 0, kRGBA8, 0, 0, wiigl_FbWidth(), wiigl_EfbHeight(), 0);
    }
    gFreezeFrameBuffer.Render();
  }
  IdentityMatrices();
  glEnable(GL_BLEND);
  glBlendFunc(4, 5);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  if (state == CLOSING || state == CLOSED) {
    Render(progress);
  } else if (state == OPENING) {
    // Opening plays the same shapes backwards: progress 0.25 draws t = 0.75.
    Render(1.0f - progress);
  }
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  RestoreMatrices();
}

void FreezeFrameBuffer::Create() {
  // Without a started graphics layer (tools, tests of the logic alone) there
  // is nothing to freeze into.
  if (texture != 0 || __gl.heap1 == nullptr) return;
  const u32 w = wiigl_FbWidth() != 0 ? wiigl_FbWidth() : 640;
  const u32 h = wiigl_EfbHeight() != 0 ? wiigl_EfbHeight() : 480;
  // Four bytes a texel: 640 by 480 takes 1,228,800 bytes.
  pixels = static_cast<u8*>(_Mem_AllocAlign(w * h * 4, ALIGN_32));
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  if (pixels != nullptr) glTexImage2D(GL_TEXTURE_2D, 0, kRGBA8, w, h, 0, kRGBA8, 1, pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GX_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GX_CLAMP);
  glRegisterFrameCopyFuncEXT(nullptr);
  state = NONE;
  RenderMgr_SkipFirstBins(0);
}

void FreezeFrameBuffer::Destroy() {
  // A zero texture means nothing was created, so a second call does nothing.
  if (texture == 0) return;
  if (state != NONE) Drop();
  glDeleteTextures(1, &texture);
  texture = 0;
  Mem_Free(pixels);
  pixels = nullptr;
}

void FreezeFrameBuffer::Drop() {
  glRegisterFrameCopyFuncEXT(nullptr);
  state = NONE;
  RenderMgr_SkipFirstBins(0);
}

void FreezeFrameBuffer::Render() {
  IdentityMatrices();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Depth writes are off so that the picture leaves the depth buffer as it was.
  glDepthMask(0);
  glBegin(GX_TRIANGLESTRIP);
  V(0, 1, -1, -1, 0);
  V(1, 1, 1, -1, 0);
  V(0, 0, -1, 1, 0);
  V(1, 0, 1, 1, 0);
  glEnd();
  glDepthMask(1);
  glDisable(GL_TEXTURE_2D);
  RestoreMatrices();
}
