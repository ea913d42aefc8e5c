// The world database's eye: where it is (the vision matrix) and what it sees
// from there (the three visibility tests of the vision modes).
#include <cmath>

#include "ai/aiclassdesc.h"
#include "ai/aimath.h"
#include "ai/ainpc.h"
#include "ai/aiworlddb.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "physics/havokphysics.h"

namespace {

using aimath::Dot;
using aimath::Row;

constexpr float kEyeHeight = 1.8f;
constexpr float kInitEyeHeight = 1.0f;
constexpr float kMinPartLengthSq = 0.00001f;

// A vector whose squared length does not exceed the threshold stays as it is, which avoids a
// division by zero. For a target straight above the eye, local is (0, 1, 0), so its horizontal
// part keeps z = 0 and passes only an hfov of 0 or less.
void NormaliseIfLong(V_t* v) {
  const float sq = Dot(*v, *v);
  if (sq > kMinPartLengthSq) {
    const float len = std::sqrt(sq);
    v->x /= len;
    v->y /= len;
    v->z /= len;
  }
}

// The body's world matrix with the eye raised above its feet.
Mtx_t EyeAbove(const PersonSim* body, float height) {
  Mtx_t m = body->mMtx;
  // Row 3 holds the translation. It is replaced by mvPos plus the height, so feet at y = 10 put
  // the eye at 11.8 with kEyeHeight.
  m.m[3][0] = body->mvPos.x;
  m.m[3][1] = body->mvPos.y + height;
  m.m[3][2] = body->mvPos.z;
  return m;
}

}  // namespace

bool AiWorldDb::RayPasses(const V_t* from, const V_t* to) {
  float fraction = 1.0f;
  // A result of 0 counts as a free line between the two points.
  return HavokPhysics::DoRayCast(from, to, kVisionFilter, &fraction, nullptr, nullptr) == 0;
}

void AiWorldDb::InitVisionMtx() {
  if (mpVars != nullptr && mpVars->mpPersonSim != nullptr) mVisionMtx = EyeAbove(mpVars->mpPersonSim, kInitEyeHeight);
}

// InFOVNormal and InFOVSphere take the eye from this matrix, so it has to be refreshed before they
// run, and again after a change of mode. Without a body the last matrix stays in force.
void AiWorldDb::SetupVisionMtx() {
  const PersonSim* body = mpVars != nullptr ? mpVars->mpPersonSim : nullptr;
  if (body == nullptr) return;
  switch (mnVisionMode) {
    case kVisionNormal:
      // The eyes' marker of the skeleton in use, when it has one.
      if (const Mtx_t* eye = body->GetMarkerMtx(kEyeMarker)) {
        // The marker's matrix is relative to the body, so the body's matrix carries it into the
        // world.
        mVisionMtx = personmath::Mul(*eye, body->mMtx);
      } else {
        mVisionMtx = EyeAbove(body, kEyeHeight);
      }
      break;
    case kVisionSphere:
      mVisionMtx = EyeAbove(body, kEyeHeight);
      break;
    default:
      break;  // the simplified test does not use the matrix
  }
}

int AiWorldDb::InFOV(const V_t* p1, const V_t* p2, float* distance, V_t* direction) const {
  switch (mnVisionMode) {
    case kVisionNormal:
      return InFOVNormal(p1, p2, distance, direction);
    case kVisionSimplified:
      return InFOVSimple(p1, p2, distance, direction);
    case kVisionSphere:
      return InFOVSphere(p1, p2, distance, direction);
    default:
      return 0;  // no test chosen: nothing is seen
  }
}

// Tries p1, then p2, and succeeds on the first one that is within range, inside the view angles
// and reached by a free ray. p1 must not be null because the close test reads it; p2 may be.
int AiWorldDb::InFOVNormal(const V_t* p1, const V_t* p2, float* distance, V_t* direction) const {
  const PersonSim* body = mpVars != nullptr ? mpVars->mpPersonSim : nullptr;
  const AiClassDesc* cls = mpVars != nullptr ? mpVars->mpClassDesc : nullptr;
  if (body == nullptr || cls == nullptr) return 0;
  const V_t& at = body->mvPos;
  const float hx = p1->x - at.x, hz = p1->z - at.z;
  *distance = std::sqrt(hx * hx + hz * hz);
  // A free ray here skips the view angles and the class range, so a target just behind the body is
  // still seen. A blocked one falls through to the full test.
  if (*distance < 1.0f) {
    // Close by: one ray from the body's middle.
    const V_t up = Row(body->mMtx, 1);
    const V_t from{at.x + up.x, at.y + up.y, at.z + up.z};
    if (RayPasses(&from, p1)) return 1;
  }
  const V_t eye = Row(mVisionMtx, 3);
  const float range = cls->range;
  for (const V_t* p : {p1, p2}) {
    if (p == nullptr) continue;
    V_t d{p->x - eye.x, p->y - eye.y, p->z - eye.z};
    *distance = V_Norm(&d);
    *direction = d;
    // A point out of range ends the whole test, so a far p1 means that p2 is not tried.
    if (*distance > range) return 0;
    // The direction in the eye's frame.
    V_t local;
    Mtx_VMul3(&mVisionMtx, &d, &local);
    V_t horizontal{local.x, 0.0f, local.z};
    V_t vertical{0.0f, local.y, local.z};
    NormaliseIfLong(&horizontal);
    NormaliseIfLong(&vertical);
    // The limits are cosines, so a larger value means a narrower view. For local (0.6, 0, 0.8)
    // horizontal.z is 0.8, which passes an hfov of 0.5.
    const bool inside = horizontal.z >= cls->hfov &&
                        (vertical.y > 0.0f ? vertical.z >= cls->vfovupper : vertical.z >= cls->vfovlower);
    if (!inside) continue;
    const float reach = std::fmin(*distance, range);
    const V_t to{eye.x + d.x * reach, eye.y + d.y * reach, eye.z + d.z * reach};
    if (RayPasses(&eye, &to)) return 1;
  }
  return 0;
}

// Casts no ray and checks no range, and it measures from mvPos instead of the eye. The angle is
// taken in three dimensions, so a height difference counts against hfov too.
int AiWorldDb::InFOVSimple(const V_t* p1, const V_t*, float* distance, V_t* direction) const {
  const PersonSim* body = mpVars != nullptr ? mpVars->mpPersonSim : nullptr;
  const AiClassDesc* cls = mpVars != nullptr ? mpVars->mpClassDesc : nullptr;
  if (body == nullptr || cls == nullptr) return 0;
  V_t d{p1->x - body->mvPos.x, p1->y - body->mvPos.y, p1->z - body->mvPos.z};
  *distance = V_Norm(&d);
  *direction = d;
  return Dot(d, Row(body->mMtx, 2)) > cls->hfov ? 1 : 0;
}

int AiWorldDb::InFOVSphere(const V_t* p1, const V_t* p2, float* distance, V_t* direction) const {
  const AiClassDesc* cls = mpVars != nullptr ? mpVars->mpClassDesc : nullptr;
  if (cls == nullptr) return 0;
  const V_t eye = Row(mVisionMtx, 3);
  for (const V_t* p : {p1, p2}) {
    if (p == nullptr) continue;
    V_t d{p->x - eye.x, p->y - eye.y, p->z - eye.z};
    *distance = V_Norm(&d);
    *direction = d;
    // With no angle to test, range and a free ray decide alone; as in InFOVNormal, a far p1 ends
    // the test before p2.
    if (*distance > cls->range) return 0;
    if (RayPasses(&eye, p)) return 1;
  }
  return 0;
}
