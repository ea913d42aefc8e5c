#include "render/treemgr.h"

#include <algorithm>
#include <cmath>

#include "host/os.h"
#include "render/rendermgr.h"

TreeMgr* TreeMgr::mpMgr = nullptr;

namespace {

// Trees draw through their own effect; the bin entry keeps their place in
// the translucent order.
void Tree_RenderCB(void*) {}

}  // namespace

TreeBase::TreeBase(const Mtx_t* placement, const RomTreeParticles* particles)
    : mPlacement(*placement), mpParticles(particles) {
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
  mfRadius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
}

void TreeMgr::Create() {
  if (mpMgr == nullptr) mpMgr = new TreeMgr();
}

void TreeMgr::Destroy() {
  if (mpMgr == nullptr) return;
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
  u32 at = 0;
  while (at < count && list[at]->Texture() != tree->Texture()) ++at;
  std::move_backward(list + at, list + count, list + count + 1);
  list[at] = tree;
  ++mpMgr->mnCount;
  return tree;
}

void TreeMgr::RemoveTree(TreeBase* tree) {
  if (mpMgr == nullptr || tree == nullptr) return;
  TreeBase** list = mpMgr->mapTrees;
  TreeBase** end = list + mpMgr->mnCount;
  TreeBase** found = std::find(list, end, tree);
  if (found == end) return;
  delete tree;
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
    const V_t at{m.m[3][0], m.m[3][1], m.m[3][2]};
    RenderObj_AddCB(RENDERBIN_TRANSLUCENT, 0, Tree_RenderCB, tree, &at);
  }
}
