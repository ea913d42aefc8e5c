#include "stream/skelanimstr.h"

#include "character/cs_skelanim.h"
#include "host/os.h"
#include "stream/streammgr.h"

SkelAnimStr* SkelAnimStr::Create(u32 id, int locked, unsigned priority) {
  // Skeletal animations never come from a dataset.
  return CreateShared<SkelAnimStr>(
      id, locked, [&] { return new SkelAnimStr(id, locked, priority); }, [](SkelAnimStr*) {});
}

SkelAnimStr::~SkelAnimStr() {
  // Callbacks that never ran give their argument blocks back.
  for (ResolveCBNode* node = mpCallbacks; node != nullptr; node = node->next) {
    if (node->callback == RunWaiting) Mem_Free(node->user);
  }
}

void SkelAnimStr::Resolve(int reloaded) {
  if (mpData == nullptr) return;
  if (reloaded && !IsReady()) return;
  if (!reloaded && mnSize < sizeof(::SkelAnim)) {
    // Too short for the header that an emptied animation still writes: it
    // stays without an animation (its waiters are told).
    OSReport("SkelAnimStr: animation %08X of %s refused: %u bytes are shorter than its header\n", mvId,
             StreamMgr::GetFileName(mpFile), mnSize);
    mvFlags |= FLAG_RESOLVED;
    OnObjectReadyToUse();
    return;
  }
  if (!reloaded) mvFlags |= FLAG_RESOLVED | FLAG_READY;
  auto* anim = static_cast<::SkelAnim*>(mpData);
  const char* why = nullptr;
  if (!SkelAnim_ResolveStreamed(anim, mnSize, &why)) {
    OSReport("SkelAnimStr: animation %08X of %s refused: %s; it has no bones\n", mvId, StreamMgr::GetFileName(mpFile),
             why != nullptr ? why : "it fails its checks");
    SkelAnim_MakeEmpty(anim);
    SkelAnim_UpdateInterval(anim);  // an empty animation spans nothing
  }
  // A streamed animation keeps the start and end it was stored with.
  OnObjectReadyToUse();
}

::SkelAnim* SkelAnimStr::SkelAnim() const { return IsReady() ? static_cast<::SkelAnim*>(mpData) : nullptr; }

void SkelAnimStr::RunWaiting(StreamDataEntry* entry, void* arg) {
  const Waiting waiting = *static_cast<Waiting*>(arg);
  Mem_Free(arg);
  waiting.fn(static_cast<SkelAnimStr*>(entry), waiting.user);
}

void SkelAnimStr::AddResolveCallback(ResolveFn fn, void* user, unsigned tag) {
  if (mvFlags & FLAG_RESOLVED) {
    fn(this, user);
    return;
  }
  auto* waiting = static_cast<Waiting*>(_Mem_Alloc(sizeof(Waiting)));
  if (waiting == nullptr) {
    OSReport("SkelAnimStr: no memory to wait for animation %08X; the callback is dropped\n", mvId);
    return;
  }
  *waiting = {fn, user};
  if (!StreamDataEntry::AddResolveCallback(RunWaiting, waiting, tag)) Mem_Free(waiting);
}

void SkelAnimStr::DeleteResolveCallback(unsigned tag) {
  for (ResolveCBNode* node = mpCallbacks; node != nullptr; node = node->next) {
    if (node->key != tag) continue;
    if (node->callback == RunWaiting) Mem_Free(node->user);
    StreamDataEntry::DeleteResolveCallback(tag);
    return;
  }
}

namespace {

SkelAnimStreamRef* RequestSkelAnim(u32 id, int locked, unsigned priority) {
  return SkelAnimStr::Create(id, locked, priority);
}

}  // namespace

void SkelAnimStr_InstallSource() { SkelAnimStream_SetSource(RequestSkelAnim); }
