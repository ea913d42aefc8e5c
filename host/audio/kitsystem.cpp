// The audio kit's life: its memory, the event system's creation, start-up,
// per-frame update and release.
#include <cmath>

#include "host/audio/kitmemory.h"
#include "host/audio/kitstate.h"
#include "host/os.h"

namespace audiokit {

// Null until FMOD_EventSystem_Create and again after release; the entry points check it to tell
// whether a kit exists.
Kit* gKit = nullptr;

namespace {

// Frees what init made; the kit locked. The thread has stopped.
void TearDown(Kit& kit, std::unique_lock<std::mutex>& lock) {
  Movie_Close(kit);
  Remotes_Close(kit);
  Events_ReleaseProjects(kit, lock);
  while (kit.sounds != nullptr) Sounds_Release(kit, lock, kit.sounds);
  // After a failed allocation in init, slots can be null. numChannels counts only the slots that
  // got a source, so if 64 were asked for and 40 given, just 0 to 39 are stopped and deleted.
  if (kit.slots != nullptr) {
    for (int i = 0; i < kit.numChannels; ++i) {
      Channels_Stop(kit, i);
      alDeleteSources(1, &kit.slots[i].source);
    }
  }
  Groups_ReleaseAll(kit);
  KitFree(kit.slots);
  KitFree(kit.channelHandles);
  KitFree(kit.instances);
  KitFree(kit.instanceHandles);
  // Back to the state before init, so that a failed init can be tried again on the same kit.
  kit.slots = nullptr;
  kit.channelHandles = nullptr;
  kit.instances = nullptr;
  kit.instanceHandles = nullptr;
  kit.numChannels = 0;
  // Last, because the alDeleteSources calls above need the output still open.
  Output_Close(kit);
}

}  // namespace

}  // namespace audiokit

using namespace audiokit;

FMOD_RESULT FMOD_Memory_Initialize(void* pool, int poolLength, void* userAlloc, void* userRealloc, void* userFree,
                                   u32) {
  // The pool must be set before the kit exists, since the kit itself is allocated with KitNew.
  if (gKit != nullptr) return FMOD_ERR_INITIALIZED;
  // The pool is the kit's only memory: callbacks of the caller's are not taken.
  if (userAlloc != nullptr || userRealloc != nullptr || userFree != nullptr) return FMOD_ERR_INVALID_PARAM;
  // The minimum of 65536 bytes counts only for a given pool; with a null one poolLength is ignored
  // and 0 is passed on.
  if (pool != nullptr && poolLength < 64 * 1024) return FMOD_ERR_INVALID_PARAM;
  Kit_SetPool(pool, pool != nullptr ? static_cast<u32>(poolLength) : 0);
  return FMOD_OK;
}

FMOD_RESULT FMOD_EventSystem_Create(FMOD::EventSystem** eventSystem) {
  if (eventSystem == nullptr) return FMOD_ERR_INVALID_PARAM;
  *eventSystem = nullptr;
  if (gKit != nullptr) return FMOD_ERR_INITIALIZED;
  gKit = KitNew<Kit>();
  if (gKit == nullptr) return FMOD_ERR_MEMORY;
  *eventSystem = &gKit->eventSystem;
  return FMOD_OK;
}

namespace FMOD {

FMOD_RESULT EventSystem::init(int maxChannels, u32, void*, u32) {
  Kit* kit = gKit;
  if (kit == nullptr || this != &kit->eventSystem) return FMOD_ERR_INVALID_HANDLE;
  std::unique_lock<std::mutex> lock(kit->mutex);
  if (kit->initialised) return FMOD_ERR_INITIALIZED;
  if (maxChannels < 1 || maxChannels > kMaxChannels) return FMOD_ERR_INVALID_PARAM;
  // Any result but FMOD_OK, which is 0, ends init here; nothing has been allocated yet, so there
  // is nothing to tear down.
  if (const FMOD_RESULT opened = Output_Open(*kit, maxChannels)) return opened;

  kit->slots = KitNewArray<ChannelSlot>(static_cast<std::size_t>(maxChannels));
  kit->channelHandles = KitNewArray<Channel>(static_cast<std::size_t>(maxChannels) * kChannelGenerations);
  kit->instances = KitNewArray<EventInstance>(kMaxEventInstances);
  kit->instanceHandles = KitNewArray<Event>(static_cast<std::size_t>(kMaxEventInstances) * kEventGenerations);
  kit->master = Groups_New(*kit, "master", false);
  // The allocations are checked together, since TearDown copes with whichever are null; no source
  // exists yet for it to delete.
  if (kit->slots == nullptr || kit->channelHandles == nullptr || kit->instances == nullptr ||
      kit->instanceHandles == nullptr || kit->master == nullptr) {
    TearDown(*kit, lock);
    return FMOD_ERR_MEMORY;
  }
  // One source per channel; OpenAL Soft may give fewer than asked.
  alGetError();
  // The alGetError above clears any older error, which would otherwise make the first alGenSources
  // look failed. The count rises only after a source is made, so it is also the index of the next
  // free slot.
  while (kit->numChannels < maxChannels) {
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) break;
    kit->slots[kit->numChannels++].source = source;
  }
  if (kit->numChannels == 0) {
    OSReport("Audio: the output gives no channels; the kit has no output\n");
    TearDown(*kit, lock);
    return FMOD_ERR_OUTPUT_INIT;
  }
  if (kit->numChannels < maxChannels) OSReport("Audio: %d of %d channels available\n", kit->numChannels, maxChannels);
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  alDopplerFactor(kit->dopplerScale);
  alSpeedOfSound(kSpeedOfSound * kit->distanceFactor);
  kit->listener[2] = {0.0f, 0.0f, 1.0f};
  kit->listener[3] = {0.0f, 1.0f, 0.0f};
  // Facing +z in the kit's left-handed frame: -z in OpenAL's right-handed one.
  const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
  alListenerfv(AL_ORIENTATION, orientation);
  Remotes_Open(*kit);
  Movie_Open(*kit);
  kit->initialised = true;
  // The thread's first act is to lock the mutex held here, so it sees the kit only once init is
  // done.
  Worker_Start(*kit);
  return FMOD_OK;
}

FMOD_RESULT EventSystem::release() {
  Kit* kit = gKit;
  if (kit == nullptr || this != &kit->eventSystem) return FMOD_ERR_INVALID_HANDLE;
  {
    std::unique_lock<std::mutex> lock(kit->mutex);
    // Must come before TearDown, as the thread uses what that frees. It drops the lock while
    // joining, and does nothing if the thread never started.
    Worker_Stop(*kit, lock);
    if (kit->initialised) TearDown(*kit, lock);
    kit->initialised = false;
  }
  // The block above has let go of the mutex, which KitDelete destroys along with the kit.
  gKit = nullptr;
  KitDelete(kit);
  return FMOD_OK;
}

FMOD_RESULT EventSystem::getSystemObject(System** system) {
  if (system == nullptr) return FMOD_ERR_INVALID_PARAM;
  *system = nullptr;
  Kit* kit = gKit;
  if (kit == nullptr || this != &kit->eventSystem) return FMOD_ERR_INVALID_HANDLE;
  *system = &kit->system;
  return FMOD_OK;
}

FMOD_RESULT EventSystem::update() {
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  Kit& kit = *k.kit;
  // The clock for delayed work: an open queued at count 10 with a delay of 3 becomes due at 13.
  // Counting first lets Worker_RunDue below run it in this same update.
  ++kit.updateCount;
  Worker_RunDue(kit, k.lock);
  Output_StepNull(kit);
  Channels_Reap(kit);
  Events_Reap(kit);
  // Delayed work may be due now.
  if (kit.workQueue != nullptr) kit.changed.notify_all();
  return FMOD_OK;
}

}  // namespace FMOD
