#include "host/dvd.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/discdir.h"
#include "host/eventcount.h"
#include "host/os.h"

namespace {

long sDiscCheckResult = 1;

struct PendingRead {
  DVDFileInfo* info;
  void* addr;
  s32 length;
  s32 offset;
  DVDCallback callback;
  s32 prio;
  const host::DiscReadPiece* pieces;  // a scattered read when not null (addr and length unused)
  u32 pieceCount;
};

// The drive: its queue of reads and the I/O threads that perform them, each
// a lane of the drive. The mutex guards the queue, the reads under way and the
// threads' state; each change that a thread may wait for is followed by a
// notification, after the mutex is let go.
constexpr int kLanes = 2;

struct Drive {
  std::mutex mutex;
  host::EventCount work;      // a read can be taken, the status changed, or stop
  host::EventCount activity;  // a read called back, or the status changed
  // The same events by file, so that a read's callback wakes the thread that
  // waits for that read (and those whose files share its place in the table).
  host::EventCount fileEvents[16];

  host::EventCount& FileEvents(const DVDFileInfo* info) {
    const u64 key = static_cast<u64>(reinterpret_cast<uintptr_t>(info)) * 0x9E3779B97F4A7C15u;
    return fileEvents[key >> 60];
  }
  // An event every waiter must see: a status change, a new disc, cancelled reads.
  void NotifyAll() {
    activity.Notify();
    for (host::EventCount& events : fileEvents) events.Notify();
  }
  std::deque<PendingRead> queue;
  const DVDFileInfo* running[kLanes] = {};  // the file of each lane's read under way
  std::atomic<s32> injectedStatus{DVD_STATE_READY};
  bool stop = false;
  bool started = false;
  std::thread threads[kLanes];
  std::atomic<host::DVDReadObserver> observer{nullptr};
  std::atomic<host::DVDWithdrawObserver> withdrawObserver{nullptr};
  // When the throttle's drive is next free to transfer.
  std::chrono::steady_clock::time_point busyUntil{};
};

// The throttle (0: none). Outside the drive, so that a signal handler may
// lift it before the drive is first used.
std::atomic<u32> sBytesPerSecond{0};
static_assert(std::atomic<u32>::is_always_lock_free, "lifted from a signal handler");

// Never destroyed: the I/O threads may still wait on it while the program exits.
Drive& TheDrive() {
  static Drive* drive = new Drive;
  return *drive;
}

s32 Status(const Drive& drive) {
  const s32 injected = drive.injectedStatus.load();
  if (host::DVDIsErrorStatus(injected)) return injected;
  return host::DiscDir_IsMounted() ? DVD_STATE_READY : DVD_STATE_NO_DISC;
}

// Under the drive's mutex.
bool IsRunningLocked(const Drive& drive, const DVDFileInfo* info) {
  for (const DVDFileInfo* running : drive.running) {
    if (running == info) return true;
  }
  return false;
}

// With a throttle, a read's callback waits until the drive would have moved
// its bytes at that rate, one transfer after another whichever lane runs it.
// The wait is made in short sleeps: the throttle may be lifted meanwhile, by
// a power press in a signal handler, which cannot wake a sleeping thread.
void Throttle(Drive& drive, u32 bytes) {
  const u32 rate = sBytesPerSecond.load();
  if (rate == 0) return;
  const auto transfer = std::chrono::nanoseconds(static_cast<s64>(bytes * 1e9 / rate));
  std::chrono::steady_clock::time_point done;
  {
    std::lock_guard<std::mutex> lock(drive.mutex);
    drive.busyUntil = std::max(drive.busyUntil, std::chrono::steady_clock::now()) + transfer;
    done = drive.busyUntil;
  }
  constexpr std::chrono::steady_clock::duration kSlice = std::chrono::milliseconds(10);
  while (sBytesPerSecond.load() != 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= done) return;
    std::this_thread::sleep_for(std::min(done - now, kSlice));
  }
}

void IoThread(int lane) {
  Drive& drive = TheDrive();
  for (;;) {
    const u32 seen = drive.work.Count();
    PendingRead read{};
    {
      std::lock_guard<std::mutex> lock(drive.mutex);
      if (drive.stop) return;
      if (!host::DVDIsErrorStatus(Status(drive))) {
        // The lowest priority number first; among equals the oldest. A file
        // whose read is under way in the other lane waits for it, so that the
        // reads of one file keep their order.
        auto next = drive.queue.end();
        for (auto it = drive.queue.begin(); it != drive.queue.end(); ++it) {
          if (IsRunningLocked(drive, it->info)) continue;
          if (next == drive.queue.end() || it->prio < next->prio) next = it;
        }
        if (next != drive.queue.end()) {
          read = *next;
          drive.queue.erase(next);
          drive.running[lane] = read.info;
        }
      }
    }
    if (read.info == nullptr) {
      drive.work.Wait(seen);
      continue;
    }

    const s32 result = read.pieces != nullptr
                           ? host::DiscDir_ReadScattered(read.info->entryNum, read.pieces, read.pieceCount, read.offset)
                           : host::DiscDir_Read(read.info->entryNum, read.addr, read.length, read.offset);
    if (result > 0) Throttle(drive, static_cast<u32>(result));
    if (read.callback != nullptr) read.callback(result, read.info);

    bool waitingRead = false;  // a read of the same file, passed over by the other lane
    {
      std::lock_guard<std::mutex> lock(drive.mutex);
      drive.running[lane] = nullptr;
      for (const PendingRead& queued : drive.queue) waitingRead = waitingRead || queued.info == read.info;
    }
    drive.FileEvents(read.info).Notify();
    drive.activity.Notify();
    if (waitingRead) drive.work.Notify();
  }
}

// Takes every read not started out of the queue.
std::vector<PendingRead> TakeQueued(Drive& drive) {
  std::lock_guard<std::mutex> lock(drive.mutex);
  std::vector<PendingRead> taken(drive.queue.begin(), drive.queue.end());
  drive.queue.clear();
  return taken;
}

void CallBackCancelled(const std::vector<PendingRead>& reads) {
  for (const PendingRead& read : reads) {
    if (read.callback != nullptr) read.callback(DVD_RESULT_CANCELED, read.info);
  }
  TheDrive().NotifyAll();
}

}  // namespace

void DVDInit() {
  Drive& drive = TheDrive();
  std::lock_guard<std::mutex> lock(drive.mutex);
  if (drive.started) return;
  drive.stop = false;
  for (int lane = 0; lane < kLanes; ++lane) drive.threads[lane] = std::thread(IoThread, lane);
  drive.started = true;
}

s32 DVDConvertPathToEntrynum(const char* path) { return host::DiscDir_Find(path); }

int DVDFastOpen(s32 entryNum, DVDFileInfo* info) {
  if (info == nullptr) return 0;
  u32 startAddr = 0, length = 0;
  if (!host::DiscDir_Info(entryNum, &startAddr, &length)) return 0;
  info->startAddr = startAddr;
  info->length = length;
  info->entryNum = entryNum;
  info->callback = nullptr;
  return 1;
}

int DVDOpen(const char* path, DVDFileInfo* info) {
  const s32 entry = DVDConvertPathToEntrynum(path);
  return entry >= 0 ? DVDFastOpen(entry, info) : 0;
}

int DVDClose(DVDFileInfo* info) {
  if (info != nullptr) info->entryNum = -1;
  return 1;
}

namespace {

int QueueRead(const PendingRead& read) {
  DVDInit();
  read.info->callback = read.callback;
  const s32 entry = read.info->entryNum;
  Drive& drive = TheDrive();
  {
    std::lock_guard<std::mutex> lock(drive.mutex);
    drive.queue.push_back(read);
  }
  drive.work.Notify();
  if (host::DVDReadObserver observer = drive.observer.load()) observer(entry, read.offset, read.length);
  return 1;
}

}  // namespace

int DVDReadAsyncPrio(DVDFileInfo* info, void* addr, s32 length, s32 offset, DVDCallback callback, s32 prio) {
  if (info == nullptr || info->entryNum < 0 || length < 0 || offset < 0 || (addr == nullptr && length > 0)) {
    return 0;
  }
  return QueueRead({info, addr, length, offset, callback, prio, nullptr, 0});
}

s32 DVDGetDriveStatus() { return Status(TheDrive()); }

void DVDCancelAll() { CallBackCancelled(TakeQueued(TheDrive())); }

int DVDCheckDiskAsync(DVDCommandBlock* block, DVDCBCallback callback) {
  if (block == nullptr) return 0;
  block->callback = callback;
  if (callback != nullptr) callback(sDiscCheckResult, block);
  return 1;
}

namespace host {

void SetDiscCheckResult(long result) { sDiscCheckResult = result; }

bool DVDSetDiscRoot(const char* dir) {
  DVDCancelAll();
  std::string error;
  const bool mounted = DiscDir_Mount(dir, &error);
  if (mounted && DiscDir_NumEntries() == 0) OSReport("DVD: the disc folder %s holds no files\n", dir);
  Drive& drive = TheDrive();
  drive.NotifyAll();
  drive.work.Notify();
  return mounted;
}

bool DVDInsertDisc(const char* dir) {
  if (!DVDSetDiscRoot(dir)) {
    OSReport("DVD: the disc folder %s does not exist or cannot be read\n", dir);
    return false;
  }
  if (DiscDir_NumEntries() > 0) return true;
  DiscDir_Unmount();
  Drive& drive = TheDrive();
  drive.NotifyAll();
  drive.work.Notify();
  return false;
}

bool DVDIsErrorStatus(s32 status) {
  return status == DVD_STATE_FATAL || status == DVD_STATE_NO_DISC || status == DVD_STATE_WRONG_DISC ||
         status == DVD_STATE_RETRY;
}

void DVDSetDriveStatus(s32 status) {
  Drive& drive = TheDrive();
  drive.injectedStatus = status;
  drive.NotifyAll();
  drive.work.Notify();
}

int DVDReadScatteredAsyncPrio(DVDFileInfo* info, const DiscReadPiece* pieces, u32 count, s32 offset,
                              DVDCallback callback, s32 prio) {
  if (info == nullptr || info->entryNum < 0 || offset < 0 || (pieces == nullptr && count > 0)) return 0;
  u64 length = 0;
  for (u32 i = 0; i < count; ++i) {
    if (pieces[i].to == nullptr && pieces[i].length > 0) return 0;
    length += pieces[i].length;
  }
  if (length > 0x7FFFFFFF) return 0;
  return QueueRead({info, nullptr, static_cast<s32>(length), offset, callback, prio, pieces, count});
}

bool DVDWithdrawRead(DVDFileInfo* info) {
  Drive& drive = TheDrive();
  bool told = false;
  for (;;) {
    const u32 seen = drive.activity.Count();
    {
      std::lock_guard<std::mutex> lock(drive.mutex);
      for (auto it = drive.queue.begin(); it != drive.queue.end(); ++it) {
        if (it->info == info) {
          drive.queue.erase(it);
          return true;
        }
      }
      if (!IsRunningLocked(drive, info)) return false;
    }
    if (!told) {
      told = true;
      if (host::DVDWithdrawObserver observer = drive.withdrawObserver.load()) observer(info);
    }
    drive.activity.Wait(seen);
  }
}

bool DVDReadUnderWay(const DVDFileInfo* info) {
  Drive& drive = TheDrive();
  std::lock_guard<std::mutex> lock(drive.mutex);
  return IsRunningLocked(drive, info);
}

u32 DVDEventCount() { return TheDrive().activity.Count(); }

void DVDWaitForEvent(u32 seenCount, u32 microseconds) {
  if (microseconds > 0) TheDrive().activity.Wait(seenCount, microseconds);
}

u32 DVDFileEventCount(const DVDFileInfo* info) { return TheDrive().FileEvents(info).Count(); }

void DVDWaitForFileEvent(const DVDFileInfo* info, u32 seenCount, u32 microseconds) {
  if (microseconds > 0) TheDrive().FileEvents(info).Wait(seenCount, microseconds);
}

void DVDSetReadObserver(DVDReadObserver observer) { TheDrive().observer.store(observer); }

void DVDSetWithdrawObserver(DVDWithdrawObserver observer) { TheDrive().withdrawObserver.store(observer); }

void DVDSetThrottle(u32 bytesPerSecond) {
  Drive& drive = TheDrive();
  {
    // The new rate starts from a free drive: what an earlier rate would still
    // have been moving (a throttle lifted early) is not owed.
    std::lock_guard<std::mutex> lock(drive.mutex);
    drive.busyUntil = {};
  }
  sBytesPerSecond.store(bytesPerSecond);
}

void DVDLiftThrottle() { sBytesPerSecond.store(0); }

void DVDShutdown() {
  Drive& drive = TheDrive();
  {
    std::lock_guard<std::mutex> lock(drive.mutex);
    if (!drive.started) return;
    drive.stop = true;
  }
  drive.work.Notify();
  for (std::thread& thread : drive.threads) thread.join();
  {
    std::lock_guard<std::mutex> lock(drive.mutex);
    drive.started = false;
    drive.stop = false;
  }
  DVDCancelAll();
}

}  // namespace host
