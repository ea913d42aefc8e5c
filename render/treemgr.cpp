/*
 * Keeps the world's trees in one array, grouped by texture, and draws their particles as
 * camera-facing quads. AddTree places a new tree beside those of its texture, and RemoveTree
 * closes the gap without disturbing that order. Render only queues: it hands Tree_RenderCB to the
 * render bin with the tree as its argument, so a queued tree must live until the callback has run.
 * The calls work on the single manager, and do nothing before Create or after Destroy.
 */
#include "render/treemgr.h"

#include <algorithm>
#include <cmath>

#include "host/gx/gxenum.h"
#include "host/os.h"
#include "render/core/nimbra.h"
#include "render/gl/alphateststack.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

TreeMgr* TreeMgr::mpMgr = nullptr;

namespace {

// A visible tree's particles as quads facing the camera, each its half width
// and half height about its centre, in the tree's placement, textured with
// the set's picture and alpha-tested so the leaves' gaps show through.
void Tree_RenderCB(void* arg) {
  const auto* tree = static_cast<const TreeBase*>(arg);
  // Visibility is read when the callback runs, not when the tree is queued, so a change in between
  // still counts.
  if (!tree->IsVisible()) return;
  const RomTreeParticles* set = tree->Particles();
  const auto* p = reinterpret_cast<const RomTreeParticle*>(set + 1);
  // The camera's axes in the tree's frame (its placement is a rotation and
  // a translation).
  const Mtx_t& place = tree->Placement();
  const Mtx_t& cam = Nimbra_CamToWorldMtx;
  // Takes a world direction into the tree's frame by its dot product with each axis row of the
  // placement. This inverts a pure rotation; a scaled placement would need a true inverse.
  auto local = [&place](f32 x, f32 y, f32 z) {
    return V_t{x * place.m[0][0] + y * place.m[0][1] + z * place.m[0][2],
               x * place.m[1][0] + y * place.m[1][1] + z * place.m[1][2],
               x * place.m[2][0] + y * place.m[2][1] + z * place.m[2][2]};
  };
  // The first two rows of the camera matrix are its right and up axes. They are the same for the
  // whole set, so they are worked out once before the loop.
  const V_t right = local(cam.m[0][0], cam.m[0][1], cam.m[0][2]);
  const V_t up = local(cam.m[1][0], cam.m[1][1], cam.m[1][2]);
  glPushMultMatrixf(&place.m[0][0]);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glAlphaTestPushEXT();
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GX_GREATER, 0.5f);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, set->texture.get());
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glBegin(GX_QUADS);
  for (u32 i = 0; i < set->count.get(); ++i) {
    // Sizes are in 1/4096ths and positions in sixteenths, the latter stored z first: 2048 is a
    // half width of 0.5, and 40 a coordinate of 2.5.
    const f32 a = static_cast<f32>(p[i].f[3].get()) / 4096.0f;
    const f32 b = static_cast<f32>(p[i].f[7].get()) / 4096.0f;
    const V_t c{static_cast<f32>(p[i].f[2].get()) / 16.0f, static_cast<f32>(p[i].f[1].get()) / 16.0f,
                static_cast<f32>(p[i].f[0].get()) / 16.0f};
    const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& k : corners) {
      // Maps corners from -1..1 to 0..1 with the vertical turned over: the lower left corner (-1,
      // -1) gets (0, 1) and the upper right (1, 1) gets (1, 0).
      glTexCoord2f(0.5f * (k[0] + 1.0f), 0.5f * (1.0f - k[1]));
      glVertex3f(c.x + right.x * a * k[0] + up.x * b * k[1], c.y + right.y * a * k[0] + up.y * b * k[1],
                 c.z + right.z * a * k[0] + up.z * b * k[1]);
    }
  }
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glAlphaTestPopEXT();
  glEnable(GL_CULL_FACE);
  glPopMatrix();
}

}  // namespace

// The placement is copied but the particle set is only pointed at, so the set has to outlive the
// tree.
TreeBase::TreeBase(const Mtx_t* placement, const RomTreeParticles* particles)
    : mPlacement(*placement), mpParticles(particles) {
  // The box starts inside out so that the first particle sets both ends. Stored values reach about
  // 2056 at most, well within these limits. An empty set keeps them, which gives a centre of 0 and
  // a radius of about 173205.
  V_t lo{100000.0f, 100000.0f, 100000.0f}, hi{-100000.0f, -100000.0f, -100000.0f};
  const auto* p = reinterpret_cast<const RomTreeParticle*>(particles + 1);
  for (u32 i = 0; i < particles->count.get(); ++i) {
    const f32 a = static_cast<f32>(p[i].f[3].get()) / 4096.0f;
    const f32 b = static_cast<f32>(p[i].f[7].get()) / 4096.0f;
    const V_t c{static_cast<f32>(p[i].f[2].get()) / 16.0f, static_cast<f32>(p[i].f[1].get()) / 16.0f,
                static_cast<f32>(p[i].f[0].get()) / 16.0f};
    for (const V_t& q : {V_t{c.x - a, c.y - b, c.z}, V_t{c.x + a, c.y + b, c.z}}) {
      lo = V_t{std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
      hi = V_t{std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
    }
  }
  const V_t half{(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f};
  mCentre = V_t{lo.x + half.x, lo.y + half.y, lo.z + half.z};
  // Half the diagonal of the box: half extents of 3, 4 and 0 give a radius of 5.
  mfRadius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
}

void TreeMgr::Create() {
  if (mpMgr == nullptr) mpMgr = new TreeMgr();
}

void TreeMgr::Destroy() {
  if (mpMgr == nullptr) return;
  // The manager has no destructor that frees its trees, so they go first.
  for (u32 i = 0; i < mpMgr->mnCount; ++i) delete mpMgr->mapTrees[i];
  delete mpMgr;
  mpMgr = nullptr;
}

TreeBase* TreeMgr::AddTree(const Mtx_t* placement, const RomTreeParticles* particles) {
  if (mpMgr == nullptr || placement == nullptr || particles == nullptr) return nullptr;
  if (mpMgr->mnCount >= kMaxTrees) {
    OSReport("TreeMgr: %u trees already; one more is not added\n", kMaxTrees);
    return nullptr;
  }
  TreeBase* tree = new TreeBase(placement, particles);
  if (tree == nullptr) return nullptr;
  TreeBase** list = mpMgr->mapTrees;
  const u32 count = mpMgr->mnCount;
  // Finds the first tree of the same texture, or the end of the list: with textures A, A, B, B a
  // new B goes to index 2.
  u32 at = 0;
  while (at < count && list[at]->Texture() != tree->Texture()) ++at;
  // Shifts the tail up by one, starting from its last element because the ranges overlap. The
  // limit checked above guarantees the free slot.
  std::move_backward(list + at, list + count, list + count + 1);
  list[at] = tree;
  ++mpMgr->mnCount;
  return tree;
}

void TreeMgr::RemoveTree(TreeBase* tree) {
  if (mpMgr == nullptr || tree == nullptr) return;
  TreeBase** list = mpMgr->mapTrees;
  TreeBase** end = list + mpMgr->mnCount;
  // Searched by address alone, so a pointer that is not listed is neither read nor deleted.
  TreeBase** found = std::find(list, end, tree);
  if (found == end) return;
  delete tree;
  // Moving the tail down, rather than filling the gap with the last tree, keeps trees of one
  // texture together.
  std::move(found + 1, end, found);
  *(end - 1) = nullptr;
  --mpMgr->mnCount;
}

void TreeMgr::Update(float dt) {
  if (mpMgr != nullptr) mpMgr->mfTime += dt;
}

void TreeMgr::Render() {
  if (mpMgr == nullptr) return;
  for (u32 i = 0; i < mpMgr->mnCount; ++i) {
    TreeBase* tree = mpMgr->mapTrees[i];
    const Mtx_t& m = tree->Placement();
    // The fourth row of the placement is its translation, the tree's origin in the world.
    const V_t at{m.m[3][0], m.m[3][1], m.m[3][2]};
    RenderObj_AddCB(RENDERBIN_TRANSLUCENT, 0, Tree_RenderCB, tree, &at);
  }
}
