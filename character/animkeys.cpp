/*
 * Evaluates animation curves between two neighbouring keys and finds the nearest time on a segment
 * for a given point. A caller picks a function from the tables by key type; that function views
 * both raw keys through As, turns their fields into native vectors or quaternions and writes plain
 * floats to out. The cubic vector types share Cubic and differ in the control points and weights
 * they pass, while the rotation types end in Slerp. No state is kept between calls, so any order
 * of calls works.
 */
#include "character/animkeys.h"

#include "core/snipgeom.h"

namespace {

// Views a raw key as the layout Key. Nothing is checked, so both keys handed to an interpolator
// must really have the layout its table entry stands for.
template <class Key>
const Key& As(const AnimKey* key) {
  return *reinterpret_cast<const Key*>(key);
}

void Put(f32* out, const V_t& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

void Put(f32* out, const Q_t& q) {
  out[0] = q.x;
  out[1] = q.y;
  out[2] = q.z;
  out[3] = q.w;
}

// t is not clamped: a value outside 0..1 extrapolates along the line.
V_t Lerp(const V_t& a, const V_t& b, f32 t) {
  return V_t{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

// c0 a + c1 b + c2 c + c3 d, the weighted sum of four control points.
V_t Cubic(f32 c0, const V_t& a, f32 c1, const V_t& b, f32 c2, const V_t& c, f32 c3, const V_t& d) {
  return V_t{c0 * a.x + c1 * b.x + c2 * c.x + c3 * d.x, c0 * a.y + c1 * b.y + c2 * c.y + c3 * d.y,
             c0 * a.z + c1 * b.z + c2 * c.z + c3 * d.z};
}

// Blends into a local quaternion first, then stores it as four floats in the order x, y, z, w that
// all rotation types share.
void Slerp(f32* out, const Q_t& a, const Q_t& b, f32 t) {
  Q_t q;
  Q_Slerp(&q, &a, &b, t);
  Put(out, q);
}

// The four control points of a Bezier segment between two tangent keys:
// P1 leaves V0 along its out-tangent, P2 is V1 plus its in-tangent, both
// scaled by a third of the segment's duration.
struct BezierPoints {
  V_t p0, p1, p2, p3;
};

// Tangents are in units per tick, which is why the duration enters. With times 0 and 480, c is
// 160; a value x of 10 and an out x of 0.01 put p1.x at 11.6. The in-tangent is added as well, so
// it has to point back towards k0.
BezierPoints BezVPoints(const KeyBezV& k0, const KeyBezV& k1) {
  const f32 c = (k1.time - k0.time) / 3.0f;
  const V_t v0 = k0.value.get(), v1 = k1.value.get();
  const V_t out0 = k0.out.get(), in1 = k1.in.get();
  return {v0, V_t{v0.x + c * out0.x, v0.y + c * out0.y, v0.z + c * out0.z},
          V_t{v1.x + c * in1.x, v1.y + c * in1.y, v1.z + c * in1.z}, v1};
}

// The stored control points are absolute, so the key times play no part and moving a key in time
// leaves the shape of the segment unchanged.
BezierPoints SplVPoints(const KeySplV& k0, const KeySplV& k1) {
  return {k0.point.get(), k0.out.get(), k1.in.get(), k1.point.get()};
}

// The four weights sum to 1: at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8. At t = 0 only p0 remains
// and at t = 1 only p3, so the curve meets both keys' values.
void BezierValue(f32 t, const BezierPoints& p, f32* out) {
  const f32 s = 1.0f - t;
  Put(out, Cubic(s * s * s, p.p0, 3.0f * s * s * t, p.p1, 3.0f * s * t * t, p.p2, t * t * t, p.p3));
}

// u is the fraction of the way from a to b, and the time is read off linearly from it: with times
// 480 and 960, u = 0.25 gives 600.
void ClosestOnChord(const V_t* point, const V_t& a, const V_t& b, f32 time0, f32 time1, f32* outDist,
                    f32* outTime) {
  f32 u = 0.0f;
  *outDist = Dist_PointSegment(&a, &b, point, &u);
  *outTime = time0 + u * (time1 - time0);
}

// Words each layout spans (0: not a key type) and floats each Interp writes.
constexpr u8 kWords[ANIMKEY_NUM_TYPES] = {2, 4, 5, 8, 4, 10, 0, 0, 10, 10, 9, 3, 4, 10, 2, 10, 2, 4};
// Callers size their output by this table, so an entry must match what the function writes: 7 for
// KeyLinQV is a quaternion plus a vector, and 0 for notes matches their empty Interp.
constexpr u8 kOutputFloats[ANIMKEY_NUM_TYPES] = {1, 3, 4, 7, 1, 3, 0, 0, 4, 3, 0, 4, 3, 3, 4, 3, 4, 3};

// These asserts tie table entries to their structs, so resizing one of these layouts without
// changing kWords stops the build.
static_assert(sizeof(KeyLinF) == 4 * kWords[ANIMKEY_LINF] && sizeof(KeyLinQV) == 4 * kWords[ANIMKEY_LINQV]);
static_assert(sizeof(KeyBezV) == 4 * kWords[ANIMKEY_BEZV] && sizeof(KeyTcbQ) == 4 * kWords[ANIMKEY_TCBQ]);
static_assert(sizeof(KeyNote) == 4 * kWords[ANIMKEY_NOTE] && sizeof(KeyLinQ16) == 4 * kWords[ANIMKEY_LINQ16]);
static_assert(sizeof(KeyLinQ8) == 4 * kWords[ANIMKEY_LINQ8] && sizeof(KeyLinQ14) == 4 * kWords[ANIMKEY_LINQ14]);

}  // namespace

// Packed quaternions.

Q_t KeyLinQ16_Decode(const KeyLinQ16* key) {
  // 32767 decodes to 1, and the extra negative value -32768 to slightly below -1.
  constexpr f32 k = 1.0f / 32767.0f;
  return Q_t{key->x.get() * k, key->y.get() * k, key->z.get() * k, key->w.get() * k};
}

Q_t KeyLinQ8_Decode(const KeyLinQ8* key) {
  // Steps are coarse here: 64 decodes to about 0.504, the next value 65 to about 0.512.
  constexpr f32 k = 1.0f / 127.0f;
  return Q_t{key->x * k, key->y * k, key->z * k, key->w * k};
}

s16 KeyLinQ14_W(const KeyLinQ14* key) {
  // Unsigned copies, so that the masks below pick bits from the raw patterns whatever the sign of
  // the component.
  const u16 x = static_cast<u16>(key->x.get()), y = static_cast<u16>(key->y.get()),
            z = static_cast<u16>(key->z.get());
  // With wHigh 0x40 and low bits 3, 1 and 2 in x, y and z this gives 0x4000 | 0xC0 | 0x10 | 0x08 =
  // 0x40D8, or 16600, which decodes to about 0.507. The two lowest bits stay 0.
  const u16 w = static_cast<u16>(key->wHigh << 8 | (x & 3) << 6 | (y & 3) << 4 | (z & 3) << 2);
  // The top bit of wHigh becomes the sign: 0xC0 with clear low bits gives -16384, about -0.5.
  return static_cast<s16>(w);
}

Q_t KeyLinQ14_Decode(const KeyLinQ14* key) {
  constexpr f32 k = 1.0f / 32767.0f;
  return Q_t{key->x.get() * k, key->y.get() * k, key->z.get() * k, KeyLinQ14_W(key) * k};
}

// Interpolators.

void KeyLinF_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  const f32 a = As<KeyLinF>(k0).value, b = As<KeyLinF>(k1).value;
  out[0] = a + t * (b - a);
}

void KeyLinV_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  Put(out, Lerp(As<KeyLinV>(k0).v.get(), As<KeyLinV>(k1).v.get(), t));
}

// The slope is constant, so t is ignored. It is per unit of t, not per tick: a move of 2 over 2400
// ticks yields 2, which is 4 units a second at 4800 ticks a second.
void KeyLinV_InterpD(f32, const AnimKey* k0, const AnimKey* k1, f32* out) {
  const V_t a = As<KeyLinV>(k0).v.get(), b = As<KeyLinV>(k1).v.get();
  Put(out, V_t{b.x - a.x, b.y - a.y, b.z - a.z});
}

void KeyLinQ_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  Slerp(out, As<KeyLinQ>(k0).q.get(), As<KeyLinQ>(k1).q.get(), t);
}

void KeyLinQV_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  const KeyLinQV& a = As<KeyLinQV>(k0);
  const KeyLinQV& b = As<KeyLinQV>(k1);
  Slerp(out, a.q.get(), b.q.get(), t);
  // The vector goes behind the four quaternion floats, in out[4] to out[6].
  Put(out + 4, Lerp(a.v.get(), b.v.get(), t));
}

void KeyBezF_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  const KeyBezF& a = As<KeyBezF>(k0);
  const KeyBezF& b = As<KeyBezF>(k1);
  // The scalar form of BezVPoints: a third of the duration turns per-tick tangents into control
  // point offsets.
  const f32 c = (b.time - a.time) / 3.0f;
  const f32 p0 = a.value, p1 = a.value + c * a.out, p2 = b.value + c * b.in, p3 = b.value;
  const f32 s = 1.0f - t;
  out[0] = s * s * s * p0 + 3.0f * s * s * t * p1 + 3.0f * s * t * t * p2 + t * t * t * p3;
}

void KeyBezV_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  BezierValue(t, BezVPoints(As<KeyBezV>(k0), As<KeyBezV>(k1)), out);
}

// Derivative of the weights in BezierValue, grouped by control point; they sum to 0, so shifting
// the whole curve changes nothing. At t = 0 the result is 3 (P1 - P0), the out-tangent times the
// segment's duration.
void KeyBezV_InterpD(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  const BezierPoints p = BezVPoints(As<KeyBezV>(k0), As<KeyBezV>(k1));
  const f32 s = 1.0f - t;
  Put(out, Cubic(-3.0f * s * s, p.p0, 3.0f * s * s - 6.0f * s * t, p.p1, 6.0f * s * t - 3.0f * t * t, p.p2,
                 3.0f * t * t, p.p3));
}

void KeyBezV_InterpD2(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  const BezierPoints p = BezVPoints(As<KeyBezV>(k0), As<KeyBezV>(k1));
  const f32 s = 1.0f - t;
  // 6 s (P0 - 2 P1 + P2) + 6 t (P1 - 2 P2 + P3)
  Put(out, Cubic(6.0f * s, p.p0, -12.0f * s + 6.0f * t, p.p1, 6.0f * s - 12.0f * t, p.p2, 6.0f * t, p.p3));
}

// Same blend as KeyLinQ_Interp, only the quaternion sits further into the key.
void KeyTcbQ_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  Slerp(out, As<KeyTcbQ>(k0).q.get(), As<KeyTcbQ>(k1).q.get(), t);
}

void KeySplV_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  BezierValue(t, SplVPoints(As<KeySplV>(k0), As<KeySplV>(k1)), out);
}

void KeySplV_InterpD(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  const BezierPoints p = SplVPoints(As<KeySplV>(k0), As<KeySplV>(k1));
  const f32 s = 1.0f - t;
  // 3 s^2 (P1 - P0) + 6 s t (P2 - P1) + 3 t^2 (P3 - P2)
  const f32 a = 3.0f * s * s, b = 6.0f * s * t, c = 3.0f * t * t;
  // At t = 0.5, a, b and c are 0.75, 1.5 and 0.75, giving the weights -0.75, -0.75, 0.75 and 0.75.
  Put(out, Cubic(-a, p.p0, a - b, p.p1, b - c, p.p2, c, p.p3));
}

// Uses the same weights as KeyBezV_InterpD2 with s written out as 1 - t. They run from 6, -12, 6,
// 0 at t = 0 to 0, 6, -12, 6 at t = 1.
void KeySplV_InterpD2(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  const BezierPoints p = SplVPoints(As<KeySplV>(k0), As<KeySplV>(k1));
  // 6 (P0 - 2 P1 + P2) + 6 t (P3 - 3 P2 + 3 P1 - P0)
  Put(out, Cubic(6.0f - 6.0f * t, p.p0, -12.0f + 18.0f * t, p.p1, 6.0f - 18.0f * t, p.p2, 6.0f * t, p.p3));
}

// Leaves out untouched. Having a function here gives notes a non-null table entry although there
// is no value to blend.
void KeyNote_Interp(f32, const AnimKey*, const AnimKey*, f32*) {}

void KeyLinQ16_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  Slerp(out, KeyLinQ16_Decode(&As<KeyLinQ16>(k0)), KeyLinQ16_Decode(&As<KeyLinQ16>(k1)), t);
}

void KeyLinQ8_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  Slerp(out, KeyLinQ8_Decode(&As<KeyLinQ8>(k0)), KeyLinQ8_Decode(&As<KeyLinQ8>(k1)), t);
}

// The segment runs from k0's point to k1's; the outer two points come from k0.prev and k1.next,
// and k0.next and k1.prev are not read. At t = 0.5 the weights are -0.0625, 0.5625, 0.5625 and
// -0.0625.
void KeyCatV_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  const V_t a = As<KeyCatV>(k0).prev.get(), b = As<KeyCatV>(k0).point.get();
  const V_t c = As<KeyCatV>(k1).point.get(), d = As<KeyCatV>(k1).next.get();
  const f32 t2 = t * t, t3 = t2 * t;
  // 0.5 (2 B + (C - A) t + (2 A - 5 B + 4 C - D) t^2 + (3 B - A - 3 C + D) t^3)
  Put(out, Cubic(0.5f * (-t + 2.0f * t2 - t3), a, 0.5f * (2.0f - 5.0f * t2 + 3.0f * t3), b,
                 0.5f * (t + 4.0f * t2 - 3.0f * t3), c, 0.5f * (-t2 + t3), d));
}

// At t = 0 this is half of C - A and at t = 1 half of D - B, so adjoining segments agree in slope
// at their shared key as long as prev and next hold the neighbouring keys' points.
void KeyCatV_InterpD(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  const V_t a = As<KeyCatV>(k0).prev.get(), b = As<KeyCatV>(k0).point.get();
  const V_t c = As<KeyCatV>(k1).point.get(), d = As<KeyCatV>(k1).next.get();
  const f32 t2 = t * t;
  // 0.5 (C - A) + (2 A - 5 B + 4 C - D) t + 1.5 (3 B - A - 3 C + D) t^2
  Put(out, Cubic(-0.5f + 2.0f * t - 1.5f * t2, a, -5.0f * t + 4.5f * t2, b, 0.5f + 4.0f * t - 4.5f * t2, c,
                 -t + 1.5f * t2, d));
}

void KeyLinQ14_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  Slerp(out, KeyLinQ14_Decode(&As<KeyLinQ14>(k0)), KeyLinQ14_Decode(&As<KeyLinQ14>(k1)), t);
}

// Holds k0 for the whole segment and switches only when t is exactly 1: 0.999 still gives k0.
void KeyStpV_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out) {
  Put(out, (t == 1.0f ? As<KeyStpV>(k1) : As<KeyStpV>(k0)).v.get());
}

// Closest points: measured against the straight chord between the keys'
// values, not against the curve.

void KeyBezV_FindClosest(const V_t* point, const AnimKey* k0, const AnimKey* k1, f32* outDist, f32* outTime) {
  const KeyBezV& a = As<KeyBezV>(k0);
  const KeyBezV& b = As<KeyBezV>(k1);
  ClosestOnChord(point, a.value.get(), b.value.get(), a.time, b.time, outDist, outTime);
}

// The in and out points are not considered, so on a strongly bent segment the distance and time
// are approximations.
void KeySplV_FindClosest(const V_t* point, const AnimKey* k0, const AnimKey* k1, f32* outDist, f32* outTime) {
  const KeySplV& a = As<KeySplV>(k0);
  const KeySplV& b = As<KeySplV>(k1);
  ClosestOnChord(point, a.point.get(), b.point.get(), a.time, b.time, outDist, outTime);
}

// The tables.

const AnimKeyInterpolators AnimKey_aInterpolators[ANIMKEY_NUM_TYPES] = {
    {KeyLinF_Interp, nullptr, nullptr},                      // 0
    {KeyLinV_Interp, KeyLinV_InterpD, nullptr},              // 1
    {KeyLinQ_Interp, nullptr, nullptr},                      // 2
    {KeyLinQV_Interp, nullptr, nullptr},                     // 3
    {KeyBezF_Interp, nullptr, nullptr},                      // 4
    {KeyBezV_Interp, KeyBezV_InterpD, KeyBezV_InterpD2},     // 5
    {nullptr, nullptr, nullptr},                             // 6
    {nullptr, nullptr, nullptr},                             // 7
    {KeyTcbQ_Interp, nullptr, nullptr},                      // 8
    {KeySplV_Interp, KeySplV_InterpD, KeySplV_InterpD2},     // 9
    {KeyNote_Interp, nullptr, nullptr},                      // 10
    {KeyLinQ16_Interp, nullptr, nullptr},                    // 11
    {KeyLinV_Interp, KeyLinV_InterpD, nullptr},              // 12
    {KeyBezV_Interp, nullptr, nullptr},                      // 13
    {KeyLinQ8_Interp, nullptr, nullptr},                     // 14
    {KeyCatV_Interp, KeyCatV_InterpD, nullptr},              // 15
    {KeyLinQ14_Interp, nullptr, nullptr},                    // 16
    {KeyStpV_Interp, nullptr, nullptr},                      // 17
};

// Only types 5 and 9 have an entry. Type 13 is evaluated as KeyBezV but has null here, so callers
// must not treat the two as interchangeable.
const AnimKeyFindClosestFn AnimKey_aFindClosest[ANIMKEY_NUM_TYPES] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, KeyBezV_FindClosest, nullptr, nullptr, nullptr,
    KeySplV_FindClosest, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The range test comes first so that kWords is not read past its end. Validity rests on the word
// count because a note is a valid type with 0 output floats.
bool AnimKeyType_IsValid(u32 type) { return type < ANIMKEY_NUM_TYPES && kWords[type] != 0; }

u32 AnimKeyType_Words(u32 type) { return type < ANIMKEY_NUM_TYPES ? kWords[type] : 0; }

// 0 can mean a note as well as an unknown type, so this does not replace AnimKeyType_IsValid.
u32 AnimKeyType_OutputFloats(u32 type) { return type < ANIMKEY_NUM_TYPES ? kOutputFloats[type] : 0; }
