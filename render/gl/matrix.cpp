// The OpenGL matrix calls over the stacks, and the flushes that hand the
// stack tops to GX when a draw begins.
#include <cstring>
#include <initializer_list>

#include "host/gx/gx.h"
#include "host/os.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"

namespace {

bool InModelView() { return __gl.matrixMode == GL_MODELVIEW; }

}  // namespace

// Allocates the stacks on the first call only. A later call keeps them and drops back to one
// identity level, so pointers to the stacks stay valid.
void _glMatrix_Init() {
  __gl.matrixMode = GL_MODELVIEW;
  if (__gl.projection == nullptr) __gl.projection = MatrixStack_New(32);
  if (__gl.modelView == nullptr) __gl.modelView = MatrixStack_New(32);
  if (__gl.normal == nullptr) __gl.normal = MatrixStack_New(32);
  if (__gl.projection == nullptr || __gl.modelView == nullptr || __gl.normal == nullptr)
    OSPanic(__FILE__, __LINE__, "no memory in WiiGL1 for the matrix stacks");
  for (MatrixStack* s : {__gl.projection, __gl.modelView, __gl.normal}) {
    s->top = 0;
    s->LoadIdentity44();
  }
  __gl.projectionType = GX_PERSPECTIVE;
  __gl.current = __gl.modelView;
}

void glMatrixMode(u32 mode) {
  MatrixStack* stack = nullptr;
  switch (mode) {
    case GL_MODELVIEW:
      stack = __gl.modelView;
      break;
    case GL_PROJECTION:
      stack = __gl.projection;
      break;
    case GL_TEXTURE:
      stack = __gl.stages[__gl.activeStage].matrices;
      break;
    default:
      return;
  }
  // Mode and current stack change together or not at all: an unknown mode, or a stage without a
  // matrix stack, leaves both as they were.
  if (stack == nullptr) return;
  __gl.matrixMode = mode;
  __gl.current = stack;
}

// Identity, scale and translate change the current stack alone. Unlike glMultMatrixf, they do not
// carry over to the normal stack in modelview mode.
void glLoadIdentity() { __gl.current->LoadIdentity44(); }
void glScalef(f32 x, f32 y, f32 z) { __gl.current->Scale(x, y, z); }
void glTranslatef(f32 x, f32 y, f32 z) { __gl.current->Translate(x, y, z); }

// A projection is taken in row-major order as given, while other matrices arrive column-major and
// are transposed.
void glLoadMatrixf(const f32* m) {
  if (__gl.matrixMode == GL_PROJECTION)
    __gl.current->LoadMatrix44(m);
  else
    __gl.current->LoadMatrix(m);
}

// Goes to the normal stack whatever the matrix mode. glLoadMatrixf leaves that stack alone, so
// this is how it gets a loaded matrix.
void glLoadInverseMatrixf(const f32* m) { __gl.normal->LoadMatrix(m); }

void glMultMatrixf(const f32* m) {
  __gl.current->Mult(m);
  if (InModelView()) __gl.normal->Mult(m);
}

// In modelview mode the normal stack moves in step, which keeps both at the same depth for
// glPopMatrix.
void glPushMatrix() {
  __gl.current->PushMatrix();
  if (InModelView()) __gl.normal->PushMatrix();
}

void glPopMatrix() {
  __gl.current->PopMatrix();
  if (InModelView()) __gl.normal->PopMatrix();
}

void glPushMultMatrixf(const f32* m) {
  __gl.current->PushMult(m);
  if (InModelView()) __gl.normal->PushMult(m);
}

// Replaces the projection's top instead of multiplying it, whatever the matrix mode.
void glOrtho(f32 left, f32 right, f32 bottom, f32 top, f32 nearZ, f32 farZ) {
  MatrixStack* p = __gl.projection;
  C_MTXOrtho(reinterpret_cast<Mtx44Ptr>(p->Top()), top, bottom, left, right, nearZ, farZ);
  p->dirty = 1;
  // Marked as classified because its m[3][3] is 1, and _glMatrix_UpdateProjection would otherwise
  // overwrite it with the canonical one.
  p->checked = 1;
  __gl.projectionType = GX_ORTHOGRAPHIC;
}

void _glMatrix_UpdateProjection() {
  MatrixStack* p = __gl.projection;
  f32* m = p->Top();
  if (!p->checked) {
    // A loaded matrix with m[3][3] = 1 is drawn as the canonical orthographic
    // projection; only glOrtho keeps an orthographic matrix of its own.
    if (m[15] == 1.0f) {
      C_MTXOrtho(reinterpret_cast<Mtx44Ptr>(m), 1.0f, -1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
      __gl.projectionType = GX_ORTHOGRAPHIC;
    } else {
      __gl.projectionType = GX_PERSPECTIVE;
    }
    p->checked = 1;
    p->dirty = 1;
  }
  if (p->dirty) {
    GXSetProjection(reinterpret_cast<const f32(*)[4]>(m), __gl.projectionType);
    p->dirty = 0;
  }
  // The fog planes follow a perspective projection's near and far planes.
  const f32 m22 = m[10], m23 = m[11];
  if (__gl.projectionType == GX_PERSPECTIVE && m22 != 0.0f) {
    // With near 1 and far 101, m22 = -0.01 and m23 = -1.01, so far = -1.01 / -0.01 = 101 and near
    // = -1.01 / -1.01 = 1.
    const f32 farZ = m23 / m22;
    if (farZ >= 0.0f) {
      __gl.fogFar = farZ;
      __gl.fogNear = m23 / (m22 - 1.0f);
      _glFog_Flush();
    }
  }
}

// Does nothing while the top is unchanged. After a send it marks the inverse-transpose stale, so
// it has to run before _glMatrix_UpdateModelViewInv.
void _glMatrix_UpdateModelViewMtx() {
  MatrixStack* mv = __gl.modelView;
  if (!mv->dirty) return;
  GXLoadPosMtxImm(reinterpret_cast<const f32(*)[4]>(mv->Top()), GX_PNMTX0);
  mv->dirty = 0;
  __gl.modelViewInvDirty = 1;
}

void _glMatrix_UpdateModelViewInv() {
  if (!__gl.modelViewInvDirty) return;
  // A singular modelview keeps the last inverse-transpose.
  PSMTXInvXpose(reinterpret_cast<const f32(*)[4]>(__gl.modelView->Top()), __gl.modelViewInvXpose);
  __gl.normalMtxDirty = 1;
  __gl.modelViewInvDirty = 0;
}

// Sends the top of the normal stack on each call while lighting is on, without testing
// normalMtxDirty.
void _glMatrix_UpdateNormalMtx() {
  if (!__gl.lightingEnabled) return;
  GXLoadNrmMtxImm(reinterpret_cast<const f32(*)[4]>(__gl.normal->Top()), GX_PNMTX0);
  __gl.normalMtxDirty = 0;
}

// Only stage 0's matrix is sent, and a stage without a stack is skipped.
void _glMatrix_UpdateTextureMatrix() {
  MatrixStack* t = __gl.stages[0].matrices;
  if (t == nullptr || !t->dirty) return;
  GXLoadTexMtxImm(reinterpret_cast<const f32(*)[4]>(t->Top()), GX_TEXMTX0, GX_MTX3x4);
  t->dirty = 0;
}
