/*
 * Supplies the memory that the kit and Bullet run on, and brackets its use between an init and a
 * quit. Requests from reference-counted objects, thread memory chunks and Bullet meet in one
 * allocate and free pair, which goes through two replaceable hooks and falls back to the C
 * library. A reference-counted object learns at construction whether it owns a heap block, and
 * that decides whether its last release deletes it. Init also swaps Bullet's global allocators and
 * contact callbacks, and quit puts them back.
 */
#include "host/physics/kitmemory.h"

#include <LinearMath/btAlignedAllocator.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "host/arena.h"
#include "host/os.h"
#include "host/physics/bulletaccess.h"

namespace {

void* DefaultMalloc(int size, int align) {
  void* p = nullptr;
  // posix_memalign refuses alignments below the size of a pointer, so a request for 4 becomes 8 on
  // a 64-bit platform.
  const std::size_t alignment = align < static_cast<int>(sizeof(void*)) ? sizeof(void*) : static_cast<std::size_t>(align);
  if (posix_memalign(&p, alignment, size > 0 ? static_cast<std::size_t>(size) : 1) != 0) return nullptr;
  return p;
}

void DefaultFree(void* p) { std::free(p); }

hkPoolMemory* sPool = nullptr;
hkThreadMemory* sThreadMemory = nullptr;
hkErrorReportFunction sErrorReport = nullptr;
void* sErrorReportUser = nullptr;
bool sFallbackReported = false;
bool sInitialized = false;

// The block that operator new handed out last, so that the constructor can
// tell a heap object from an embedded one.
const void* sPendingBlock = nullptr;
std::size_t sPendingSize = 0;

// Bullet's callbacks as init found them, kept for quit to restore.
ContactAddedCallback sBulletContactAdded = nullptr;
CalculateCombinedCallback sBulletFriction = nullptr;
CalculateCombinedCallback sBulletRestitution = nullptr;

void* BulletAlignedAlloc(std::size_t size, int alignment) { return hkMemory::Allocate(size, alignment); }
void* BulletAlloc(std::size_t size) { return hkMemory::Allocate(size, 16); }
void BulletFree(void* p) { hkMemory::Free(p); }

// The kit combines the materials of two bodies by geometric means; Bullet's
// default multiplies them, which makes every contact far less bouncy and
// grippy than the data was tuned for.
btScalar CombinedFriction(const btCollisionObject* a, const btCollisionObject* b) {
  // Frictions of 0.25 and 1 combine to 0.5, where the plain product would give 0.25.
  return std::sqrt(a->getFriction() * b->getFriction());
}
btScalar CombinedRestitution(const btCollisionObject* a, const btCollisionObject* b) {
  return std::sqrt(a->getRestitution() * b->getRestitution());
}

}  // namespace

hkSystemMallocFunc hkSystemMalloc = DefaultMalloc;
hkSystemFreeFunc hkSystemFree = DefaultFree;

namespace hkMemory {

void* Allocate(std::size_t size, int align) {
  if (align < 8) align = 8;
  // The hook takes an int, so a larger size skips it and goes straight to the C library.
  if (size <= static_cast<std::size_t>(INT_MAX)) {
    if (void* p = hkSystemMalloc(static_cast<int>(size), align)) return p;
  }
  if (!sFallbackReported) {
    hkError_Report("physics kit: the system allocator has no room for %zu bytes; taking kit memory from the C library",
                   size);
    OSReport("Physics kit: out of physics memory (%zu bytes asked); continuing from the C library\n", size);
    sFallbackReported = true;
  }
  void* p = nullptr;
  if (posix_memalign(&p, static_cast<std::size_t>(align), size > 0 ? size : 1) != 0) {
    OSReport("Physics kit: the C library has no room for %zu bytes either\n", size);
    // Allocate never returns null, so its callers need no check.
    std::abort();
  }
  return p;
}

void Free(void* p) {
  if (p == nullptr) return;
  // The address alone decides where a block goes back. A replacement hook must therefore hand out
  // arena memory, since anything else ends in std::free.
  if (host::Arena_Contains(p)) {
    // An arena block came from the program's hook; once the kit is shut down
    // and the default hooks are back, returning it is a stale release.
    if (hkSystemFree == DefaultFree) {
      hkError_Report("physics kit: block %p released after the kit shut down", p);
      return;
    }
    hkSystemFree(p);
  } else {
    std::free(p);
  }
}

}  // namespace hkMemory

hkReferencedObject::hkReferencedObject() {
  const u8* self = reinterpret_cast<const u8*>(this);
  const u8* block = static_cast<const u8*>(sPendingBlock);
  // A range test, as this base may sit at an offset inside the block. The first object built there
  // takes the size and clears the pending block, so reference-counted members built after it
  // record 0 and count as embedded.
  if (block != nullptr && self >= block && self < block + sPendingSize) {
    m_memSizeAndFlags = static_cast<u32>(sPendingSize);
    sPendingBlock = nullptr;
  } else {
    m_memSizeAndFlags = 0;
  }
}

void hkReferencedObject::removeReference() const {
  // Size 0 marks an object that operator new did not supply; its count stays untouched and it is
  // never deleted.
  if (m_memSizeAndFlags == 0) return;
  if (--m_referenceCount == 0) delete this;
}

void* hkReferencedObject::operator new(std::size_t size) {
  void* p = hkMemory::Allocate(size, 16);
  sPendingBlock = p;
  sPendingSize = size;
  return p;
}

void hkReferencedObject::operator delete(void* p) { hkMemory::Free(p); }

hkThreadMemory::hkThreadMemory(hkPoolMemory* pool, int maxNumElemsOnFreeList)
    : m_pool(pool), m_maxNumElemsOnFreeList(maxNumElemsOnFreeList) {
  if (m_pool != nullptr) m_pool->addReference();
}

hkThreadMemory::~hkThreadMemory() {
  if (m_pool != nullptr) m_pool->removeReference();
}

void* hkThreadMemory::allocateChunk(int nbytes, int /*memoryClass*/) {
  // A negative count cast to size_t would become enormous, so anything below 1 asks for one byte.
  return hkMemory::Allocate(nbytes > 0 ? static_cast<std::size_t>(nbytes) : 1, 16);
}

void hkThreadMemory::deallocateChunk(void* p, int /*nbytes*/, int /*memoryClass*/) { hkMemory::Free(p); }

void hkThreadMemory::setStackArea(void* buffer, int nbytes) {
  // Only the pointer is recorded; the buffer stays the caller's to release.
  m_stack = buffer;
  m_stackSize = buffer != nullptr ? nbytes : 0;
}

hkThreadMemory& hkThreadMemory::getInstance() {
  if (sThreadMemory != nullptr) return *sThreadMemory;
  // Before start-up: a thread memory over the system allocator that is never
  // deleted (its recorded size is 0).
  alignas(hkThreadMemory) static unsigned char storage[sizeof(hkThreadMemory)];
  static hkThreadMemory* fallback = new (storage) hkThreadMemory(nullptr, 16);
  return *fallback;
}

void hkError_Report(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (sErrorReport != nullptr) {
    // The text lives on this stack frame, cut to 511 characters; a handler that keeps it must copy
    // it.
    sErrorReport(text, sErrorReportUser);
  } else {
    OSReport("%s\n", text);
  }
}

hkResult hkBaseSystem::init(hkPoolMemory* pool, hkThreadMemory* threadMemory, hkErrorReportFunction errorReport,
                            void* errorReportUser) {
  // A second init fails before it takes references or overwrites the saved callbacks, which would
  // otherwise become the kit's own.
  if (sInitialized) return HK_FAILURE;
  sInitialized = true;
  sPool = pool;
  sThreadMemory = threadMemory;
  if (sPool != nullptr) sPool->addReference();
  if (sThreadMemory != nullptr) sThreadMemory->addReference();
  sErrorReport = errorReport;
  sErrorReportUser = errorReportUser;
  sFallbackReported = false;
  btAlignedAllocSetCustom(BulletAlloc, BulletFree);
  btAlignedAllocSetCustomAligned(BulletAlignedAlloc, BulletFree);
  sBulletFriction = gCalculateCombinedFrictionCallback;
  sBulletRestitution = gCalculateCombinedRestitutionCallback;
  gCalculateCombinedFrictionCallback = CombinedFriction;
  gCalculateCombinedRestitutionCallback = CombinedRestitution;
  sBulletContactAdded = gContactAddedCallback;
  // Bullet calls this only for pairs in which an object carries its custom material callback flag.
  gContactAddedCallback = hkpAdjustMeshContact;
  return HK_SUCCESS;
}

hkResult hkBaseSystem::quit() {
  if (!sInitialized) return HK_FAILURE;
  sInitialized = false;
  // Null brings back Bullet's own allocators, which cannot free blocks handed out since init, so
  // Bullet's objects must be gone by now.
  btAlignedAllocSetCustom(nullptr, nullptr);
  btAlignedAllocSetCustomAligned(nullptr, nullptr);
  gCalculateCombinedFrictionCallback = sBulletFriction;
  gCalculateCombinedRestitutionCallback = sBulletRestitution;
  gContactAddedCallback = sBulletContactAdded;
  hkThreadMemory* threadMemory = sThreadMemory;
  hkPoolMemory* pool = sPool;
  // Cleared before the releases, so that code run by a destructor gets the fallback from
  // getInstance and not an object being destroyed.
  sThreadMemory = nullptr;
  sPool = nullptr;
  if (threadMemory != nullptr) threadMemory->removeReference();
  if (pool != nullptr) pool->removeReference();
  sErrorReport = nullptr;
  sErrorReportUser = nullptr;
  // Reset only after the releases: with the default hook back, Free would report their arena
  // blocks as stale and keep them. A program with its own hooks must set them again before the
  // next init.
  hkSystemMalloc = DefaultMalloc;
  hkSystemFree = DefaultFree;
  return HK_SUCCESS;
}

bool hkBaseSystem::isInitialized() { return sInitialized; }
