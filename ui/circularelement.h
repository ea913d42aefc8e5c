// A ring-shaped gauge: an arc of a ring built once as a strip of 66
// vertices, drawn with a background over the whole arc, a fill over the part
// of it that the current value is of the maximum, and a frame on top. The
// radii are fractions of the screen height, so the ring is round on screen;
// the vertices do not follow the element's position or effects once built.
#pragma once

#include "ui/overlayelement.h"

class CircularElement : public OverlayElement {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(0x1E90B321u);  // "circularelement"
  static constexpr int kSegments = 32;
  static constexpr int kVertices = 2 * (kSegments + 1);

  // x, y in pixels; angles in radians, radii in screen heights.
  CircularElement(const Halvoran::Crc32* frame, const Halvoran::Crc32* inside, const Halvoran::Crc32* background,
                  float x, float y, float innerRadius, float outerRadius, float startAngle, float endAngle, int layer,
                  float alpha, int visible);
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  void RenderElement() override;

  // How many of the strip's vertices the fill draws: none below three,
  // rounded up to even, never more than the whole ring.
  int FillVertices() const;
  void SetMaximum(float maximum);
  void SetCurrent(float current);

  float mFraction = 1.0f;
  float mMaximum = 0.0f;
  float mCurrent = 0.0f;
  u32 mnFillTexture;
  u32 mnBackgroundTexture;
  vec2f maPositions[kVertices];
  vec2f maTexCoords[kVertices];
};
