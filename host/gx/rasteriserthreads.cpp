#include "host/gx/rasteriserthreads.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "host/os.h"

#if defined(__GLIBC__)
#define BRISVANE_WAITING_MUTEX_DESTROY 1
#else
#define BRISVANE_WAITING_MUTEX_DESTROY 0
#endif

namespace {

std::atomic<u64> sDestroysThatWaited{0};

#if BRISVANE_WAITING_MUTEX_DESTROY
using MutexDestroy = int (*)(pthread_mutex_t*);

// The destroy this one stands in front of: the C library's, or the
// ThreadSanitizer's, which keeps its own account of mutexes and calls the C
// library's.
extern "C" int __interceptor_pthread_mutex_destroy(pthread_mutex_t*) __attribute__((weak));

MutexDestroy NextMutexDestroy() {
  static const MutexDestroy next = [] {
    if (&__interceptor_pthread_mutex_destroy != nullptr) return &__interceptor_pthread_mutex_destroy;
    return reinterpret_cast<MutexDestroy>(dlsym(RTLD_NEXT, "pthread_mutex_destroy"));
  }();
  return next;
}

pid_t ThisThreadId() {
  static thread_local const pid_t id = gettid();
  return id;
}

// The C library's mutex words: the lock word (0 free, 1 held, 2 held with
// waiters) and the holder's thread id, which it keeps for the plain, recursive,
// error-checking and adaptive kinds. Robust, priority-inheriting and
// priority-protecting mutexes keep them otherwise and are left alone.
bool HeldByAnotherThread(pthread_mutex_t* mutex) {
  constexpr int kOtherKinds = 16 | 32 | 64;  // robust, priority inheritance, priority protection
  const int kind = __atomic_load_n(&mutex->__data.__kind, __ATOMIC_RELAXED);
  if (kind < 0 || (kind & kOtherKinds) != 0) return false;
  if (__atomic_load_n(&mutex->__data.__lock, __ATOMIC_ACQUIRE) == 0) return false;
  return __atomic_load_n(&mutex->__data.__owner, __ATOMIC_RELAXED) != ThisThreadId();
}
#endif

}  // namespace

#if BRISVANE_WAITING_MUTEX_DESTROY
// Destroying a mutex that another thread holds is undefined; the software
// rasteriser does it with every fence whose last signal it has not finished
// (its thread counted, woke the drawing thread and has still to unlock). Taking
// the mutex waits until that thread has let go; after its unlock the thread
// touches the fence no more, so the fence may go. A mutex nobody holds (every
// other destroy) costs a few loads. A mutex the caller holds itself is left to
// the C library as before, rather than waited for for ever.
extern "C" int pthread_mutex_destroy(pthread_mutex_t* mutex) {
  if (HeldByAnotherThread(mutex)) {
    pthread_mutex_lock(mutex);
    pthread_mutex_unlock(mutex);
    sDestroysThatWaited.fetch_add(1, std::memory_order_relaxed);
  }
  return NextMutexDestroy()(mutex);
}
#endif

namespace gx {

bool MutexDestroyWaitsForItsHolder() {
#if BRISVANE_WAITING_MUTEX_DESTROY
  // The program's own definition must be the one every library's call reaches:
  // it is, when the dynamic linker finds it first.
  using Destroy = int (*)(pthread_mutex_t*);
  const Destroy global = reinterpret_cast<Destroy>(dlsym(RTLD_DEFAULT, "pthread_mutex_destroy"));
  return global == &pthread_mutex_destroy && NextMutexDestroy() != nullptr;
#else
  return false;
#endif
}

const char* RasteriserThreadsFor(unsigned cores) {
  if (cores >= 8) return "4";
  if (cores >= 6) return "3";
  return "2";
}

u64 MutexDestroysThatWaited() { return sDestroysThatWaited.load(std::memory_order_relaxed); }

void PrepareRasteriserThreads(const char* threads) {
  if (MutexDestroyWaitsForItsHolder()) {
    if (threads != nullptr) setenv("LP_NUM_THREADS", threads, 0);  // a value set by the user stands
    return;
  }
  static bool told = false;
  if (!told) {
    told = true;
    OSReport("video: the software rasteriser runs without threads of its own (its fences are not safe here)\n");
  }
  setenv("LP_NUM_THREADS", "0", 1);
}

}  // namespace gx
