/*
 * Turns a point and a surface normal into textured quads and strips, stores them in fixed rings
 * and draws them blended. AddDecal builds two tangents, writes a quad into the ring of its texture
 * and, on a near-vertical surface, may start a strip through AddLarge. Update then stretches the
 * strips, and Render queues RenderCB, which draws strips first and quads second. The state hangs
 * off the single object in mpMgr, so Create comes first; without it, adding, updating and drawing
 * do nothing.
 */
#include "render/decalmgr.h"

#include <cmath>
#include <cstring>

#include "core/vecops.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

using namespace vecops;

DecalMgr* DecalMgr::mpMgr = nullptr;

namespace {

template <typename T>
T* AllocArray(u32 count) {
  // Null when the allocation fails, which the users of these arrays test for. No constructor runs,
  // so zero bytes must be a valid start for T.
  void* block = _Mem_AllocAlign(static_cast<u32>(sizeof(T)) * count, ALIGN_32);
  if (block != nullptr) std::memset(block, 0, sizeof(T) * count);
  return static_cast<T*>(block);
}

GXVec3 Gx(const V_t& v) {
  GXVec3 out;
  out.x = v.x;
  out.y = v.y;
  out.z = v.z;
  return out;
}

// The surface's two tangents: across the up vector when given, else the
// surface's own axes (a floor runs along -z and -x, a wall along its plane).
void Tangents(const V_t& n, const V_t* up, V_t* t1, V_t* t2) {
  // Without an up vector, the floor normal (0, 1, 0) gives t1 = (0, 0, -1) and t2 = (-1, 0, 0);
  // the wall normal (1, 0, 0) gives t1 = (0, 0, 1) and t2 = (0, -1, 0). Choosing by the largest
  // component keeps t1 from coming out as zero for a nonzero normal.
  if (up != nullptr) {
    *t1 = Cross(n, *up);
  } else if (std::fabs(n.x) > std::fabs(n.y) && std::fabs(n.x) > std::fabs(n.z)) {
    *t1 = V_t{-n.z, 0.0f, n.x};
  } else {
    *t1 = V_t{0.0f, n.z, -n.y};
  }
  *t2 = Unit(Cross(n, *t1));
  *t1 = Unit(*t1);
}

void RenderDecalsCB(void* mgr) { DecalMgr::RenderCB(static_cast<DecalMgr*>(mgr)); }

}  // namespace

DecalMgr::DecalMgr() {
  for (Group& g : maGroups) {
    g = Group{kQuadsPerGroup, 0, 0, 0, AllocArray<Quad>(kQuadsPerGroup), AllocArray<GXVec3>(4 * kQuadsPerGroup)};
  }
  std::memset(maLarge, 0, sizeof maLarge);
  mpIndices = AllocArray<be_u16>(4 * kQuadsPerGroup);
  mpTexCoords = AllocArray<GXTexCoord2>(4 * kQuadsPerGroup);
  // The indices count from the start of a group's own vertex array, so one table of 400 serves all
  // eight groups, as do the texture coordinates.
  for (int i = 0; mpIndices != nullptr && i < 4 * kQuadsPerGroup; ++i) mpIndices[i] = static_cast<u16>(i);
  static constexpr f32 kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; mpTexCoords != nullptr && i < 4 * kQuadsPerGroup; ++i) {
    mpTexCoords[i].s = kCorners[i % 4][0];
    mpTexCoords[i].t = kCorners[i % 4][1];
  }
}

DecalMgr::~DecalMgr() {
  for (Group& g : maGroups) {
    Mem_Free(g.quads);
    Mem_Free(g.vertices);
  }
  Mem_Free(mpIndices);
  Mem_Free(mpTexCoords);
}

void DecalMgr::Create() {
  if (mpMgr == nullptr) mpMgr = new DecalMgr();
}

void DecalMgr::Destroy() {
  delete mpMgr;
  mpMgr = nullptr;
}

void DecalMgr::Flush() {
  if (mpMgr == nullptr) return;
  // Old vertices stay in memory; the zero count alone keeps them from being drawn.
  for (Group& g : mpMgr->maGroups) g.count = g.next = 0;
  mpMgr->mnNumLarge = mpMgr->mnNextLarge = 0;
}

DecalMgr::Group* DecalMgr::GroupFor(u32 texture) {
  for (Group& g : maGroups) {
    // Groups are claimed from the front and keep their texture until the manager goes, so a free
    // group is reached only after all the claimed ones and no later group can already hold this
    // texture.
    if (g.texture == 0 || g.texture == texture) {
      g.texture = texture;
      return &g;
    }
  }
  return nullptr;
}

void DecalMgr::AddDecal(const V_t* pos, const V_t* normal, const V_t* up, float size, int texture, int largeTexture,
                        float largeSize, float rate, float maxLength) {
  if (mpMgr == nullptr || pos == nullptr || normal == nullptr) return;
  V_t t1, t2;
  Tangents(*normal, up, &t1, &t2);
  const V_t base = Add(*pos, Scale(*normal, kLift));

  // Texture 0 names no picture (a footprint step that lays only particles
  // passes it): it must not claim a group, whose quads would then be drawn
  // with whatever texture claims the group next.
  if (texture != 0) {
    Group* g = mpMgr->GroupFor(static_cast<u32>(texture));
    // Leaving here also skips the large decal below.
    if (g == nullptr || g->quads == nullptr || g->vertices == nullptr) return;
    Quad& q = g->quads[g->next];
    // Steps back half the size along both tangents to centre the quad on the point: for size 0.4,
    // by 0.2 each way.
    q.origin = Sub(Sub(base, Scale(t1, 0.5f * size)), Scale(t2, 0.5f * size));
    q.texture = static_cast<u32>(texture);
    q.edge1 = Scale(t1, size);
    q.edge2 = Scale(t2, size);
    // The corner order matches the texture coordinates set up in the constructor. Since t2 is the
    // normal crossed with t1, each quad winds the same way as seen from outside, which matters
    // because DrawQuads runs with culling on.
    GXVec3* v = g->vertices + 4 * g->next;
    v[0] = Gx(q.origin);
    v[1] = Gx(Add(q.origin, q.edge1));
    v[2] = Gx(Add(Add(q.origin, q.edge1), q.edge2));
    v[3] = Gx(Add(q.origin, q.edge2));
    // Until the ring is full, next equals count, so the filled slots are 0 to count - 1 and
    // DrawQuads can start at index 0. After slot 99 the oldest quad is overwritten.
    g->next = (g->next + 1) % g->capacity;
    if (g->count < g->capacity) ++g->count;
  }

  if (largeTexture != 0) {
    // A running decal needs a tangent that points straight down the surface.
    // It grows by sinking its near rows below the point, which lengthens the
    // strip only when the strip runs up from the point: a tangent pointing
    // down is turned round, or the near rows would sink through the far ones.
    const V_t down{0.0f, -1.0f, 0.0f};
    auto upwards = [&down](const V_t& t) { return Dot(down, t) > 0.0f ? Scale(t, -1.0f) : t; };
    // Both vectors have unit length, so the product is the cosine of the angle between them: above
    // 0.95 means within about 18 degrees of vertical. On a floor both products are 0 and no strip
    // starts.
    if (std::fabs(Dot(down, t2)) > 0.95f) {
      mpMgr->AddLarge(base, upwards(t2), t1, static_cast<u32>(largeTexture), largeSize, rate, maxLength);
    } else if (std::fabs(Dot(down, t1)) > 0.95f) {
      mpMgr->AddLarge(base, upwards(t1), t2, static_cast<u32>(largeTexture), largeSize, rate, maxLength);
    }
  }
}

void DecalMgr::AddLarge(const V_t& base, const V_t& along, const V_t& across, u32 texture, f32 s, f32 rate,
                        f32 maxLength) {
  Large& l = maLarge[mnNextLarge];
  V_t* p = l.v;
  // Odd points form the column at the base, even ones the column s to its side. The rows lie at 0,
  // 1/3, 2/3 and all of s up the surface.
  p[1] = base;
  p[0] = Add(base, Scale(across, s));
  p[2] = Add(p[0], Scale(along, 0.333f * s));
  p[3] = Add(p[1], Scale(along, 0.333f * s));
  p[4] = Add(p[0], Scale(along, 0.667f * s));
  p[5] = Add(p[1], Scale(along, 0.667f * s));
  p[6] = Add(p[0], Scale(along, s));
  p[7] = Add(p[1], Scale(along, s));
  l.texture = texture;
  l.rate = rate;
  l.maxLength = maxLength < 1.0f ? maxLength : 1.0f;
  mnNextLarge = (mnNextLarge + 1) % kNumLarge;
  if (mnNumLarge < kNumLarge) ++mnNumLarge;
}

void DecalMgr::Update(float dt) {
  if (mpMgr == nullptr) return;
  for (int i = 0; i < mpMgr->mnNumLarge; ++i) {
    Large& l = mpMgr->maLarge[i];
    // The height runs from the bottom row (v[0]) to the top row (v[7]). The two lower rows sink
    // together, so only the gap between the second and third rows stretches. At rate 0.5 and dt
    // 0.1 a step adds 0.05; a strip that starts at its maximum length or above does not grow.
    if (l.v[7].y - l.v[0].y >= l.maxLength) continue;
    for (int k = 0; k < 4; ++k) l.v[k].y -= l.rate * dt;
  }
}

void DecalMgr::Render() {
  // The queued callback holds this raw pointer, so the manager must outlive the drawing of the
  // bin.
  if (mpMgr != nullptr) RenderObj_AddCB(RENDERBIN_PERSONS, 1, RenderDecalsCB, mpMgr, nullptr);
}

void DecalMgr::DrawLarge() const {
  static constexpr f32 kCoords[8][2] = {{1, 0},      {0, 0},      {1, 0.333f}, {0, 0.333f},
                                        {1, 0.667f}, {0, 0.667f}, {1, 1},      {0, 1}};
  glColor4f(1, 1, 1, 1);
  glEnable(GL_BLEND);
  // A strip can wind either way, depending on which tangent runs along it and whether that one was
  // turned round, so culling would drop some of them.
  glDisable(GL_CULL_FACE);
  // Decals on one surface share a plane; without depth writes, overlapping ones blend rather than
  // hide each other.
  glDepthMask(0);
  glEnable(GL_TEXTURE_2D);
  for (int i = 0; i < mnNumLarge; ++i) {
    const Large& l = maLarge[i];
    glBindTexture(GL_TEXTURE_2D, l.texture);
    glBegin(GX_TRIANGLESTRIP);
    for (int k = 0; k < 8; ++k) {
      glTexCoord2f(kCoords[k][0], kCoords[k][1]);
      glVertex3f(l.v[k].x, l.v[k].y, l.v[k].z);
    }
    glEnd();
  }
  glDepthMask(1);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
}

void DecalMgr::DrawQuads() const {
  if (mpIndices == nullptr || mpTexCoords == nullptr) return;
  glColor4f(1, 1, 1, 1);
  glEnable(GL_BLEND);
  glDepthMask(0);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  for (const Group& g : maGroups) {
    if (g.count == 0 || g.vertices == nullptr) continue;
    glBindTexture(GL_TEXTURE_2D, g.texture);
    glTexCoordPointer(2, GL_FLOAT_ELEMENTS, 0, mpTexCoords);
    glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, g.vertices);
    // Four indices a quad: 3 quads draw indices 0 to 11.
    glDrawElements(GX_QUADS, static_cast<u32>(4 * g.count), GL_SHORT_ELEMENTS, mpIndices);
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDepthMask(1);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
}

void DecalMgr::RenderCB(DecalMgr* mgr) {
  if (mgr == nullptr) return;
  mgr->DrawLarge();
  mgr->DrawQuads();
}

const DecalMgr::Group* DecalMgr::GetGroup(int i) {
  return mpMgr != nullptr && i >= 0 && i < kNumGroups ? &mpMgr->maGroups[i] : nullptr;
}
const DecalMgr::Large* DecalMgr::GetLarge(int i) {
  // Only filled slots are given out, while GetGroup also returns groups that are still free.
  return mpMgr != nullptr && i >= 0 && i < mpMgr->mnNumLarge ? &mpMgr->maLarge[i] : nullptr;
}
int DecalMgr::GetNumLarge() { return mpMgr != nullptr ? mpMgr->mnNumLarge : 0; }
