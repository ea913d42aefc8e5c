/*
 * Draws lamp glows, their streaks on the ground and their trails as additive passes. Halos that
 * share a descriptor id share a group, and a fixed-size hash table owned by a single manager holds
 * the groups. In a frame, Update samples the camera's movement and marks the halos outside the
 * screen frustum; Render then queues callbacks that walk the groups and draw what is left
 * unmarked. The passes therefore rely on the flags and trail offsets from the last Update. Create
 * must come first, since without a manager the static calls do nothing.
 */
#include "render/halomgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/descmgr.h"
#include "core/hashfixed.h"
#include "core/snipgeom.h"
#include "core/vecops.h"
#include "host/os.h"
#include "render/core/nimbra.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

using namespace vecops;

HaloMgr* HaloMgr::mpMgr = nullptr;

namespace {

constexpr u32 kGroupBuckets = 21;
// Serves both as the table's node count and as the limit AddHalo checks before it inserts a group.
constexpr u32 kGroupNodes = 64;
constexpr f32 kPi = 3.14159265f;

f32 Clamp01(f32 x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// Where the halo is and where it faces this frame.
struct Placed {
  V_t p;
  V_t n;
};

// Without a placement matrix the ROM position and direction are taken as world values. With one,
// both are transformed afresh on each call, so a halo follows a moving matrix.
Placed Place(const HaloGroup::Instance& h) {
  const RomHalo& r = *h.rom;
  Placed out{{r.position[0].get(), r.position[1].get(), r.position[2].get()},
             {r.direction[0].get(), r.direction[1].get(), r.direction[2].get()}};
  if (h.placement != nullptr) {
    // The copy keeps the inputs apart from the outputs of the two multiplications.
    const Placed local = out;
    Mtx_MulV(h.placement, &local.p, &out.p);
    Mtx_MulV3(h.placement, &local.n, &out.n);
  }
  return out;
}

// The halo's place moved towards the eye by the descriptor's z offset, and
// its distance from the eye before the move.
Placed Approach(const HaloGroup::Instance& h, const HaloDesc& d, const V_t& eye, f32* distance) {
  Placed at = Place(h);
  const V_t toEye = Sub(eye, at.p);
  *distance = std::sqrt(LenSq(toEye));
  // The distance is already stored, so the offset shifts only where the glow is drawn and leaves
  // its size and brightness alone.
  at.p = Add(at.p, Scale(Unit(toEye), d.zOffset.get()));
  return at;
}

// The size of the glow at distance d: fade_size is added in full at fade_min
// or nearer and not at all from fade_max on.
f32 FadedSize(const HaloDesc& d, f32 distance) {
  const f32 fadeMax = d.fadeMax.get();
  // A descriptor without a fade range keeps its base size (no division by 0).
  const f32 s = fadeMax > 0.0f ? std::clamp(distance, d.fadeMin.get(), std::max(d.fadeMin.get(), fadeMax)) / fadeMax
                               : 1.0f;
  // With fade_max 40, fade_min 4, fade_size 1.5 and radius 0.6, a distance of 20 gives s = 0.5 and
  // a size of 0.75 * 1.5 + 0.6 = 1.725. From 40 on, s is 1 and only the radius is left; at 4 or
  // nearer s stays 0.1, which gives 2.085. The inner max keeps the upper bound of std::clamp from
  // falling below the lower one, which would be undefined.
  return (1.0f - s * s) * d.fadeSize.get() + d.radius.get();
}

f32 Facing(const HaloDesc& d, const V_t& n, const V_t& camZ) {
  // Clamping comes before squaring, or a halo turned away would brighten again. With view_angle
  // 0.3, a dot product of 0.5 gives 0.8 squared, 0.64, and one of -0.3 or less gives 0.
  const f32 f = Clamp01(d.viewAngle.get() + Dot(n, camZ));
  return f * f;
}

// The glow and trail brightness: faces the camera, and fades in over the
// nearest 5 units.
f32 Brightness(const HaloDesc& d, const V_t& n, const V_t& camZ, f32 distance) {
  // At 2 units the first factor is 0.4, so a glow does not flare up as the camera passes through
  // it.
  return std::min(0.2f * distance, 1.0f) * Facing(d, n, camZ);
}

// The additive drawing state of every pass, and what follows it.
void BeginAdditive(u32 texture) {
  glEnable(GL_TEXTURE_2D);
  // With depth writes off, overlapping glows add up instead of cutting each other out.
  glDepthMask(0);
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_ONE, GX_BL_ONE);
  glDisable(GL_CULL_FACE);
  glBindTexture(GL_TEXTURE_2D, texture);
}

// Sets fixed values rather than restoring saved ones, so what is drawn after a pass starts with
// culling and depth writes on, blending and texturing off.
void EndAdditive() {
  glEnable(GL_CULL_FACE);
  glDepthMask(1);
  glDisable(GL_BLEND);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glDisable(GL_TEXTURE_2D);
}

// Each pass draws with fog off and puts it back as it was.
template <typename Fn>
void WithoutFog(Fn draw) {
  const u8 fog = glIsEnabled(GL_FOG);
  glDisable(GL_FOG);
  draw();
  if (fog != 0) glEnable(GL_FOG);
}

void RenderHaloCB(void* mgr) { HaloMgr::RenderCB_Halo(static_cast<HaloMgr*>(mgr)); }
void RenderReflectCB(void* mgr) { HaloMgr::RenderCB_Reflect(static_cast<HaloMgr*>(mgr)); }
void RenderTrailCB(void* mgr) { HaloMgr::RenderCB_Trail(static_cast<HaloMgr*>(mgr)); }

void Halogroup_Render_Halo_CB(HashFixed*, u32, void* group, void*) { static_cast<HaloGroup*>(group)->Render_Halo(); }
void Halogroup_Render_Reflect_CB(HashFixed*, u32, void* group, void*) {
  static_cast<HaloGroup*>(group)->Render_Reflect();
}
void Halogroup_Render_Trail_CB(HashFixed*, u32, void* group, void*) { static_cast<HaloGroup*>(group)->Render_Trail(); }

}  // namespace

// ---- Groups ----

bool HaloGroup::AddHalo(const RomHalo* rom, const Mtx_t* placement, const f32* height) {
  // The instance array has a fixed size; a halo beyond it is reported and refused.
  if (mnCount >= kMaxHalos) {
    OSReport("HaloGroup: %u halos of one kind already; one more is not drawn\n", kMaxHalos);
    return false;
  }
  // The instance holds the three pointers, not copies, so what they point to must outlive the
  // halo. Both cull flags start at 0, so a new halo may be drawn before its first Cull.
  maInstances[mnCount++] = Instance{rom, placement, height, 0, 0};
  return true;
}

void HaloGroup::RemoveHalo(const RomHalo* rom) {
  for (u32 i = 0; i < mnCount; ++i) {
    if (maInstances[i].rom != rom) continue;
    // The last instance fills the gap, so the order of instances changes. One call removes one
    // match, even if the same halo was added twice.
    maInstances[i] = maInstances[--mnCount];
    return;
  }
}

void HaloGroup::Cull() {
  const f32 radius = mpDesc->radius.get();
  for (u32 i = 0; i < mnCount; ++i) {
    Instance& h = maInstances[i];
    const Placed at = Place(h);
    const Sphere glow{at.p, radius};
    h.culled = Frustum_x_Sphere(&Nimbra_ScreenFrustum, &glow) == FRUSTUM_OUTSIDE ? 1 : 0;
    // The streak lies on the ground under the halo.
    const f32 y = 0.2f + (h.height != nullptr ? *h.height : 0.0f);
    // The sphere is widened by the height between streak and halo. For a halo at height 5 over
    // ground 0 with radius 0.6, y is 0.2 and the radius becomes 0.6 + 4.8 = 5.4, so a streak can
    // stay in view after its lamp has left it.
    const Sphere streak{{at.p.x, y, at.p.z}, radius + std::fabs(y - at.p.y)};
    h.reflectCulled = Frustum_x_Sphere(&Nimbra_ScreenFrustum, &streak) == FRUSTUM_OUTSIDE ? 1 : 0;
  }
}

void HaloGroup::Render_Halo() const {
  if (mnCount != 0) WithoutFog([this] { RenderW32_Halo(); });
}
void HaloGroup::Render_Reflect() const {
  // A texture id of 0 switches the pass off before any drawing state is touched.
  if (mnCount != 0 && mpDesc->reflectionTexture.get() != 0) WithoutFog([this] { RenderW32_Reflect(); });
}
void HaloGroup::Render_Trail() const {
  if (mnCount != 0 && mpDesc->trailTexture.get() != 0) WithoutFog([this] { RenderW32_Trail(); });
}

void HaloGroup::RenderW32_Halo() const {
  const HaloDesc& d = *mpDesc;
  const HaloMgr& mgr = *HaloMgr::mpMgr;
  const Mtx_t& cam = Nimbra_CamToWorldMtx;
  // Row 3 of the camera-to-world matrix is the eye's position and row 2 the camera's z axis, both
  // in world space.
  const V_t eye = MtxRow(cam, 3), camZ = MtxRow(cam, 2);
  BeginAdditive(d.texture.get());
  for (u32 i = 0; i < mnCount; ++i) {
    const Instance& h = maInstances[i];
    // Intensity acts only as a switch here: 0 hides the halo, and other values do not scale its
    // brightness.
    if (h.culled != 0 || h.rom->intensity.get() == 0.0f) continue;
    f32 distance;
    const Placed at = Approach(h, d, eye, &distance);
    const f32 size = FadedSize(d, distance);
    const f32 b = Brightness(d, at.n, camZ, distance);
    glBegin(GX_TRIANGLEFAN);
    for (const HaloMgr::FanEntry& e : mgr.maFan) {
      const V_t local{e.direction[0], e.direction[1], e.direction[2]};
      V_t dir;
      Mtx_MulV3(&cam, &local, &dir);
      // Pulls a rim vertex towards the centre the more it points away from the halo's direction.
      // With light_angle 0 and a halo facing sideways, the rim on the facing side (dot 1) keeps
      // its full size and the opposite side (dot -1) collapses onto the centre. The centre entry
      // has position 0, so its w has no effect.
      const f32 w = Clamp01(d.lightAngle.get() + Dot(dir, at.n));
      const V_t corner{e.position[0] * w * size, e.position[1] * w * size, e.position[2] * w * size};
      V_t offset;
      // The corner is turned from the camera's plane into world space, so the fan faces the
      // camera; the halo's world position is added afterwards.
      Mtx_MulV3(&cam, &corner, &offset);
      glColor4f(d.colour[0].get() * b, d.colour[1].get() * b, d.colour[2].get() * b, 1.0f);
      glTexCoord2f(e.u, e.v);
      glVertex3f(at.p.x + offset.x, at.p.y + offset.y, at.p.z + offset.z);
    }
    glEnd();
  }
  EndAdditive();
}

void HaloGroup::RenderW32_Reflect() const {
  const HaloDesc& d = *mpDesc;
  const Mtx_t& cam = Nimbra_CamToWorldMtx;
  const V_t eye = MtxRow(cam, 3), camZ = MtxRow(cam, 2), camX = MtxRow(cam, 0);
  BeginAdditive(d.reflectionTexture.get());
  for (u32 i = 0; i < mnCount; ++i) {
    const Instance& h = maInstances[i];
    if (h.reflectCulled != 0 || h.rom->intensity.get() == 0.0f) continue;
    // Uses Place rather than Approach: the z offset is meant for the glow and does not move the
    // streak.
    const Placed at = Place(h);
    const f32 b = Facing(d, at.n, camZ);
    // Black adds nothing under additive blending, so the quad can be skipped.
    if (b == 0.0f) continue;
    const f32 distance = std::sqrt(LenSq(Sub(eye, at.p)));
    const f32 ground = h.height != nullptr ? *h.height : 0.0f;
    // This is half the width, as the quad reaches w to either side of the halo.
    const f32 w = 3.0f * FadedSize(d, distance);
    const f32 top = 2.0f * ground - 0.4f - w * camX.y;
    glColor4f(d.colour[0].get() * b, d.colour[1].get() * b, d.colour[2].get() * b, 1.0f);
    glBegin(GX_QUADS);
    glTexCoord2f(0, 1);
    // The two corners of a side share x and z, so the quad stands upright, spread along the
    // horizontal part of the camera's x axis.
    glVertex3f(at.p.x - w * camX.x, top, at.p.z - w * camX.z);
    glTexCoord2f(0, 0);
    glVertex3f(at.p.x - w * camX.x, ground, at.p.z - w * camX.z);
    glTexCoord2f(1, 0);
    glVertex3f(at.p.x + w * camX.x, ground, at.p.z + w * camX.z);
    glTexCoord2f(1, 1);
    glVertex3f(at.p.x + w * camX.x, top, at.p.z + w * camX.z);
    glEnd();
  }
  EndAdditive();
}

void HaloGroup::RenderW32_Trail() const {
  const HaloMgr& mgr = *HaloMgr::mpMgr;
  // Leaves before BeginAdditive, so no state needs putting back. The offsets are null when their
  // allocation failed.
  if (!mgr.mbTrails || mgr.mpNearOffsets == nullptr || mgr.mpFarOffsets == nullptr) return;
  const HaloDesc& d = *mpDesc;
  const Mtx_t& cam = Nimbra_CamToWorldMtx;
  const V_t eye = MtxRow(cam, 3), camZ = MtxRow(cam, 2);
  const f32 hw = 0.5f * d.radius.get();
  BeginAdditive(d.trailTexture.get());
  for (u32 i = 0; i < mnCount; ++i) {
    const Instance& h = maInstances[i];
    if (h.culled != 0 || h.rom->intensity.get() == 0.0f) continue;
    f32 distance;
    const Placed at = Approach(h, d, eye, &distance);
    const f32 b = Brightness(d, at.n, camZ, distance);
    V_t upper[HaloMgr::kTrailPoints], lower[HaloMgr::kTrailPoints];
    for (int k = 0; k < HaloMgr::kTrailPoints; ++k) {
      const f32* nearOff = mgr.mpNearOffsets[k].xyz;
      const f32* farOff = mgr.mpFarOffsets[k].xyz;
      // The camera's movement is known at local z 1 and 500, and varies linearly along that axis.
      // Since 0.002 is about 1 / 499, this extends the line to local z of about 1 - distance, the
      // halo's side of the eye. At distance 100 it is near + 0.2 * (near - far). If the camera
      // only slides without turning, near and far are equal and distance makes no difference.
      const V_t t{nearOff[0] + (nearOff[0] - farOff[0]) * 0.002f * distance,
                  nearOff[1] + (nearOff[1] - farOff[1]) * 0.002f * distance,
                  nearOff[2] + (nearOff[2] - farOff[2]) * 0.002f * distance};
      // The rim vectors already carry their weight from Render, so the ribbon narrows along with
      // its brightness.
      const V_t rim = Scale(V_t{mgr.maRim[k].xyz[0], mgr.maRim[k].xyz[1], mgr.maRim[k].xyz[2]}, hw);
      // Offsets are past minus present, so subtracting them puts a point where the halo used to
      // appear. If the camera moved 1 along x, t is -0.35 and the trail point lies at +0.35.
      upper[k] = Sub(Add(at.p, rim), t);
      lower[k] = Sub(Sub(at.p, rim), t);
    }
    auto vertex = [&](const V_t& v, int k, f32 tv) {
      const f32 c = b * mgr.maRim[k].weight;
      glColor4f(d.colour[0].get() * c, d.colour[1].get() * c, d.colour[2].get() * c, 1.0f);
      glTexCoord2f(0.5f, tv);
      glVertex3f(v.x, v.y, v.z);
    };
    glBegin(GX_QUADS);
    // Starts at 1 because a quad joins point k - 1 to point k.
    for (int k = 1; k < HaloMgr::kTrailPoints; ++k) {
      vertex(upper[k - 1], k - 1, 0.0f);
      vertex(lower[k - 1], k - 1, 1.0f);
      vertex(lower[k], k, 1.0f);
      vertex(upper[k], k, 0.0f);
    }
    glEnd();
  }
  EndAdditive();
}

// ---- The manager ----

HaloMgr::HaloMgr() : mpGroups(HashFixed_New(kGroupBuckets, kGroupNodes)) {
  // The fan: the centre, then six rim points round it (the last repeats the
  // first), each facing outwards in the camera's plane.
  maFan[0] = FanEntry{{0, 0, 0}, 0.5f, {0, 0, 1}, 0.5f};
  for (int i = 1; i < 8; ++i) {
    // The modulo gives entry 7 the same angle as entry 1, which closes the fan without a gap.
    // Entry 2 is at 60 degrees: c = 0.5, s = 0.866, so u = 0.75 and v = 0.067.
    const f32 a = static_cast<f32>((i - 1) % 6) * kPi / 3.0f;
    const f32 c = std::cos(a), s = std::sin(a);
    maFan[i] = FanEntry{{c, s, 0}, 0.5f + 0.5f * c, {c, s, 0}, 0.5f - 0.5f * s};
  }
  // Weight 0 at the halo itself gives the trail neither width nor colour there; it peaks at point
  // 1 with 0.21875 and falls to 0.03125 at point 7.
  for (int k = 0; k < kTrailPoints; ++k)
    maRim[k] = TrailPoint{{0, 0, 0}, k == 0 ? 0.0f : 0.25f * static_cast<f32>(8 - k) / 8.0f};
  TrailPoint** histories[] = {&mpNearSamples, &mpNearOffsets, &mpFarSamples, &mpFarOffsets};
  for (TrailPoint** h : histories) {
    *h = static_cast<TrailPoint*>(_Mem_AllocAlign(sizeof(TrailPoint) * kTrailPoints, ALIGN_32));
    // Zeroed offsets give a trail of no length until the first sample. If a buffer is missing,
    // sampling and trail drawing are skipped while glows and streaks still work.
    if (*h != nullptr) std::memset(*h, 0, sizeof(TrailPoint) * kTrailPoints);
  }
}

HaloMgr::~HaloMgr() {
  for (TrailPoint* h : {mpNearSamples, mpNearOffsets, mpFarSamples, mpFarOffsets}) Mem_Free(h);
  if (mpGroups != nullptr) {
    // The groups are deleted while the table can still be walked.
    HashFixed_Call(mpGroups, DeleteGroup, nullptr);
    HashFixed_Delete(mpGroups);
  }
}

void HaloMgr::DeleteGroup(HashFixed*, u32, void* group, void*) { delete static_cast<HaloGroup*>(group); }
void HaloMgr::CullGroup(HashFixed*, u32, void* group, void*) { static_cast<HaloGroup*>(group)->Cull(); }

void HaloMgr::Create() {
  // A second call keeps the existing manager and its halos.
  if (mpMgr == nullptr) mpMgr = new HaloMgr();
}

void HaloMgr::Destroy() {
  // Callbacks queued by Render carry this pointer, so they must have run before the manager is
  // destroyed.
  delete mpMgr;
  mpMgr = nullptr;
}

HaloGroup* HaloMgr::FindGroup(u32 desc) {
  if (mpMgr == nullptr || mpMgr->mpGroups == nullptr) return nullptr;
  return static_cast<HaloGroup*>(HashFixed_Find(mpMgr->mpGroups, desc));
}

int HaloMgr::AddHalo(const RomHalo* rom, const Mtx_t* placement, const f32* height) {
  if (mpMgr == nullptr || rom == nullptr || mpMgr->mpGroups == nullptr) return 0;
  const u32 id = rom->desc.get();
  HaloGroup* group = FindGroup(id);
  if (group == nullptr) {
    // The descriptor is looked up only for the first halo of a kind, so its file has to be loaded
    // by then. Later halos join the existing group.
    const auto* desc = static_cast<const HaloDesc*>(DescMgr::FindID(static_cast<int>(id), kHaloDescTypeId));
    if (desc == nullptr) {
      OSReport("HaloMgr: no halo descriptor %08X is loaded; its halo is not drawn\n", id);
      return 0;
    }
    // Checked before the group is created, so that the insert has a free node.
    if (HashFixed_NumEntries(mpMgr->mpGroups) >= kGroupNodes) {
      OSReport("HaloMgr: %u kinds of halo already; %08X is not drawn\n", kGroupNodes, id);
      return 0;
    }
    group = new HaloGroup(desc);
    if (group == nullptr) return 0;
    HashFixed_Insert(mpMgr->mpGroups, id, group);
  }
  return group->AddHalo(rom, placement, height) ? 1 : 0;
}

int HaloMgr::RemoveHalo(const RomHalo* rom) {
  if (rom == nullptr) return 0;
  if (HaloGroup* group = FindGroup(rom->desc.get())) group->RemoveHalo(rom);
  // Returns 1 even if the halo was not found; only a null pointer gives 0. An emptied group stays
  // in the table and still counts towards the limit, but its passes draw nothing.
  return 1;
}

void HaloMgr::ResetHaloTrailHistory() {
  if (mpMgr == nullptr) return;
  mpMgr->mnNext = 0;
  mpMgr->mfClock = 0.0f;
  // A last-sample time of 0 marks the history as empty, so the next sample refills it. After a
  // camera cut this avoids a trail stretching from the old view.
  mpMgr->mfLastSample = 0.0f;
}

void HaloMgr::SampleTrail(float dt) {
  if (mpNearSamples == nullptr || mpNearOffsets == nullptr || mpFarSamples == nullptr || mpFarOffsets == nullptr)
    return;
  mfClock += dt;
  // A long frame yields one sample, however many intervals it spans.
  if (mfClock <= mfLastSample + kSampleInterval) return;
  const V_t nearLocal{0, 0, 1}, farLocal{0, 0, 500};
  V_t nearPoint, farPoint;
  Mtx_MulV(&Nimbra_CamToWorldMtx, &nearLocal, &nearPoint);
  Mtx_MulV(&Nimbra_CamToWorldMtx, &farLocal, &farPoint);
  auto store = [](TrailPoint& t, const V_t& v) {
    t.xyz[0] = v.x;
    t.xyz[1] = v.y;
    t.xyz[2] = v.z;
  };
  // After a reset mnNext is 0, so slot 0, which this loop leaves out, is written by the normal
  // store below.
  if (mfLastSample == 0.0f) {
    // The first sample fills the history: the trail starts with no length.
    for (int k = 1; k < kTrailPoints; ++k) {
      store(mpNearSamples[k], nearPoint);
      store(mpFarSamples[k], farPoint);
    }
  }
  mfLastSample = mfClock;
  store(mpNearSamples[mnNext], nearPoint);
  store(mpFarSamples[mnNext], farPoint);
  mnNext = (mnNext + 1) % kTrailPoints;
  for (int k = 0; k < kTrailPoints; ++k) {
    // Once advanced, mnNext is the oldest slot, so k runs from oldest to newest. With mnNext 3 the
    // order is 3, 4 and on round to 2.
    const int slot = (mnNext + k) % kTrailPoints;
    for (int c = 0; c < 3; ++c) {
      // Filling from 7 down puts the newest sample at index 0, where its offset is zero because it
      // is the current point, and the oldest at the tail. The factor 0.35 shortens the trail.
      mpNearOffsets[7 - k].xyz[c] = (mpNearSamples[slot].xyz[c] - (&nearPoint.x)[c]) * 0.35f;
      mpFarOffsets[7 - k].xyz[c] = (mpFarSamples[slot].xyz[c] - (&farPoint.x)[c]) * 0.35f;
    }
  }
}

void HaloMgr::Update(float dt) {
  if (mpMgr == nullptr) return;
  // With trails off the clock stands still too.
  if (mpMgr->mbTrails) mpMgr->SampleTrail(dt);
  if (mpMgr->mpGroups != nullptr) HashFixed_Call(mpMgr->mpGroups, CullGroup, nullptr);
}

void HaloMgr::Render() {
  if (mpMgr == nullptr) return;
  // The world's down as the camera sees it spreads the trail across.
  const V_t down{0, -1, 0};
  V_t rim;
  Mtx_MulV3(&Nimbra_WorldToCamMtx, &down, &rim);
  for (TrailPoint& r : mpMgr->maRim) {
    // Computed afresh from the weight, so nothing builds up from frame to frame.
    r.xyz[0] = rim.x * r.weight;
    r.xyz[1] = rim.y * r.weight;
    r.xyz[2] = rim.z * r.weight;
  }
  // Passed by address, so it is static and outlives this call.
  static const V_t kQueuePosition{0, 0, 0};
  RenderObj_AddCB(RENDERBIN_HALOS, 0, RenderHaloCB, mpMgr, &kQueuePosition);
  RenderObj_AddCB(RENDERBIN_GROUND, 0, RenderReflectCB, mpMgr, &kQueuePosition);
  if (mpMgr->mbTrails) RenderObj_AddCB(RENDERBIN_HALOS, 0, RenderTrailCB, mpMgr, &kQueuePosition);
}

void HaloMgr::RenderCB_Halo(HaloMgr* mgr) {
  if (mgr != nullptr && mgr->mpGroups != nullptr) HashFixed_Call(mgr->mpGroups, Halogroup_Render_Halo_CB, nullptr);
}
void HaloMgr::RenderCB_Reflect(HaloMgr* mgr) {
  if (mgr != nullptr && mgr->mpGroups != nullptr)
    HashFixed_Call(mgr->mpGroups, Halogroup_Render_Reflect_CB, nullptr);
}
void HaloMgr::RenderCB_Trail(HaloMgr* mgr) {
  if (mgr != nullptr && mgr->mpGroups != nullptr) HashFixed_Call(mgr->mpGroups, Halogroup_Render_Trail_CB, nullptr);
}
