#include "ui/compcontainerelement.h"

#include <algorithm>
#include <cmath>

#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "render/components/billboardcomponent.h"
#include "render/core/nimbra.h"
#include "render/gl/gl.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "ui/elementclass.h"
#include "ui/scriptargs.h"

CompContainerElement::CompContainerElement(ComponentContainer* container, float x, float y, float width,
                                           float height, float scaleX, float scaleY, int layer, float alpha,
                                           int visible)
    : OverlayElement(nullptr, x, y, height, width, layer, alpha, visible) {
  Init(container, scaleX, scaleY);
}

CompContainerElement::CompContainerElement(u32 archetypeId, float x, float y, float width, float height, float scaleX,
                                           float scaleY, int layer, float alpha, int visible)
    : OverlayElement(nullptr, x, y, height, width, layer, alpha, visible) {
  Mtx_t identity = {};
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  Init(ComponentContainerMgr::CreateContainer(&identity, archetypeId, 1, 0, 0, nullptr), scaleX, scaleY);
  // The creation's lock is the element's: nothing else holds the container.
  mbOwnsContainer = mnContainerHandle != 0;
}

void CompContainerElement::Init(ComponentContainer* container, float scaleX, float scaleY) {
  SetPerspMatrix(&mProjection);
  mObjectScaleX = std::clamp(scaleX, 0.0f, 1.0f);
  mObjectScaleY = std::clamp(scaleY, 0.0f, 1.0f);
  mnContainerHandle = container != nullptr ? container->GetTalmyrHandle() : 0;
  // Shown by the element only: not in the world before its first draw
  // either (one made from an archetype would stand at the world's origin).
  if (container != nullptr) container->EnableRendering(0);
}

namespace {

constexpr float kObjectDepthSlice = 1.0f / 64.0f;

// The billboards of a container and of its direct children, at most five of
// each container, face the given camera (use 1) or the scene's (use 0).
constexpr int kMaxBillboards = 5;

void SetBillboardCamera(ComponentContainer* c, int use, const Mtx_t* camera) {
  auto point = [&](ComponentContainer* container) {
    Component* found[kMaxBillboards];
    const int n = container->GetAllComponentsByType(BillboardComponent::kType, found, kMaxBillboards);
    for (int i = 0; i < n; ++i) static_cast<BillboardComponent*>(found[i])->SetUserCamera(use, camera);
  };
  point(c);
  for (ComponentContainer* child = c->mpFirstChild; child != nullptr; child = child->mpNextSibling) point(child);
}

}  // namespace

// A container of the world goes back to it; one the element made has no
// place there, and goes with the element's lock (while the engine
// dispatches, say from the container's own script, the container manager
// deletes it at its next update rather than under the running script).
CompContainerElement::~CompContainerElement() {
  if (ComponentContainer* c = GetContainer()) {
    SetBillboardCamera(c, 0, nullptr);
    if (mbOwnsContainer) {
      c->Release();
    } else {
      c->EnableRendering(1);
    }
  }
  mnContainerHandle = 0;
}

ComponentContainer* CompContainerElement::GetContainer() const {
  if (mnContainerHandle == 0) return nullptr;
  return dynamic_cast<ComponentContainer*>(TalmyrObject::FromTalmyrHandle(mnContainerHandle));
}

bool CompContainerElement::IsTalmyrType(int typeId) {
  return typeId == kTalmyrTypeId || OverlayElement::IsTalmyrType(typeId);
}

// The near plane is a tenth of a unit from the eye: the object's origin
// stands 0.8 in front of it, and a near plane at 1 would cut away everything
// of the object that is not at least 0.2 behind its origin.
void CompContainerElement::SetPerspMatrix(Mtx_t* m) {
  const float halfAngle = 3.14159265f / 32.0f;
  const float cot = std::cos(halfAngle) / std::sin(halfAngle);
  const float n = 0.1f, f = 1000.0f, aspect = 1.3333f;
  for (auto& row : m->m)
    for (float& e : row) e = 0.0f;
  m->m[0][0] = cot / aspect;
  m->m[1][1] = cot;
  m->m[2][2] = -n / (f - n);
  m->m[2][3] = -(f * n) / (f - n);
  m->m[3][2] = -1.0f;
}

void CompContainerElement::Update(Input* input, float dt, int paused) {
  if (GetContainer() == nullptr) {
    Remove();
    return;
  }
  OverlayElement::Update(input, dt, paused);
}

void CompContainerElement::RenderElement() {
  ComponentContainer* c = GetContainer();
  if (c == nullptr) return;
  GL_PopOrtho();
  s32 viewport[4];
  glViewport4i_Get(viewport);

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadMatrixf(&mProjection.m[0][0]);
  glScalef(mObjectScaleX, mObjectScaleY, 1.0f);

  // The object 0.8 in front of the camera, turned as it is in the world.
  Mtx_t view;
  Mtx_FastInverse(&view, &c->mWorld);
  view.m[3][2] += -0.8f;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(&view.m[0][0]);
  SetBillboardCamera(c, 1, &view);

  glViewport(static_cast<s32>(mX), static_cast<s32>(mY), static_cast<u32>(std::max(0.0f, mWidth)),
             static_cast<u32>(std::max(0.0f, mHeight)));
  const Mtx_t camToWorld = Nimbra_CamToWorldMtx;
  Nimbra_CamToWorldMtx = view;
  c->EnableRendering(1);
  // The world's depths are still in the buffer: the object is drawn into a
  // slice nearer than any of them, so that it hides itself but nothing of
  // the world behind the interface hides it.
  glDepthRange(0.0f, kObjectDepthSlice);
  c->Render(0);
  glDepthRange(0.0f, 1.0f);
  c->EnableRendering(0);
  Nimbra_CamToWorldMtx = camToWorld;

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glViewport(viewport[0], viewport[1], static_cast<u32>(viewport[2]), static_cast<u32>(viewport[3]));
  GL_PushOrtho();
}

// ---- Script methods ----

namespace {

using uiscript::IsNumber;

CompContainerElement* ThisCompContainer(const char* method) {
  auto* e = static_cast<CompContainerElement*>(TalmyrObject::GetThis(CompContainerElement::kTalmyrTypeId));
  if (e == nullptr) VM::Error("*** CompContainerElement::%s - Error, could not find Talmyr Object ***\n", method);
  return e;
}

// Kept as given, without clamping.
void DSetObjectScale(int n, int) {
  CompContainerElement* e = ThisCompContainer("DSetObjectScale");
  if (e == nullptr) return;
  if (!IsNumber(n, 1) || !IsNumber(n, 2)) {
    VM::Error("*** CompContainerElement::DSetObjectScale - Error, value passed in is not a number ***\n");
    return;
  }
  e->mObjectScaleX = VM::Number(n, 1);
  e->mObjectScaleY = VM::Number(n, 2);
}

void DGetObjectScaleX(int, int r) {
  CompContainerElement* e = ThisCompContainer("DGetObjectScaleX");
  if (e == nullptr) {
    VM::ReturnNil(r);
    return;
  }
  VM::ReturnNumber(r, e->mObjectScaleX);
}

void DGetObjectScaleY(int, int r) {
  CompContainerElement* e = ThisCompContainer("DGetObjectScaleY");
  if (e == nullptr) {
    VM::ReturnNil(r);
    return;
  }
  VM::ReturnNumber(r, e->mObjectScaleY);
}

VM::VMObject* sCompContainerClass = nullptr;
const ElementClassMethod kCompContainerMethods[] = {
    {"setobjectscale", "compcontainerelement_setobjectscale", 3, DSetObjectScale},
    {"getobjectscalex", "compcontainerelement_getobjectscale", 1, DGetObjectScaleX},
    {"getobjectscaley", "compcontainerelement_getobjectscale", 1, DGetObjectScaleY},
};

}  // namespace

VM::VMObject* CompContainerElement::GetTalmyrClass() {
  return ElementClass_Get(&sCompContainerClass, "compcontainerelement", ElementBaseMethods::BEFORE, kCompContainerMethods);
}
