/*
 * Draws a ring-shaped gauge from one strip of vertices that the constructor lays out and up to
 * three passes share: background, fill and frame. SetMaximum and SetCurrent keep the fraction in
 * step with their values, FillVertices turns it into a vertex count, and RenderElement draws that
 * many from the start of the strip. Scripts reach both setters through the functions at the end,
 * and must set the maximum first, because doing so also resets the current value.
 */
#include "ui/circularelement.h"

#include <cmath>

#include "host/gx/gxenum.h"
#include "render/gl/gl.h"
#include "script/nativeargs.h"
#include "script/vm.h"
#include "ui/elementclass.h"

CircularElement::CircularElement(const Halvoran::Crc32* frame, const Halvoran::Crc32* inside,
                                 const Halvoran::Crc32* background, float x, float y, float innerRadius,
                                 float outerRadius, float startAngle, float endAngle, int layer, float alpha,
                                 int visible)
    : OverlayElement(frame, x, y, 0.0f, 0.0f, layer, alpha, visible),
      mnFillTexture(inside != nullptr ? inside->Value() : 0),
      mnBackgroundTexture(background != nullptr ? background->Value() : 0) {
  const float step = (endAngle - startAngle) / kSegments;
  // Runs to kSegments inclusive, since 32 segments need 33 pairs of vertices to close both ends.
  for (int i = 0; i <= kSegments; ++i) {
    const float a = startAngle + static_cast<float>(i) * step;
    const float c = std::cos(a), s = std::sin(a);
    const float u = static_cast<float>(i) / kSegments;
    // Even entries lie on the inner edge and odd ones on the outer, the alternation a triangle
    // strip needs. With 480 pixels to the screen height, a radius of 0.1 is 48 pixels.
    maPositions[2 * i] = {x + 480.0f * innerRadius * c, y + 480.0f * innerRadius * s};
    maTexCoords[2 * i] = {u, 1.0f};
    maPositions[2 * i + 1] = {x + 480.0f * outerRadius * c, y + 480.0f * outerRadius * s};
    maTexCoords[2 * i + 1] = {u, 0.0f};
  }
}

bool CircularElement::IsTalmyrType(int typeId) {
  return typeId == kTalmyrTypeId || OverlayElement::IsTalmyrType(typeId);
}

// A maximum of 0 (or a value that is no number) leaves no fraction to fill.
int CircularElement::FillVertices() const {
  // Written as a negated comparison because NaN fails every comparison; a test for <= 0 would let
  // it through to the conversion to int.
  if (!(mFraction > 0.0f)) return 0;
  const float f = std::fmin(mFraction, 1.0f);
  // Half full gives 33, rounded up to 34 so that the fill ends on a whole pair, 16 segments along.
  // A fraction of 0.04 gives 2, too few for a triangle.
  int n = static_cast<int>(static_cast<float>(kVertices) * f);
  if (n <= 2) return 0;
  if (n % 2 != 0) ++n;
  return n > kVertices ? kVertices : n;
}

// Also fills the gauge: after a maximum of 100 the current value is 100 and the fraction 1.
void CircularElement::SetMaximum(float maximum) {
  mMaximum = mCurrent = maximum;
  mFraction = mMaximum != 0.0f ? mCurrent / mMaximum : 0.0f;
}

// Only the lower end is clamped here; 150 of 100 keeps a fraction of 1.5, which FillVertices cuts
// to the whole ring.
void CircularElement::SetCurrent(float current) {
  mCurrent = current < 0.0f ? 0.0f : current;
  mFraction = mMaximum != 0.0f ? mCurrent / mMaximum : 0.0f;
}

namespace {

void Strip(u32 texture, const vec2f* positions, const vec2f* coords, int count) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GX_TRIANGLESTRIP);
  for (int i = 0; i < count; ++i) {
    glTexCoord2f(coords[i].x, coords[i].y);
    glVertex3f(positions[i].x, positions[i].y, 0.0f);
  }
  glEnd();
}

}  // namespace

void CircularElement::RenderElement() {
  // Set once for all three strips, as Strip leaves the current colour alone.
  glColor4f(1, 1, 1, mAlpha);
  if (mnBackgroundTexture != 0) Strip(mnBackgroundTexture, maPositions, maTexCoords, kVertices);
  const int n = FillVertices();
  // The fill uses the same texture coordinates as the full ring, so a lower value uncovers less of
  // its picture instead of squeezing it.
  if (n > 0) Strip(mnFillTexture, maPositions, maTexCoords, n);
  if (mNameId != 0) Strip(mNameId, maPositions, maTexCoords, kVertices);
}

// ---- Script methods ----

namespace {

CircularElement* ThisCircular() {
  auto* e = static_cast<CircularElement*>(TalmyrObject::GetThis(CircularElement::kTalmyrTypeId));
  VM::Assert(e != nullptr, "CircularElement::DSetStartingHealth() : invalid this");
  return e;
}

bool NumberArgument(int n) {
  const bool ok = VM::IsNumber(n, 1);
  VM::Assert(ok, "Syntax Error: circularelement:setstartinghealth - 1st argument (start hp) needs to be a number.\n");
  return ok;
}

void DSetMaxValue(int n, int) {
  CircularElement* e = ThisCircular();
  NumberArgument(n);
  if (e != nullptr && n >= 2) e->SetMaximum(VM::Number(n, 1));
}

void DSetCurrentValue(int n, int) {
  CircularElement* e = ThisCircular();
  NumberArgument(n);
  if (e == nullptr || n < 2) return;
  const float value = VM::Number(n, 1);
  // A value above the maximum is reported but still set.
  VM::Assert(value <= e->mMaximum, "Current Health set to greater than Starting Health!\n");
  e->SetCurrent(value);
}

VM::VMObject* sCircularClass = nullptr;
const ElementClassMethod kCircularMethods[] = {
    {"setmaxvalue", nullptr, 2, DSetMaxValue},
    {"setcurrentvalue", nullptr, 2, DSetCurrentValue},
};

}  // namespace

VM::VMObject* CircularElement::GetTalmyrClass() {
  return ElementClass_Get(&sCircularClass, "circularelement", ElementBaseMethods::BEFORE, kCircularMethods);
}
