// Animation and skinning against plain loops: each engine path and a
// straightforward C++ loop doing the same arithmetic on native arrays run in
// the same process in alternating rounds; the best round of each is printed
// with the ratio engine / plain.
//
//   interpolate 64 bones: BoneArray_Animate over a skeletal animation of 64
//     entries (LinQ rotation, LinV position and scale tracks of 31 keys, big-
//     endian, evaluated through the key tables with cursors) against a loop
//     that walks the same keys in native floats and slerps and lerps them.
//   skin 10,000 vertices: Skin4_Xform (mode 5, one bone a vertex; mode 3, two
//     weighted bones) against a loop that combines the same 64 bone matrices
//     and transforms native vertices.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "character/bonearray.h"
#include "character/cs_skelanim.h"
#include "character/skin_4.h"
#include "core/snipheap.h"
#include "tools/discwriter/rigwriter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBones = 64;
constexpr int kKeys = 31;
constexpr f32 kKeyTicks = 160.0f;  // 30 keys a second
constexpr int kVertices = 10000;

// Calls per timed round so that a round of fn lasts about 50 ms.
template <class Fn>
int CallsPerRound(Fn& fn) {
  int calls = 1;
  for (;;) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) fn();
    if (Clock::now() - start > std::chrono::milliseconds(50)) return calls;
    calls *= 2;
  }
}

template <class Fn>
double RoundNs(Fn& fn, int calls) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) fn();
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

struct Times {
  double engine, plain;  // best nanoseconds per call
};

// Rounds of the two sides alternate, so that both see the same machine; the
// best round of each counts.
template <class Engine, class Plain>
Times Compare(Engine&& engine, Plain&& plain) {
  const int engineCalls = CallsPerRound(engine), plainCalls = CallsPerRound(plain);
  Times best{1e30, 1e30};
  for (int round = 0; round < 9; ++round) {
    best.engine = std::min(best.engine, RoundNs(engine, engineCalls));
    best.plain = std::min(best.plain, RoundNs(plain, plainCalls));
  }
  return best;
}

void Report(const char* what, const Times& t) {
  std::printf("%-34s engine %10.0f ns   plain %10.0f ns   ratio engine/plain %5.2f\n", what, t.engine, t.plain,
              t.engine / t.plain);
}

volatile f32 gSink;

Q_t KeyRotation(int bone, int key) {
  const f32 angle = 0.05f * static_cast<f32>(key) + 0.01f * static_cast<f32>(bone);
  V_t axis{1.0f, 0.5f + 0.01f * static_cast<f32>(bone), -0.25f};
  V_Norm(&axis);
  const f32 s = std::sin(angle / 2);
  return Q_t{axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

V_t KeyVector(int bone, int key, f32 base) {
  return V_t{base + 0.1f * static_cast<f32>(key), 0.02f * static_cast<f32>(bone), -0.03f * static_cast<f32>(key)};
}

// ---- Interpolating 64 bones ----

struct PlainTrackQ {
  std::vector<f32> times;
  std::vector<Q_t> values;
};
struct PlainTrackV {
  std::vector<f32> times;
  std::vector<V_t> values;
};
struct PlainBone {
  Q_t rot;
  V_t pos, scale;
};

// The key pair around t by the same cursor walk as the tracks, in native
// floats; returns the fraction.
template <class Track>
f32 PlainSlice(const Track& track, u16* cursor, f32 t, int* k) {
  const int n = static_cast<int>(track.times.size());
  int c = std::min<int>(*cursor, n - 2);
  if (t < track.times[c]) {
    while (c > 0 && t < track.times[c]) --c;
  } else {
    while (c < n - 2 && t > track.times[c + 1]) ++c;
  }
  *cursor = static_cast<u16>(c);
  *k = c;
  const f32 t0 = track.times[c], t1 = track.times[c + 1];
  return t1 == t0 ? 0.0f : (t - t0) / (t1 - t0);
}

V_t Lerp(const V_t& a, const V_t& b, f32 t) {
  return V_t{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

void BenchInterpolation() {
  discwriter::RigAnimation rig;
  std::vector<PlainTrackQ> rots(kBones);
  std::vector<PlainTrackV> poss(kBones), scales(kBones);
  for (int b = 0; b < kBones; ++b) {
    discwriter::AnimTrackWriter rot(ANIMKEY_LINQ), pos(ANIMKEY_LINV), scale(ANIMKEY_LINV);
    for (int k = 0; k < kKeys; ++k) {
      const f32 t = kKeyTicks * static_cast<f32>(k);
      const Q_t q = KeyRotation(b, k);
      const V_t p = KeyVector(b, k, 0.0f), s = KeyVector(b, k, 1.0f);
      rot.AddKey(t, {q.x, q.y, q.z, q.w});
      pos.AddKey(t, {p.x, p.y, p.z});
      scale.AddKey(t, {s.x, s.y, s.z});
      rots[b].times.push_back(t);
      rots[b].values.push_back(q);
      poss[b].times.push_back(t);
      poss[b].values.push_back(p);
      scales[b].times.push_back(t);
      scales[b].values.push_back(s);
    }
    rig.entries.push_back({static_cast<u16>(b + 1), pos, rot, scale});
  }
  const std::vector<u8> bytes = discwriter::SkelAnimStreamBytes(rig);
  auto* anim = static_cast<SkelAnim*>(_Mem_AllocAlign(static_cast<u32>(bytes.size()), ALIGN_32));
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<u8*>(anim));
  if (!SkelAnim_ResolveStreamed(anim, bytes.size())) return;

  discwriter::RigSkeleton skeleton;
  for (int b = 0; b < kBones; ++b) skeleton.bones.push_back({static_cast<u16>(b + 1), b - 1});
  const std::vector<u8> skeletonBytes = discwriter::BoneArrayBytes(skeleton);
  auto* pose = static_cast<BoneArray*>(_Mem_AllocAlign(static_cast<u32>(skeletonBytes.size()), ALIGN_32));
  std::copy(skeletonBytes.begin(), skeletonBytes.end(), reinterpret_cast<u8*>(pose));
  std::vector<short> translation(kBones);
  for (int b = 0; b < kBones; ++b) translation[b] = static_cast<short>(b);

  // Playback moves on by a frame at 60 a second and wraps over the length.
  const f32 length = kKeyTicks * (kKeys - 1);
  std::vector<u16> cursors(3 * kBones, 0);
  f32 engineTime = 0;
  auto engine = [&] {
    engineTime = std::fmod(engineTime + 80.0f, length);
    BoneArray_Animate(pose, anim, translation.data(), engineTime, cursors.data());
    gSink = BoneArray_Bone(pose, kBones - 1)->rot.w.get();
  };

  std::vector<PlainBone> plain(kBones);
  std::vector<u16> plainCursors(3 * kBones, 0);
  f32 time = 0;
  auto reference = [&] {
    time = std::fmod(time + 80.0f, length);
    for (int b = 0; b < kBones; ++b) {
      int k = 0;
      f32 f = PlainSlice(rots[b], &plainCursors[3 * b], time, &k);
      Q_Slerp(&plain[b].rot, &rots[b].values[k], &rots[b].values[k + 1], f);
      f = PlainSlice(poss[b], &plainCursors[3 * b + 1], time, &k);
      plain[b].pos = Lerp(poss[b].values[k], poss[b].values[k + 1], f);
      f = PlainSlice(scales[b], &plainCursors[3 * b + 2], time, &k);
      plain[b].scale = Lerp(scales[b].values[k], scales[b].values[k + 1], f);
    }
    gSink = plain[kBones - 1].rot.w;
  };
  Report("interpolate 64 bones", Compare(engine, reference));
  Mem_Free(pose);
  Mem_Free(anim);
}

// ---- Skinning 10,000 vertices ----

Mtx_t BoneMatrix(int b, f32 angle) {
  const Q_t q = KeyRotation(b, static_cast<int>(angle * 10));
  const V_t p{0.1f * static_cast<f32>(b), 1, -0.5f};
  Mtx_t m;
  Mtx_QV(&m, &q, &p);
  return m;
}

struct PlainVertex {
  V_t pos;
  int boneA, boneB;
  f32 weightA, weightB;
};

V_t MulPoint(const Mtx_t& m, const V_t& p) {
  return V_t{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
             p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
             p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

void BenchSkinning(u8 mode, const char* what) {
  const bool pairs = mode == SKIN4_MODE_PAIRS;
  discwriter::RigSkin rig;
  rig.mode = mode;
  std::vector<PlainVertex> plainVertices;
  for (int i = 0; i < kVertices; ++i) {
    discwriter::RigSkinVertex v;
    v.pos = V_t{0.001f * static_cast<f32>(i), 1.0f - 0.0005f * static_cast<f32>(i), 0.25f};
    v.boneA = static_cast<u32>(i % kBones);
    v.boneB = static_cast<u32>((i * 7 + 3) % kBones);
    v.weightA = pairs ? 0.3f : 1.0f;
    v.weightB = pairs ? 0.7f : 0.0f;
    rig.vertices.push_back(v);
    plainVertices.push_back({v.pos, static_cast<int>(v.boneA), static_cast<int>(v.boneB), v.weightA, v.weightB});
  }
  const std::vector<u8> bytes = discwriter::Skin4RomBytes(rig);
  auto* rom = static_cast<Skin4Rom*>(_Mem_AllocAlign(static_cast<u32>(bytes.size()), ALIGN_32));
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<u8*>(rom));
  Skin4Rom_FixPtrs(rom);

  std::vector<Mtx_t> bind(kBones), bones(kBones);
  for (int b = 0; b < kBones; ++b) {
    const Mtx_t bindPose = BoneMatrix(b, 0.0f);
    Mtx_Inverse(&bind[b], &bindPose);
    bones[b] = BoneMatrix(b, 0.7f);
  }
  Skin4* skin = Skin4_New(rom, bind.data(), kBones, kVertices);
  if (skin == nullptr) return;
  std::vector<V_t> out(kVertices);
  auto engine = [&] {
    Skin4_Xform(skin, kBones, bones.data(), out.data(), nullptr);
    gSink = out[kVertices - 1].x;
  };

  Mtx_t base;
  PSMTX44Identity(base.m);
  std::vector<Mtx_t> combined(kBones);
  std::vector<V_t> plainOut(kVertices);
  auto reference = [&] {
    for (int b = 0; b < kBones; ++b) {
      PSMTX44Concat(base.m, bind[b].m, combined[b].m);
      PSMTX44Concat(combined[b].m, bones[b].m, combined[b].m);
    }
    for (int i = 0; i < kVertices; ++i) {
      const PlainVertex& v = plainVertices[i];
      const V_t a = MulPoint(combined[v.boneA], v.pos);
      if (pairs) {
        const V_t b = MulPoint(combined[v.boneB], v.pos);
        plainOut[i] = V_t{v.weightA * a.x + v.weightB * b.x, v.weightA * a.y + v.weightB * b.y,
                          v.weightA * a.z + v.weightB * b.z};
      } else {
        plainOut[i] = a;
      }
    }
    gSink = plainOut[kVertices - 1].x;
  };
  const Times times = Compare(engine, reference);
  f32 worst = 0;
  for (int i = 0; i < kVertices; ++i) {
    worst = std::max({worst, std::fabs(out[i].x - plainOut[i].x), std::fabs(out[i].y - plainOut[i].y),
                      std::fabs(out[i].z - plainOut[i].z)});
  }
  Report(what, times);
  std::printf("%-34s largest difference between the two %g\n", "", static_cast<double>(worst));
  Skin4_Delete(skin);
  Mem_Free(rom);
}

}  // namespace

int main() {
  Mem_InitCoreHeaps();
  BenchInterpolation();
  BenchSkinning(SKIN4_MODE_SINGLES, "skin 10,000 vertices, one bone");
  BenchSkinning(SKIN4_MODE_PAIRS, "skin 10,000 vertices, two bones");
  return 0;
}
