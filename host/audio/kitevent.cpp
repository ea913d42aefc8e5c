// Event projects, their groups and events. A project's tables are read when
// it loads; the sounds of its bank are decoded when a group that uses them
// loads its data, and shared between groups by count. An event instance plays
// each of its event's layers on a channel inside the instance's own channel
// group; it ends (and its handle goes stale) when it is stopped or when all
// its channels have ended.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/audio/kitmemory.h"
#include "host/audio/kitstate.h"
#include "host/audio/samplebankfile.h"
#include "host/os.h"

namespace audiokit {

namespace {

// Tables larger than this are taken for a damaged header.
constexpr u32 kMaxTablesSize = 4u * 1024 * 1024;

// These four accessors index straight into the tables as read from the disc and check nothing.
// They rely on EventProject_Validate having passed the tables in EventSystem::load and on callers
// keeping the index within the header's counts.
const EventRecord& Record(const ProjectImpl& project, u32 e) {
  return reinterpret_cast<const EventRecord*>(project.tables + project.header.eventsOffset)[e];
}

const EventLayerRecord& Layer(const ProjectImpl& project, u32 l) {
  return reinterpret_cast<const EventLayerRecord*>(project.tables + project.header.layersOffset)[l];
}

const EventGroupRecord& GroupRecord(const ProjectImpl& project, u32 g) {
  return reinterpret_cast<const EventGroupRecord*>(project.tables + project.header.groupsOffset)[g];
}

// The entries follow directly after the bank's header, hence the added sizeof.
const SampleBankEntry& BankEntry(const ProjectImpl& project, u32 s) {
  return reinterpret_cast<const SampleBankEntry*>(project.tables + project.header.bankOffset +
                                                  sizeof(SampleBankHeader))[s];
}

// Compares the handle with the loaded projects and does not read through it, so a handle to a
// released project is refused without touching freed memory.
ProjectImpl* FindProject(Kit& kit, const FMOD::EventProject* handle) {
  for (ProjectImpl* project = kit.projects; project != nullptr; project = project->next) {
    if (project == handle) return project;
  }
  return nullptr;
}

// A group handle is the address of an element in its project's groups array. The address must lie
// inside the array and on an element's start; one three elements past the base gives group 3, one
// in the middle of an element is refused.
EventGroupImpl* FindGroup(Kit& kit, const FMOD::EventGroup* handle) {
  const auto at = reinterpret_cast<std::uintptr_t>(handle);
  for (ProjectImpl* project = kit.projects; project != nullptr; project = project->next) {
    const auto base = reinterpret_cast<std::uintptr_t>(project->groups);
    if (at >= base && at < base + sizeof(EventGroupImpl) * project->header.groupCount &&
        (at - base) % sizeof(EventGroupImpl) == 0)
      return &project->groups[(at - base) / sizeof(EventGroupImpl)];
  }
  return nullptr;
}

// What an event handle stands for: an instance, or an event's settings
// (the info-only handle).
struct EventRef {
  // Null for an info-only handle.
  EventInstance* instance = nullptr;
  ProjectImpl* project = nullptr;
  u32 eventIndex = 0;
  // Points at the instance's own settings, or at the event's template for an info-only handle, so
  // the setters and getters work on either without asking which it is.
  EventTemplate* attributes = nullptr;
};

// Turns a handle into what it stands for by its address alone. Instance handles lie in one array
// holding a run of kMaxEventInstances for each generation; info-only handles lie in each project's
// templateHandles.
bool Resolve(Kit& kit, const FMOD::Event* handle, EventRef* ref) {
  const auto at = reinterpret_cast<std::uintptr_t>(handle);
  const auto base = reinterpret_cast<std::uintptr_t>(kit.instanceHandles);
  if (handle != nullptr && base != 0 && at >= base &&
      at < base + sizeof(FMOD::Event) * std::uintptr_t{kMaxEventInstances} * kEventGenerations) {
    const std::uintptr_t index = (at - base) / sizeof(FMOD::Event);
    // The remainder is the instance and the quotient its generation. If there were 64 instances,
    // handle 130 would mean instance 2 in generation 2, and would be refused once that instance is
    // reused as generation 3. Generations are compared modulo kEventGenerations, so a handle value
    // comes round again after that many reuses.
    EventInstance& instance = kit.instances[index % kMaxEventInstances];
    if (!instance.inUse || instance.generation % kEventGenerations != index / kMaxEventInstances) return false;
    *ref = {&instance, instance.project, instance.eventIndex, &instance.attributes};
    return true;
  }
  for (ProjectImpl* project = kit.projects; project != nullptr && handle != nullptr; project = project->next) {
    const auto first = reinterpret_cast<std::uintptr_t>(project->templateHandles);
    if (at >= first && at < first + sizeof(FMOD::Event) * project->header.eventCount) {
      // Info-only handles carry no generation: they stay good for as long as the project is
      // loaded.
      const u32 e = static_cast<u32>((at - first) / sizeof(FMOD::Event));
      *ref = {nullptr, project, e, &project->templates[e]};
      return true;
    }
  }
  return false;
}

// The inverse of the arithmetic in Resolve; the two must change together.
FMOD::Event* InstanceHandle(Kit& kit, const EventInstance& instance) {
  const std::uintptr_t i = static_cast<std::uintptr_t>(&instance - kit.instances);
  return &kit.instanceHandles[(instance.generation % kEventGenerations) * kMaxEventInstances + i];
}

// Stops from the last slot down. The loop counts on Channels_Stop taking the slot out of the
// instance, as nothing here lowers numSlots. Clearing inUse makes the handle stale, while the
// channel group stays with the instance for NewInstance to use again.
void StopInstance(Kit& kit, EventInstance& instance) {
  while (instance.numSlots > 0) Channels_Stop(kit, instance.slots[instance.numSlots - 1]);
  instance.inUse = false;
  instance.started = false;
}

bool AnyChannelPlaying(Kit& kit, const EventInstance& instance) {
  for (u32 k = 0; k < instance.numSlots; ++k) {
    if (Channels_IsPlaying(kit, instance.slots[k])) return true;
  }
  return false;
}

// Applies an instance's volume, pause and position to its channels.
void ApplyInstance(Kit& kit, EventInstance& instance) {
  // Each slot has its own copy of the position and velocity, which must be brought up to date
  // before Channels_Apply.
  for (u32 k = 0; k < instance.numSlots; ++k) {
    ChannelSlot& slot = kit.slots[instance.slots[k]];
    slot.position = instance.attributes.position;
    slot.velocity = instance.attributes.velocity;
    Channels_Apply(kit, instance.slots[k]);
  }
}

// Drops a loaded group's hold on its sounds; a sound no group holds is freed.
void ReleaseGroupSounds(Kit& kit, std::unique_lock<std::mutex>& lock, EventGroupImpl& group, u32 upToEvent) {
  ProjectImpl& project = *group.project;
  const EventGroupRecord& record = GroupRecord(project, group.index);
  // upToEvent is exclusive, so Events_RunLoad can give back just the events it finished counting.
  // One count goes for each layer, as one was taken for each: a sound used by two layers of the
  // group loses two.
  for (u32 e = record.firstEvent; e < upToEvent; ++e) {
    const EventRecord& event = Record(project, e);
    for (u32 l = 0; l < event.layerCount; ++l) {
      const u32 s = Layer(project, event.firstLayer + l).bankSound;
      SoundImpl* sound = project.bankSounds[s];
      if (sound == nullptr) continue;
      if (--sound->dataRefs == 0) {
        // The entry is cleared before the release, so that the table does not point at a sound
        // that is going away.
        project.bankSounds[s] = nullptr;
        Sounds_Release(kit, lock, sound);
      }
    }
  }
}

// Returns a group to the state of never having been loaded, which also lets a failed group be
// tried again. The order matters: first the pending load is withdrawn, then the group's instances
// are stopped, and then the sounds their channels play are let go.
void FreeGroupData(Kit& kit, std::unique_lock<std::mutex>& lock, EventGroupImpl& group) {
  Work_Withdraw(kit, lock, &group.work);
  ProjectImpl& project = *group.project;
  const EventGroupRecord& record = GroupRecord(project, group.index);
  for (u32 i = 0; i < kMaxEventInstances; ++i) {
    EventInstance& instance = kit.instances[i];
    // A group's events are consecutive: with firstEvent 10 and eventCount 4 it owns events 10 to
    // 13. Instances that were fetched but not started end here too, and their handles go stale.
    if (instance.inUse && instance.project == &project && instance.eventIndex >= record.firstEvent &&
        instance.eventIndex < record.firstEvent + record.eventCount)
      StopInstance(kit, instance);
  }
  // Only a loaded group holds counts on its sounds; Events_RunLoad gives back its own when it
  // fails.
  if (group.data == EventGroupImpl::Data::Loaded)
    ReleaseGroupSounds(kit, lock, group, record.firstEvent + record.eventCount);
  group.data = EventGroupImpl::Data::None;
  group.loadResult = FMOD_OK;
}

// Starts a group's load: on the caller's thread when blocking (returning its
// result), else on the layer's thread.
FMOD_RESULT LoadGroup(Kit& kit, std::unique_lock<std::mutex>& lock, EventGroupImpl& group, bool blocking) {
  using Data = EventGroupImpl::Data;
  if (group.data == Data::Loaded) return FMOD_OK;
  // A group whose data could not be had stays failed until its data is freed
  // or its project loaded again: asked for every frame (an ambient sound asks
  // for its event each time), it would decode the same bad bytes, and report
  // them, every time. Only data the disc could not give is asked for again,
  // as the disc may be back.
  if (group.data == Data::Failed && group.loadResult != FMOD_ERR_DISK_EJECTED) return group.loadResult;
  if (group.data == Data::Loading) {
    if (!blocking) return FMOD_OK;
    // Done here rather than waited for on the layer's thread.
    Work_Withdraw(kit, lock, &group.work);
    // Asked again because the load may have finished before it could be withdrawn; loadResult then
    // already holds its outcome.
    if (group.data == Data::Loading) Events_RunLoad(kit, lock, &group);
    return group.loadResult;
  }
  // Set before the work is queued or run, so that a second request finds the load under way and
  // does not queue the same work item twice.
  group.data = Data::Loading;
  group.loadResult = FMOD_OK;
  if (!blocking) {
    Work_Queue(kit, &group.work);
    // This means the load was accepted, not that it succeeded. Its outcome shows later in
    // group.data and group.loadResult, which the getState calls report.
    return FMOD_OK;
  }
  Events_RunLoad(kit, lock, &group);
  return group.loadResult;
}

// Takes a project down from its users inwards: pending loads, instances and sounds go first, then
// its place in the kit's list, and its memory last. Group, event and info-only handles into the
// project are stale afterwards.
void ReleaseProject(Kit& kit, std::unique_lock<std::mutex>& lock, ProjectImpl* project) {
  for (u32 g = 0; g < project->header.groupCount; ++g) FreeGroupData(kit, lock, project->groups[g]);
  for (u32 i = 0; i < kMaxEventInstances; ++i) {
    if (kit.instances[i].inUse && kit.instances[i].project == project) StopInstance(kit, kit.instances[i]);
  }
  for (u32 s = 0; s < project->bankSoundCount; ++s) {
    if (project->bankSounds[s] != nullptr) Sounds_Release(kit, lock, project->bankSounds[s]);
  }
  // Walks the links rather than the projects, so the head of the list needs no case of its own.
  for (ProjectImpl** link = &kit.projects; *link != nullptr; link = &(*link)->next) {
    if (*link == project) {
      *link = project->next;
      break;
    }
  }
  if (project->groups != nullptr) {
    // The destructors are run by hand, since KitFree is given plain memory.
    for (u32 g = 0; g < project->header.groupCount; ++g) project->groups[g].~EventGroupImpl();
  }
  KitFree(project->groups);
  KitFree(project->templates);
  KitFree(project->templateHandles);
  KitFree(project->bankSounds);
  KitFree(project->tables);
  KitDelete(project);
}

// The three With functions take the kit's lock, resolve the handle and call fn while the lock is
// still held, so the object cannot be released by another caller between lookup and use. The
// lock's status is looked at before the kit is touched. The group and project forms also hand the
// lock on, as loading and releasing pass it to the functions they call.
template <class Fn>
FMOD_RESULT WithEvent(const FMOD::Event* handle, Fn fn) {
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  EventRef ref;
  if (!Resolve(*k.kit, handle, &ref)) return FMOD_ERR_INVALID_HANDLE;
  return fn(*k.kit, ref);
}

template <class Fn>
FMOD_RESULT WithEventGroup(const FMOD::EventGroup* handle, Fn fn) {
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  EventGroupImpl* group = FindGroup(*k.kit, handle);
  if (group == nullptr) return FMOD_ERR_INVALID_HANDLE;
  return fn(*k.kit, k.lock, *group);
}

template <class Fn>
FMOD_RESULT WithProject(const FMOD::EventProject* handle, Fn fn) {
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  ProjectImpl* project = FindProject(*k.kit, handle);
  if (project == nullptr) return FMOD_ERR_INVALID_HANDLE;
  return fn(*k.kit, k.lock, *project);
}

// A new instance of the event, its settings taken from the event itself and
// its channel group under the master group; null when none can be had. At the
// event's limit its oldest instance is taken over.
EventInstance* NewInstance(Kit& kit, ProjectImpl& project, u32 id) {
  u32 count = 0;
  EventInstance* oldest = nullptr;
  EventInstance* free = nullptr;
  // One pass finds the first free instance, the number of this event's instances and the one
  // fetched longest ago. Age goes by fetchSerial, so it counts from the fetch, not from the start
  // of playing.
  for (u32 i = 0; i < kMaxEventInstances; ++i) {
    EventInstance& instance = kit.instances[i];
    if (!instance.inUse) {
      if (free == nullptr) free = &instance;
      continue;
    }
    if (instance.project != &project || instance.eventIndex != id) continue;
    ++count;
    if (oldest == nullptr || instance.fetchSerial < oldest->fetchSerial) oldest = &instance;
  }
  // With maxPlaybacks 2 and instances of serials 5 and 9 in use, a third request stops serial 5
  // and takes its place. A limit of 0 works like 1: the first request finds no oldest instance and
  // takes a free one.
  if (count >= Record(project, id).maxPlaybacks && oldest != nullptr) {
    StopInstance(kit, *oldest);
    free = oldest;
  }
  // Below the event's limit no other event's instance is taken over, so a full pool gives null.
  if (free == nullptr) return nullptr;
  EventInstance& instance = *free;
  // Makes handles from the instance's earlier use stale, including the one just taken over.
  ++instance.generation;
  instance.inUse = true;
  instance.started = false;
  instance.project = &project;
  instance.eventIndex = id;
  // A copy, so settings changed on the instance leave the event's own alone, and later changes to
  // the event do not reach this instance.
  instance.attributes = project.templates[id];
  instance.numSlots = 0;
  instance.fetchSerial = kit.nextSerial++;
  // A channel group is made once for each instance and reset on later uses. Groups_New can fail,
  // so the caller must look at instance.group before using the instance.
  if (instance.group == nullptr) {
    instance.group = Groups_New(kit, "event", true);
  } else {
    Groups_Reset(kit, instance.group);
  }
  return &instance;
}

}  // namespace

// Loads a group in two passes: the first creates missing sounds and counts a hold for every layer,
// the second decodes. Holding everything first keeps another group's release from freeing a shared
// sound while the kit is unlocked for decoding. LoadGroup has set the group to Loading; it leaves
// here as Loaded or Failed.
void Events_RunLoad(Kit& kit, std::unique_lock<std::mutex>& lock, EventGroupImpl* group) {
  ProjectImpl& project = *group->project;
  const EventGroupRecord& record = GroupRecord(project, group->index);
  // Take hold of every sound the group's events play, making the missing ones.
  FMOD_RESULT result = FMOD_OK;
  // One past the last event whose layers are all counted; a failure gives back the events below
  // it.
  u32 held = record.firstEvent;
  for (u32 e = record.firstEvent; e < record.firstEvent + record.eventCount && result == FMOD_OK; ++e) {
    const EventRecord& event = Record(project, e);
    for (u32 l = 0; l < event.layerCount && result == FMOD_OK; ++l) {
      const u32 s = Layer(project, event.firstLayer + l).bankSound;
      if (project.bankSounds[s] == nullptr) {
        const SampleBankEntry& entry = BankEntry(project, s);
        // Data offsets count from the start of the bank, not of the file: a bank at 4096 with a
        // sound at 512 is read from 4608.
        const DiscSpan span = {project.entry, project.header.bankOffset + entry.dataOffset, entry.dataSize};
        project.bankSounds[s] = Sounds_NewSample(kit, span, project.path, (entry.flags & kSampleFlag3D) != 0);
        if (project.bankSounds[s] == nullptr) {
          // Layers of this event taken so far are let go again below.
          for (u32 k = 0; k < l; ++k) {
            SoundImpl* sound = project.bankSounds[Layer(project, event.firstLayer + k).bankSound];
            if (sound != nullptr && --sound->dataRefs == 0) {
              project.bankSounds[Layer(project, event.firstLayer + k).bankSound] = nullptr;
              Sounds_Release(kit, lock, sound);
            }
          }
          result = FMOD_ERR_MEMORY;
          break;
        }
      }
      // Counted by layer, even when the sound was already there for another group or layer.
      ++project.bankSounds[s]->dataRefs;
    }
    if (result == FMOD_OK) held = e + 1;
  }
  // Decode them (the kit unlocked meanwhile).
  for (u32 e = record.firstEvent; e < held && result == FMOD_OK; ++e) {
    const EventRecord& event = Record(project, e);
    for (u32 l = 0; l < event.layerCount && result == FMOD_OK; ++l) {
      SoundImpl* sound = project.bankSounds[Layer(project, event.firstLayer + l).bankSound];
      result = Sounds_DecodeSampleNow(kit, lock, sound);
    }
  }
  if (result != FMOD_OK) {
    ReleaseGroupSounds(kit, lock, *group, held);
    // A failure of the disc is not reported, because LoadGroup tries such a group again at each
    // request and the message would repeat.
    if (result != FMOD_ERR_DISK_EJECTED)
      OSReport("Audio: %s: the data of group %u could not be loaded (result %d)\n", project.path, group->index,
               static_cast<int>(result));
    group->data = EventGroupImpl::Data::Failed;
    group->loadResult = result;
    return;
  }
  group->data = EventGroupImpl::Data::Loaded;
  group->loadResult = FMOD_OK;
}

// Ends the instances whose channels have all gone. The started flag is needed because an instance
// that was fetched but not yet started also has no slots, and its caller still means to use it.
void Events_Reap(Kit& kit) {
  for (u32 i = 0; i < kMaxEventInstances; ++i) {
    EventInstance& instance = kit.instances[i];
    if (instance.inUse && instance.started && instance.numSlots == 0) {
      instance.inUse = false;
      instance.started = false;
    }
  }
}

void Events_ReleaseProjects(Kit& kit, std::unique_lock<std::mutex>& lock) {
  while (kit.projects != nullptr) ReleaseProject(kit, lock, kit.projects);
}

}  // namespace audiokit

using namespace audiokit;

namespace FMOD {

// Loads a project's tables and leaves the sounds for later. The header is read first to learn the
// tables' size, then the tables are read whole and validated before any offset in them is
// followed. The kit stays locked throughout, disc reads included.
FMOD_RESULT EventSystem::load(const char* path, void* loadInfo, EventProject** out) {
  if (out == nullptr || path == nullptr || loadInfo != nullptr) return FMOD_ERR_INVALID_PARAM;
  *out = nullptr;
  if (const FMOD_RESULT injected = Faults_Take(host::audio::KitCall::Load)) return injected;
  KitLock k;
  if (k.status != FMOD_OK) return k.status;
  Kit& kit = *k.kit;
  DiscSpan span;
  // FMOD_OK is zero, so the condition holds for failures only.
  if (const FMOD_RESULT found = Disc_Find(path, &span)) return found;
  EventProjectHeader header;
  if (span.size < sizeof header) {
    OSReport("Audio: %s refused: too short for an event project\n", path);
    return FMOD_ERR_FILE_BAD;
  }
  if (const FMOD_RESULT read = Disc_Read(span, 0, &header, sizeof header)) return read;
  const u32 tablesSize = header.tablesSize;
  // The tables are read from offset 0 and include the header, hence the lower bound. The upper
  // bounds keep a damaged size from causing a huge allocation or a read past the file's end.
  if (header.magic != kEventProjectMagic || tablesSize < sizeof header || tablesSize > span.size ||
      tablesSize > kMaxTablesSize) {
    OSReport("Audio: %s refused: not an event project, or its tables do not fit the file\n", path);
    return FMOD_ERR_FILE_BAD;
  }
  auto* tables = static_cast<u8*>(KitAlloc(tablesSize));
  if (tables == nullptr) return FMOD_ERR_MEMORY;
  if (const FMOD_RESULT read = Disc_Read(span, 0, tables, tablesSize)) {
    KitFree(tables);
    return read;
  }
  char why[160];
  if (!EventProject_Validate(tables, tablesSize, span.size, why, sizeof why)) {
    OSReport("Audio: %s refused: %s\n", path, why);
    KitFree(tables);
    return FMOD_ERR_FILE_BAD;
  }
  auto* project = KitNew<ProjectImpl>();
  if (project == nullptr) {
    KitFree(tables);
    return FMOD_ERR_MEMORY;
  }
  CopyName(project->path, sizeof project->path, path);
  project->entry = span.entry;
  project->fileSize = span.size;
  project->tables = tables;
  // Copied from the validated tables rather than from the first read, so the header in use is the
  // one that was checked.
  std::memcpy(&project->header, tables, sizeof project->header);
  project->bankSoundCount =
      reinterpret_cast<const SampleBankHeader*>(tables + project->header.bankOffset)->soundCount;
  const u32 groups = project->header.groupCount, events = project->header.eventCount;
  project->groups = KitNewArray<EventGroupImpl>(groups);
  project->templates = KitNewArray<EventTemplate>(events);
  project->templateHandles = KitNewArray<Event>(events);
  project->bankSounds = KitNewArray<SoundImpl*>(project->bankSoundCount);
  project->next = kit.projects;
  kit.projects = project;
  if (project->groups == nullptr || project->templates == nullptr || project->templateHandles == nullptr ||
      project->bankSounds == nullptr) {
    if (project->groups == nullptr) project->header.groupCount = 0;
    ReleaseProject(kit, k.lock, project);
    return FMOD_ERR_MEMORY;
  }
  // Groups lead back to their project and to their own index, which the group functions need to
  // find the record. The work item lives inside the group, so queuing a load allocates nothing
  // here.
  for (u32 g = 0; g < groups; ++g) {
    project->groups[g].project = project;
    project->groups[g].index = g;
    project->groups[g].work.kind = WorkKind::LoadGroup;
    project->groups[g].work.owner = &project->groups[g];
  }
  *out = project;
  return FMOD_OK;
}

FMOD_RESULT EventProject::release() {
  return WithProject(this, [](Kit& kit, std::unique_lock<std::mutex>& lock, ProjectImpl& project) {
    // The project this handle points at is gone after this call, so nothing may use it on the way
    // out.
    ReleaseProject(kit, lock, &project);
    return FMOD_OK;
  });
}

FMOD_RESULT EventProject::getNumGroups(int* count) {
  if (count == nullptr) return FMOD_ERR_INVALID_PARAM;
  return WithProject(this, [count](Kit&, std::unique_lock<std::mutex>&, ProjectImpl& project) {
    *count = static_cast<int>(project.header.groupCount);
    return FMOD_OK;
  });
}

FMOD_RESULT EventProject::getNumEvents(int* count) {
  if (count == nullptr) return FMOD_ERR_INVALID_PARAM;
  return WithProject(this, [count](Kit&, std::unique_lock<std::mutex>&, ProjectImpl& project) {
    *count = static_cast<int>(project.header.eventCount);
    return FMOD_OK;
  });
}

FMOD_RESULT EventProject::getGroupByIndex(int index, bool, EventGroup** group) {
  if (group == nullptr) return FMOD_ERR_INVALID_PARAM;
  *group = nullptr;
  return WithProject(this, [index, group](Kit&, std::unique_lock<std::mutex>&, ProjectImpl& project) {
    if (index < 0 || static_cast<u32>(index) >= project.header.groupCount) return FMOD_ERR_INVALID_PARAM;
    *group = &project.groups[index];
    return FMOD_OK;
  });
}

FMOD_RESULT EventProject::getEventByProjectID(u32 id, u32 mode, Event** event) {
  if (event == nullptr) return FMOD_ERR_INVALID_PARAM;
  *event = nullptr;
  if (const FMOD_RESULT injected = Faults_Take(host::audio::KitCall::GetEvent)) return injected;
  return WithProject(this, [id, mode, event](Kit& kit, std::unique_lock<std::mutex>& lock, ProjectImpl& project) {
    if (id >= project.header.eventCount) return FMOD_ERR_INVALID_PARAM;
    // An info-only request takes no instance and loads nothing. Settings changed through this
    // handle become the starting values of instances fetched afterwards.
    if (mode & FMOD_EVENT_INFOONLY) {
      *event = &project.templateHandles[id];
      return FMOD_OK;
    }
    EventInstance* instance = NewInstance(kit, project, id);
    if (instance == nullptr) return FMOD_ERR_EVENT_FAILED;
    if (instance->group == nullptr) {
      instance->inUse = false;
      return FMOD_ERR_MEMORY;
    }
    // With FMOD_EVENT_NONBLOCKING the event is handed out while its group may still be loading,
    // and Event::start answers FMOD_ERR_NOTREADY until the group is loaded.
    const FMOD_RESULT loaded = LoadGroup(kit, lock, project.groups[Record(project, id).group],
                                         (mode & FMOD_EVENT_NONBLOCKING) == 0);
    if (loaded != FMOD_OK) {
      // The instance goes back to the pool, as its handle was not given out.
      instance->inUse = false;
      return loaded;
    }
    *event = InstanceHandle(kit, *instance);
    return FMOD_OK;
  });
}

FMOD_RESULT EventGroup::loadEventData(int resource, u32 mode) {
  if (const FMOD_RESULT injected = Faults_Take(host::audio::KitCall::GroupLoadEventData)) return injected;
  return WithEventGroup(this, [resource, mode](Kit& kit, std::unique_lock<std::mutex>& lock, EventGroupImpl& group) {
    group.resource = resource;
    // The mode is compared as a whole value, not tested as a flag: anything but
    // FMOD_EVENT_DATA_NONBLOCKING loads on the caller's thread.
    return LoadGroup(kit, lock, group, mode != FMOD_EVENT_DATA_NONBLOCKING);
  });
}

FMOD_RESULT EventGroup::freeEventData(Event* event, bool) {
  // Data is freed for a whole group; naming a single event is refused.
  if (event != nullptr) return FMOD_ERR_INVALID_PARAM;
  return WithEventGroup(this, [](Kit& kit, std::unique_lock<std::mutex>& lock, EventGroupImpl& group) {
    FreeGroupData(kit, lock, group);
    return FMOD_OK;
  });
}

FMOD_RESULT EventGroup::getState(u32* state) {
  if (state == nullptr) return FMOD_ERR_INVALID_PARAM;
  *state = 0;
  if (const FMOD_RESULT injected = Faults_Take(host::audio::KitCall::GroupGetState)) {
    *state = FMOD_EVENT_STATE_ERROR;
    return injected;
  }
  return WithEventGroup(this, [state](Kit&, std::unique_lock<std::mutex>&, EventGroupImpl& group) {
    switch (group.data) {
      case EventGroupImpl::Data::None:
        // A group with no data reports state 0 and no error.
        return FMOD_OK;
      case EventGroupImpl::Data::Loading:
        *state = FMOD_EVENT_STATE_LOADING;
        return FMOD_OK;
      case EventGroupImpl::Data::Loaded:
        *state = FMOD_EVENT_STATE_READY;
        return FMOD_OK;
      case EventGroupImpl::Data::Failed:
        *state = FMOD_EVENT_STATE_ERROR;
        return group.loadResult;
    }
    return FMOD_OK;
  });
}

FMOD_RESULT EventGroup::getName(char* name, int length) {
  if (name == nullptr || length <= 0) return FMOD_ERR_INVALID_PARAM;
  return WithEventGroup(this, [name, length](Kit&, std::unique_lock<std::mutex>&, EventGroupImpl& group) {
    // Groups are named by their id in hexadecimal, so id 0x1a2b gives "0x00001a2b". That takes 11
    // bytes with the terminator; a shorter buffer gets a cut but still terminated name.
    std::snprintf(name, static_cast<std::size_t>(length), "0x%08x",
                  GroupRecord(*group.project, group.index).nameId.get());
    return FMOD_OK;
  });
}

FMOD_RESULT Event::start() {
  if (const FMOD_RESULT injected = Faults_Take(host::audio::KitCall::EventStart)) return injected;
  return WithEvent(this, [](Kit& kit, EventRef& ref) {
    if (ref.instance == nullptr) return FMOD_ERR_INVALID_PARAM;
    EventInstance& instance = *ref.instance;
    ProjectImpl& project = *ref.project;
    const EventRecord& record = Record(project, ref.eventIndex);
    // Past this point a start is a restart: channels still playing for the instance are stopped
    // before new ones are taken.
    if (project.groups[record.group].data != EventGroupImpl::Data::Loaded) return FMOD_ERR_NOTREADY;
    while (instance.numSlots > 0) Channels_Stop(kit, instance.slots[instance.numSlots - 1]);
    for (u32 l = 0; l < record.layerCount; ++l) {
      const EventLayerRecord& layer = Layer(project, record.firstLayer + l);
      SoundImpl* sound = project.bankSounds[layer.bankSound];
      // A layer whose sound is not ready is skipped and the others still play. Running out of
      // channels ends the loop instead, keeping the layers already started.
      if (sound == nullptr || sound->openState != FMOD_OPENSTATE_READY) continue;
      const int i = Channels_Acquire(kit);
      if (i < 0) break;
      ChannelSlot& slot = kit.slots[i];
      slot.sound = sound;
      slot.group = instance.group;
      slot.event = &instance;
      // The layer's and the event's volumes are multiplied, so 0.5 and 0.8 give 0.4. The volume
      // set on the instance is not part of this product.
      slot.layerVolume = layer.volume * record.volume;
      slot.is3D = (record.flags & kEventFlag3D) != 0;
      slot.loop = (record.flags & kEventFlagLoop) != 0;
      slot.minDistance = record.minDistance;
      slot.maxDistance = record.maxDistance;
      slot.position = instance.attributes.position;
      slot.velocity = instance.attributes.velocity;
      // Entered in the instance before the start, so that Channels_Stop finds it there if the
      // start fails.
      instance.slots[instance.numSlots++] = i;
      if (Channels_Start(kit, i, false) != FMOD_OK) Channels_Stop(kit, i);
    }
    // Also the answer when the event has no layers or none of their sounds was ready.
    if (instance.numSlots == 0) return FMOD_ERR_CHANNEL_ALLOC;
    instance.started = true;
    return FMOD_OK;
  });
}

FMOD_RESULT Event::stop(bool) {
  return WithEvent(this, [](Kit& kit, EventRef& ref) {
    // Stopping gives the instance up, so its handle is stale and a second stop returns
    // FMOD_ERR_INVALID_HANDLE. An info-only handle has nothing to stop and still succeeds.
    if (ref.instance != nullptr) StopInstance(kit, *ref.instance);
    return FMOD_OK;
  });
}

FMOD_RESULT Event::getState(u32* state) {
  if (state == nullptr) return FMOD_ERR_INVALID_PARAM;
  *state = 0;
  if (const FMOD_RESULT injected = Faults_Take(host::audio::KitCall::EventGetState)) return injected;
  return WithEvent(this, [state](Kit& kit, EventRef& ref) {
    const EventGroupImpl& group = ref.project->groups[Record(*ref.project, ref.eventIndex).group];
    FMOD_RESULT result = FMOD_OK;
    // The state is a set of flags: an event that plays from loaded data reports READY and PLAYING
    // together. A failed group sets ERROR and also returns the result its load ended with.
    switch (group.data) {
      case EventGroupImpl::Data::None:
        break;
      case EventGroupImpl::Data::Loading:
        *state |= FMOD_EVENT_STATE_LOADING;
        break;
      case EventGroupImpl::Data::Loaded:
        *state |= FMOD_EVENT_STATE_READY;
        break;
      case EventGroupImpl::Data::Failed:
        *state |= FMOD_EVENT_STATE_ERROR;
        result = group.loadResult;
        break;
    }
    if (ref.instance != nullptr && ref.instance->started && AnyChannelPlaying(kit, *ref.instance))
      *state |= FMOD_EVENT_STATE_PLAYING;
    return result;
  });
}

FMOD_RESULT Event::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* orientation) {
  // All three vectors are checked before one is stored, so a refused call changes nothing. A null
  // pointer leaves that setting as it is.
  if ((pos != nullptr && !Finite(*pos)) || (vel != nullptr && !Finite(*vel)) ||
      (orientation != nullptr && !Finite(*orientation)))
    return FMOD_ERR_INVALID_PARAM;
  return WithEvent(this, [pos, vel, orientation](Kit& kit, EventRef& ref) {
    if (pos != nullptr) ref.attributes->position = *pos;
    if (vel != nullptr) ref.attributes->velocity = *vel;
    if (orientation != nullptr) ref.attributes->orientation = *orientation;
    // Playing channels hold copies and need the update; an info-only handle changes the template
    // alone.
    if (ref.instance != nullptr) ApplyInstance(kit, *ref.instance);
    return FMOD_OK;
  });
}

FMOD_RESULT Event::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* orientation) {
  return WithEvent(this, [pos, vel, orientation](Kit&, EventRef& ref) {
    if (pos != nullptr) *pos = ref.attributes->position;
    if (vel != nullptr) *vel = ref.attributes->velocity;
    if (orientation != nullptr) *orientation = ref.attributes->orientation;
    return FMOD_OK;
  });
}

FMOD_RESULT Event::setVolume(float volume) {
  if (!std::isfinite(volume)) return FMOD_ERR_INVALID_PARAM;
  return WithEvent(this, [volume](Kit& kit, EventRef& ref) {
    // Negative volumes become 0, while values above 1 are kept. Infinities and NaN were refused
    // above.
    ref.attributes->volume = volume < 0.0f ? 0.0f : volume;
    if (ref.instance != nullptr) ApplyInstance(kit, *ref.instance);
    return FMOD_OK;
  });
}

FMOD_RESULT Event::getVolume(float* volume) {
  if (volume == nullptr) return FMOD_ERR_INVALID_PARAM;
  return WithEvent(this, [volume](Kit&, EventRef& ref) {
    *volume = ref.attributes->volume;
    return FMOD_OK;
  });
}

FMOD_RESULT Event::setPaused(bool paused) {
  return WithEvent(this, [paused](Kit& kit, EventRef& ref) {
    ref.attributes->paused = paused;
    if (ref.instance != nullptr) ApplyInstance(kit, *ref.instance);
    return FMOD_OK;
  });
}

FMOD_RESULT Event::getPaused(bool* paused) {
  if (paused == nullptr) return FMOD_ERR_INVALID_PARAM;
  return WithEvent(this, [paused](Kit&, EventRef& ref) {
    *paused = ref.attributes->paused;
    return FMOD_OK;
  });
}

FMOD_RESULT Event::getChannelGroup(ChannelGroup** group) {
  if (group == nullptr) return FMOD_ERR_INVALID_PARAM;
  *group = nullptr;
  return WithEvent(this, [group](Kit&, EventRef& ref) {
    if (ref.instance == nullptr) return FMOD_ERR_INVALID_PARAM;
    *group = ref.instance->group;
    return FMOD_OK;
  });
}

}  // namespace FMOD
