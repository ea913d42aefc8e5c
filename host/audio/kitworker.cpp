// The audio kit's own thread: it runs the non-blocking opens and loads in the
// order they were asked for (each once its delay has passed), feeds the
// playing streams and paces the null device. It wakes when work arrives and
// every few milliseconds, which is often enough for streams of 4 chunks of
// 4096 frames.
#include <chrono>

#include "host/audio/kitstate.h"

namespace audiokit {

namespace {

constexpr auto kWakeInterval = std::chrono::milliseconds(5);

struct Faults {
  std::mutex mutex;
  FMOD_RESULT result[static_cast<int>(host::audio::KitCall::Count)] = {};
  int times[static_cast<int>(host::audio::KitCall::Count)] = {};
  u32 openDelay = 0;
};

Faults& TheFaults() {
  static Faults faults;
  return faults;
}

// The first queued work whose delay has passed, taken off the queue.
Work* TakeEligible(Kit& kit) {
  for (Work** link = &kit.workQueue; *link != nullptr; link = &(*link)->next) {
    Work* work = *link;
    if (static_cast<s32>(kit.updateCount - work->eligibleAt) < 0) continue;
    *link = work->next;
    work->next = nullptr;
    work->queued = false;
    return work;
  }
  return nullptr;
}

void Run(Kit& kit, std::unique_lock<std::mutex>& lock, Work* work) {
  work->running = true;
  if (work->kind == WorkKind::OpenSound) {
    Sounds_RunOpen(kit, lock, static_cast<SoundImpl*>(work->owner));
  } else {
    Events_RunLoad(kit, lock, static_cast<EventGroupImpl*>(work->owner));
  }
  work->running = false;
  kit.changed.notify_all();
}

// A null device paced by the updates (a run with a fixed time step) has its
// opens and loads run and its streams fed by the updates themselves, so that
// each one's result shows at the same update in every run, whatever the
// machine's load; this thread then only waits.
bool SteppedByUpdates(const Kit& kit) {
  return kit.output == host::audio::Output::Null && kit.loopback && kit.nullStepSeconds > 0.0;
}

void WorkerMain(Kit* kit) {
  std::unique_lock<std::mutex> lock(kit->mutex);
  while (!kit->quit) {
    if (Work* work = SteppedByUpdates(*kit) ? nullptr : TakeEligible(*kit)) {
      Run(*kit, lock, work);
      continue;
    }
    if (kit->output != host::audio::Output::Manual && !SteppedByUpdates(*kit)) Streams_Feed(*kit);
    Output_RenderNull(*kit);
    kit->idle = true;
    kit->changed.notify_all();
    kit->changed.wait_for(lock, kWakeInterval);
  }
}

}  // namespace

void Worker_RunDue(Kit& kit, std::unique_lock<std::mutex>& lock) {
  if (!SteppedByUpdates(kit)) return;
  while (Work* work = TakeEligible(kit)) Run(kit, lock, work);
}

void Worker_Start(Kit& kit) {
  kit.quit = false;
  kit.thread = std::thread(WorkerMain, &kit);
}

void Worker_Stop(Kit& kit, std::unique_lock<std::mutex>& lock) {
  if (!kit.thread.joinable()) return;
  kit.quit = true;
  kit.changed.notify_all();
  lock.unlock();
  kit.thread.join();
  lock.lock();
}

void Work_Queue(Kit& kit, Work* work) {
  if (work->queued || work->running) return;
  work->queued = true;
  work->eligibleAt = kit.updateCount + Faults_OpenDelay();
  work->next = nullptr;
  Work** link = &kit.workQueue;
  while (*link != nullptr) link = &(*link)->next;
  *link = work;
  kit.idle = false;
  kit.changed.notify_all();
}

void Work_Withdraw(Kit& kit, std::unique_lock<std::mutex>& lock, Work* work) {
  if (work->queued) {
    for (Work** link = &kit.workQueue; *link != nullptr; link = &(*link)->next) {
      if (*link == work) {
        *link = work->next;
        break;
      }
    }
    work->queued = false;
    work->next = nullptr;
  }
  kit.changed.wait(lock, [work] { return !work->running; });
}

FMOD_RESULT Faults_Take(host::audio::KitCall call) {
  Faults& faults = TheFaults();
  std::lock_guard<std::mutex> lock(faults.mutex);
  const int i = static_cast<int>(call);
  if (faults.times[i] <= 0) return FMOD_OK;
  --faults.times[i];
  return faults.result[i];
}

u32 Faults_OpenDelay() {
  Faults& faults = TheFaults();
  std::lock_guard<std::mutex> lock(faults.mutex);
  return faults.openDelay;
}

}  // namespace audiokit

namespace host::audio {

void InjectResult(KitCall call, FMOD_RESULT result, int times) {
  if (call == KitCall::Count) return;
  audiokit::Faults& faults = audiokit::TheFaults();
  std::lock_guard<std::mutex> lock(faults.mutex);
  faults.result[static_cast<int>(call)] = result;
  faults.times[static_cast<int>(call)] = result == FMOD_OK ? 0 : times;
}

void SetOpenDelay(u32 updates) {
  audiokit::Faults& faults = audiokit::TheFaults();
  std::lock_guard<std::mutex> lock(faults.mutex);
  faults.openDelay = updates;
}

void ClearFaults() {
  audiokit::Faults& faults = audiokit::TheFaults();
  std::lock_guard<std::mutex> lock(faults.mutex);
  for (int& times : faults.times) times = 0;
  faults.openDelay = 0;
}

void WaitForIdle() {
  audiokit::Kit* kit = audiokit::gKit;
  if (kit == nullptr) return;
  std::unique_lock<std::mutex> lock(kit->mutex);
  if (!kit->thread.joinable()) return;
  // Asks the thread for one more pass and waits until it finds nothing to do.
  kit->idle = false;
  kit->changed.notify_all();
  kit->changed.wait(lock, [kit] { return kit->idle || kit->quit; });
}

}  // namespace host::audio
