#include "player/viewpicture.h"

#include <cmath>

#include "core/vecops.h"

namespace viewpicture {

namespace {

using vecops::Add;
using vecops::Cross;
using vecops::Dot;
using vecops::LenSq;
using vecops::Scale;
using vecops::Sub;

constexpr f32 kDegrees = 3.14159265f / 180.0f;

// The tangents of the picture's half height and half width.
void HalfTangents(const Cam& cam, f32* tanY, f32* tanX) {
  const f32 fovY = cam.fovY > 0.0f && cam.fovY < 179.0f ? cam.fovY : 45.0f;
  const f32 aspect = cam.aspect > 0.0f ? cam.aspect : 1.0f;
  *tanY = std::tan(0.5f * fovY * kDegrees);
  *tanX = *tanY * aspect;
}

// Whether p, seen from the eye along the unit aim, lies in the picture.
bool InPictureAlong(const V_t& eye, const V_t& aim, const V_t& p, f32 tanY, f32 tanX, f32 margin) {
  const V_t to = Sub(p, eye);
  const f32 depth = Dot(to, aim);
  if (!(depth > 0.0f)) return false;
  V_t right = Cross(aim, V_t{0, 1, 0});
  const f32 rightLength = std::sqrt(LenSq(right));
  // Looking straight up or down the picture has no up; its circle is judged.
  if (rightLength < 1e-4f) {
    const f32 across = std::sqrt(LenSq(Sub(to, Scale(aim, depth))));
    return across <= depth * tanY * (1.0f - margin);
  }
  right = Scale(right, 1.0f / rightLength);
  const V_t up = Cross(right, aim);
  const f32 keep = 1.0f - margin;
  return std::fabs(Dot(to, right)) <= depth * tanX * keep && std::fabs(Dot(to, up)) <= depth * tanY * keep;
}

}  // namespace

bool InPicture(const Cam& cam, const V_t& p, f32 margin) {
  const V_t view = Sub(cam.look, cam.eye);
  const f32 length = std::sqrt(LenSq(view));
  if (!(length > 0.0f)) return false;
  f32 tanY = 0.0f, tanX = 0.0f;
  HalfTangents(cam, &tanY, &tanX);
  return InPictureAlong(cam.eye, Scale(view, 1.0f / length), p, tanY, tanX, margin);
}

void TurnToShow(Cam* cam, const V_t& p, f32 margin) {
  const V_t view = Sub(cam->look, cam->eye);
  const f32 length = std::sqrt(LenSq(view));
  const V_t to = Sub(p, cam->eye);
  const f32 toLength = std::sqrt(LenSq(to));
  if (!(length > 0.0f) || !(toLength > 0.0f)) return;
  f32 tanY = 0.0f, tanX = 0.0f;
  HalfTangents(*cam, &tanY, &tanX);
  const V_t aim = Scale(view, 1.0f / length);
  if (InPictureAlong(cam->eye, aim, p, tanY, tanX, margin)) return;
  const V_t toward = Scale(to, 1.0f / toLength);
  // The aims between the one now and straight at p: the least turn that
  // shows p, found by halving (a hair past it, so that it is inside).
  auto between = [&](f32 t) {
    const V_t v = Add(Scale(aim, 1.0f - t), Scale(toward, t));
    const f32 l = std::sqrt(LenSq(v));
    return l > 0.0f ? Scale(v, 1.0f / l) : toward;
  };
  f32 lo = 0.0f, hi = 1.0f;
  for (int i = 0; i < 12; ++i) {
    const f32 mid = 0.5f * (lo + hi);
    if (InPictureAlong(cam->eye, between(mid), p, tanY, tanX, margin)) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  cam->look = Add(cam->eye, Scale(between(hi), length));
}

}  // namespace viewpicture
