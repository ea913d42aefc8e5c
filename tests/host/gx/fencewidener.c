// A library preloaded into the program (LD_PRELOAD) that holds the software
// rasteriser's fence window open: the time between a rasteriser thread's
// signal of a scene's fence (its count is full from then on, and the drawing
// thread may free the fence) and its unlock of the fence's mutex. A play with
// it shows whether the program keeps the fence alive through that window.
//
// Mesa's llvmpipe signals a fence on a thread named "llvmpipe-N": it locks the
// fence's mutex, counts, broadcasts the fence's condition and unlocks. The
// fence holds its mutex 40 bytes before its condition (a 40-byte mutex right
// before it). So a broadcast on such a thread, of a condition whose mutex 40
// bytes before it the thread holds, is taken for a fence's signal. After the
// real broadcast this library sleeps, then looks at the mutex again: if it no
// longer says this thread holds it, the fence was freed (and its memory
// perhaps handed out again) while the thread still held its lock, and the
// unlock to come writes into freed memory. That is reported, and the process
// aborted unless asked to go on.
//
// A watcher thread counts the rasteriser threads that ran (by their names), so
// that a play can tell "no fence was signalled" from "no fence signal was
// recognised" (a driver that lays its fence out otherwise).
//
// Environment:
//   WIDEN_FENCE_US=N        sleep N microseconds in the window (default 0)
//   WIDEN_FENCE_EVERY=K     sleep at one signal in K (default 1)
//   WIDEN_FENCE_GO_ON=1     count fences freed in the window, do not abort
// At exit it writes one line to standard error:
//   "fence window: T rasteriser threads, S fence signals, W widened by N us,
//    F freed under their signaller"
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// The fence's mutex lies this many bytes before its condition.
enum { kMutexBeforeCondition = 40 };
enum { kMaxThreadsCounted = 256 };

typedef int (*BroadcastFunction)(pthread_cond_t*);

static BroadcastFunction gRealBroadcast;
static long gSleepUs;
static long gEvery = 1;
static int gGoOn;
static atomic_long gSignals, gWidened, gFreed;

// The rasteriser threads seen by the watcher, by thread id.
static pid_t gRasteriserThreads[kMaxThreadsCounted];
static atomic_int gRasteriserThreadCount;
static atomic_int gWatching;

// -1 unknown, 0 another thread, 1 a rasteriser thread.
static __thread int tThreadIsRasteriser = -1;

static int IsRasteriserName(const char* name) { return strncmp(name, "llvmpipe-", 9) == 0; }

static void NoteRasteriserThread(pid_t id) {
  const int count = atomic_load(&gRasteriserThreadCount);
  for (int i = 0; i < count; ++i)
    if (gRasteriserThreads[i] == id) return;
  if (count < kMaxThreadsCounted) {
    gRasteriserThreads[count] = id;
    atomic_store(&gRasteriserThreadCount, count + 1);
  }
}

// The thread whose /proc/self/task entry is `task` bears a rasteriser's
// name. Only system calls and the stack: the watcher takes no lock that a
// fork (the program's, or a library's) could leave held in the child.
static int TaskIsRasteriser(const char* task) {
  char path[300] = "/proc/self/task/";
  size_t length = strlen(path);
  for (const char* c = task; *c != '\0' && length < sizeof path - 6; ++c) path[length++] = *c;
  memcpy(path + length, "/comm", 6);
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  char name[32] = "";
  const ssize_t got = read(file, name, sizeof name - 1);
  close(file);
  return got > 0 && IsRasteriserName(name);
}

// Every 20 ms: the process's threads named as rasteriser threads.
static void* Watch(void* unused) {
  (void)unused;
  char entries[4096] __attribute__((aligned(8)));
  while (atomic_load(&gWatching)) {
    const int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks >= 0) {
      long got;
      while ((got = syscall(SYS_getdents64, tasks, entries, sizeof entries)) > 0) {
        for (long at = 0; at < got;) {
          const struct dirent64* entry = (const struct dirent64*)(entries + at);
          at += entry->d_reclen;
          if (entry->d_name[0] != '.' && TaskIsRasteriser(entry->d_name)) NoteRasteriserThread(atoi(entry->d_name));
        }
      }
      close(tasks);
    }
    const struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
  return NULL;
}

static long EnvNumber(const char* name, long otherwise) {
  const char* text = getenv(name);
  if (text == NULL || *text == '\0') return otherwise;
  char* end = NULL;
  const long value = strtol(text, &end, 10);
  return *end == '\0' && value >= 0 ? value : otherwise;
}

__attribute__((constructor)) static void Start(void) {
  gRealBroadcast = (BroadcastFunction)dlvsym(RTLD_NEXT, "pthread_cond_broadcast", "GLIBC_2.3.2");
  if (gRealBroadcast == NULL) gRealBroadcast = (BroadcastFunction)dlsym(RTLD_NEXT, "pthread_cond_broadcast");
  gSleepUs = EnvNumber("WIDEN_FENCE_US", 0);
  gEvery = EnvNumber("WIDEN_FENCE_EVERY", 1);
  if (gEvery < 1) gEvery = 1;
  gGoOn = EnvNumber("WIDEN_FENCE_GO_ON", 0) == 1;
  atomic_store(&gWatching, 1);
  pthread_t watcher;
  if (pthread_create(&watcher, NULL, Watch, NULL) == 0) pthread_detach(watcher);
}

__attribute__((destructor)) static void Report(void) {
  atomic_store(&gWatching, 0);
  fprintf(stderr,
          "fence window: %d rasteriser threads, %ld fence signals, %ld widened by %ld us, %ld freed under their "
          "signaller\n",
          atomic_load(&gRasteriserThreadCount), atomic_load(&gSignals), atomic_load(&gWidened), gSleepUs,
          atomic_load(&gFreed));
}

// The mutex says this thread holds it: the C library's lock word is 1 (held)
// or 2 (held, others waiting) and its owner is this thread.
static int HeldByThisThread(const pthread_mutex_t* mutex, pid_t self) {
  const int lock = __atomic_load_n(&mutex->__data.__lock, __ATOMIC_ACQUIRE);
  const int owner = __atomic_load_n(&mutex->__data.__owner, __ATOMIC_RELAXED);
  return owner == self && (lock == 1 || lock == 2);
}

int pthread_cond_broadcast(pthread_cond_t* condition) {
  if (tThreadIsRasteriser < 0) {
    char name[16] = "";
    pthread_getname_np(pthread_self(), name, sizeof name);
    tThreadIsRasteriser = IsRasteriserName(name);
  }
  if (!tThreadIsRasteriser) return gRealBroadcast(condition);
  const pthread_mutex_t* mutex = (const pthread_mutex_t*)((const char*)condition - kMutexBeforeCondition);
  const pid_t self = gettid();
  const int fence = HeldByThisThread(mutex, self);
  const int result = gRealBroadcast(condition);
  if (!fence) return result;
  const long signal = atomic_fetch_add(&gSignals, 1) + 1;
  if (gSleepUs > 0 && signal % gEvery == 0) {
    const struct timespec pause = {gSleepUs / 1000000, (gSleepUs % 1000000) * 1000};
    nanosleep(&pause, NULL);
    atomic_fetch_add(&gWidened, 1);
  }
  if (!HeldByThisThread(mutex, self)) {
    const long freed = atomic_fetch_add(&gFreed, 1) + 1;
    if (freed <= 10)
      fprintf(stderr, "fence window: the fence at %p was freed while rasteriser thread %d held its lock (signal %ld)\n",
              (const void*)((const char*)mutex - 8), (int)self, signal);
    if (!gGoOn) abort();
  }
  return result;
}
