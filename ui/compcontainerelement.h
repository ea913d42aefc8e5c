// A game object shown as a 3-D picture inside a rectangle of the interface
// (an item on a menu): the component container is drawn through a narrow
// perspective of its own in the element's viewport, 0.8 units in front of
// the camera and turned as it is in the world, scaled by two object scales.
// The container draws only while the element draws it. When the element goes,
// a container of the world draws there again, and one the element made from
// an archetype is deleted with it; the element removes itself once its
// container is gone.
#pragma once

#include "core/snipmath.h"
#include "ui/overlayelement.h"

class ComponentContainer;

class CompContainerElement : public OverlayElement {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(0x9F66FF88u);  // "compcontainerelement"

  // Around an existing container; the scales are clamped to 0 to 1.
  CompContainerElement(ComponentContainer* container, float x, float y, float width, float height, float scaleX,
                       float scaleY, int layer, float alpha, int visible);
  // Around a new container made from the archetype (none when it is unknown),
  // which the element holds and deletes when it goes.
  CompContainerElement(u32 archetypeId, float x, float y, float width, float height, float scaleX, float scaleY,
                       int layer, float alpha, int visible);
  // Gives a container of the world back to it (its rendering on again, its
  // billboards facing the scene's camera); lets go of one it made.
  ~CompContainerElement() override;
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  void RenderElement() override;
  void Update(Input* input, float dt, int paused) override;

  // The container while it lives, else null.
  ComponentContainer* GetContainer() const;
  // The projection: a perspective of half angle pi/32, aspect 4:3, near 0.1, far 1000.
  static void SetPerspMatrix(Mtx_t* m);

  Mtx_t mProjection;
  float mObjectScaleX, mObjectScaleY;

 private:
  void Init(ComponentContainer* container, float scaleX, float scaleY);
  // A checked reference: a container deleted by the world is not used again.
  u32 mnContainerHandle = 0;
  // The container was made for the element, which holds its creation lock.
  bool mbOwnsContainer = false;
};
