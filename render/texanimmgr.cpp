/*
 * Plays flip-book textures by moving texture objects between names. While frame n shows, the base
 * name holds that frame's object and the frame's name holds the base's, so a further change or a
 * removal has to undo the standing swap first. Two tables share one key, the texture's name: one
 * finds the record, the other the helper that runs its animation. AddTexRom fills them, Update
 * walks the helpers, and RemoveTexRom empties them, putting the base back before the frame entries
 * are released.
 */
#include "render/texanimmgr.h"

#include "core/hashfixed.h"
#include "host/os.h"
#include "render/gl/texobj.h"

TexAnimMgr* TexAnimMgr::mpMgr = nullptr;
TexAnimMgr::FrameStreams TexAnimMgr::sStreams = {nullptr, nullptr};

// ---- One animation ----

void TexRomAnimHelper::ExecuteAnimFrameStreams() {
  mnCount = 1;
  for (u32 slot = 0; slot < TEXROM_NUM_FRAMES; ++slot) {
    const u32 name = mpTexRom->frames[slot].id.get();
    if (name == 0) continue;
    if (TexAnimMgr::sStreams.acquire != nullptr) mapFrames[slot] = TexAnimMgr::sStreams.acquire(name);
    ++mnCount;
  }
}

// Clearing the entries makes a second call harmless. The base image has to be back under its name
// by now if the texture is to be drawn again.
void TexRomAnimHelper::ReleaseFrameStreams() {
  for (void*& entry : mapFrames) {
    if (entry != nullptr && TexAnimMgr::sStreams.release != nullptr) TexAnimMgr::sStreams.release(entry);
    entry = nullptr;
  }
}

void TexRomAnimHelper::RestoreBase() {
  // Frame 0 means no swap stands, so there is nothing to undo.
  if (mnFrame == 0 || mpBase == nullptr) return;
  const u32 base = mpTexRom->name.get();
  // The shown frame's object goes home first; once the base name is overwritten it could no longer
  // be found through that name.
  if (TextureObject_t* shown = _glTextureManager_Find(base)) _glTextureManager_ReplaceData(FrameName(mnFrame), shown);
  _glTextureManager_ReplaceData(base, mpBase);
  mnFrame = 0;
  mfTime = 0.0f;
}

void TexRomAnimHelper::Update(float dt) {
  const u32 base = mpTexRom->name.get();
  // Looked up again at each step until the base is there, then kept: once a frame shows, the base
  // name no longer leads to the base object.
  if (mpBase == nullptr) mpBase = _glTextureManager_Find(base);
  // Nothing to flip without a base image or a second frame.
  if (mpBase == nullptr || mnCount < 2) return;
  mfTime += dt;
  // The time has to be passed, not just reached, and what runs over is dropped: a frame of 0.1 s
  // stepped by 0.04 s changes at 0.12 s and the next starts from 0.
  if (mfTime <= FrameTime(mnFrame)) return;
  mfTime = 0.0f;
  const s16 next = static_cast<s16>(mnFrame + 1 == mnCount ? 0 : mnFrame + 1);
  if (next == 0) {
    // Each frame's own object goes back under its name; the base comes back.
    if (TextureObject_t* shown = _glTextureManager_Find(base))
      _glTextureManager_ReplaceData(FrameName(mnCount - 1), shown);
    _glTextureManager_ReplaceData(base, mpBase);
    mnFrame = 0;
    return;
  }
  // From frame 1 on, the base name holds the previous frame's object, which returns to its own
  // name before the next one is looked up. Going from 0 to 1 there is none to return.
  if (next >= 2) {
    if (TextureObject_t* shown = _glTextureManager_Find(base)) _glTextureManager_ReplaceData(FrameName(next - 1), shown);
  }
  const u32 frameName = FrameName(next);
  TextureObject_t* frame = frameName != 0 ? _glTextureManager_Find(frameName) : nullptr;
  if (frame == nullptr) {
    // Not streamed in yet: the previous frame stays and the change is tried
    // again after its time.
    return;
  }
  _glTextureManager_ReplaceData(base, frame);
  // The base object waits under the shown frame's name, which is why TextureGoing must undo the
  // swap before that name's object is deleted.
  _glTextureManager_ReplaceData(frameName, mpBase);
  mnFrame = next;
}

// ---- The manager ----

TexAnimMgr::TexAnimMgr() : mpTextures(HashFixed_New(kBuckets, kNodes)), mpAnims(HashFixed_New(kBuckets, kNodes)) {}

TexAnimMgr::~TexAnimMgr() {
  if (mpAnims != nullptr) {
    HashFixed_Call(mpAnims, DeleteCB, nullptr);
    HashFixed_Delete(mpAnims);
  }
  HashFixed_Delete(mpTextures);
}

void TexAnimMgr::SetFrameStreams(const FrameStreams* streams) {
  // The two pointers are copied, so the caller's struct need not outlive the call.
  sStreams = streams != nullptr ? *streams : FrameStreams{nullptr, nullptr};
}

void TexAnimMgr::Create() {
  if (mpMgr == nullptr) mpMgr = new TexAnimMgr();
}

void TexAnimMgr::Destroy() {
  delete mpMgr;
  mpMgr = nullptr;
}

void TexAnimMgr::DeleteCB(HashFixed*, u32, void* helper, void*) {
  auto* h = static_cast<TexRomAnimHelper*>(helper);
  h->ReleaseFrameStreams();
  delete h;
}

void TexAnimMgr::AddTexRom(TexRom* texture) {
  Create();
  if (mpMgr == nullptr || mpMgr->mpTextures == nullptr || mpMgr->mpAnims == nullptr) return;
  const u32 name = texture->name.get();
  // A full table turns away new names only; a name already filed goes on to the insertion.
  if (HashFixed_NumEntries(mpMgr->mpTextures) >= kNodes && HashFixed_Find(mpMgr->mpTextures, name) == nullptr) {
    OSReport("TexAnimMgr: %u animated textures already; texture %08x is not animated\n", kNodes, name);
    return;
  }
  HashFixed_Insert(mpMgr->mpTextures, name, texture);
  // A name that is already animated keeps its helper, so its frames are not asked for twice.
  if (HashFixed_Find(mpMgr->mpAnims, name) != nullptr) return;
  auto* helper = new TexRomAnimHelper(texture);
  if (helper == nullptr) return;
  helper->ExecuteAnimFrameStreams();
  HashFixed_Insert(mpMgr->mpAnims, name, helper);
}

void TexAnimMgr::RemoveTexRom(u32 name) {
  if (mpMgr == nullptr || mpMgr->mpTextures == nullptr) return;
  if (HashFixed_Remove(mpMgr->mpTextures, name) == 0) return;
  void* helper = nullptr;
  if (mpMgr->mpAnims == nullptr || HashFixed_Remove1(mpMgr->mpAnims, name, &helper) == 0) return;
  auto* h = static_cast<TexRomAnimHelper*>(helper);
  // The name gets its own image back before the frames (which may hold it) go.
  h->RestoreBase();
  h->ReleaseFrameStreams();
  delete h;
}

void TexAnimMgr::TextureGoingCB(HashFixed*, u32, void* helper, void* name) {
  auto* h = static_cast<TexRomAnimHelper*>(helper);
  if (h->ShownFrameName() == *static_cast<const u32*>(name)) h->RestoreBase();
}

void TexAnimMgr::TextureGoing(u32 name) {
  // An animation showing its base reports 0 as its shown frame, so a name of 0 would match it
  // wrongly in the callback.
  if (name == 0 || mpMgr == nullptr || mpMgr->mpAnims == nullptr) return;
  HashFixed_Call(mpMgr->mpAnims, TextureGoingCB, &name);
}

TexRom* TexAnimMgr::Find(u32 name) {
  if (mpMgr == nullptr || mpMgr->mpTextures == nullptr) return nullptr;
  return static_cast<TexRom*>(HashFixed_Find(mpMgr->mpTextures, name));
}

TexRomAnimHelper* TexAnimMgr::FindAnim(u32 name) {
  if (mpMgr == nullptr || mpMgr->mpAnims == nullptr) return nullptr;
  return static_cast<TexRomAnimHelper*>(HashFixed_Find(mpMgr->mpAnims, name));
}

void TexAnimMgr::UpdateCB(HashFixed*, u32, void* helper, void* dt) {
  static_cast<TexRomAnimHelper*>(helper)->Update(*static_cast<const float*>(dt));
}

void TexAnimMgr::Update(float dt) {
  if (mpMgr != nullptr && mpMgr->mpAnims != nullptr) HashFixed_Call(mpMgr->mpAnims, UpdateCB, &dt);
}
