// The audio kit's event project and sample bank readers over any bytes: the
// checks in memory, then the same bytes as a file of the disc loaded by the
// kit as an event project (every group's data decoded, every event played a
// little) and opened as a sample bank, as a sound and as a stream.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/audio/audiokit.h"
#include "host/audio/audiooutput.h"
#include "host/audio/eventprojectfile.h"
#include "host/audio/samplebankfile.h"
#include "host/dvd.h"

namespace {

// 0x300000 is 3145728 bytes, or 98304 blocks of 32, so the size is the multiple of the alignment
// that aligned_alloc asks for.
constexpr int kPoolSize = 0x300000;

struct Kit {
  FMOD::EventSystem* eventSystem = nullptr;
  FMOD::System* system = nullptr;
  std::string folder;
};

// The static local runs its lambda on the first call only, so the pool, the event system and the
// folder are set up once and shared by every later input in the process.
Kit& TheKit() {
  static Kit kit = [] {
    Kit k;
    // The process id in the name keeps fuzzers running side by side from overwriting each other's
    // input file.
    k.folder = (std::filesystem::temp_directory_path() / ("fuzz_eventproject_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(k.folder);
    // FMOD must be given its memory pool before any of its objects is created, so this comes ahead
    // of FMOD_EventSystem_Create.
    FMOD_Memory_Initialize(std::aligned_alloc(32, kPoolSize), kPoolSize, nullptr, nullptr, nullptr, 0);
    host::audio::SetOutput(host::audio::Output::Manual);
    if (FMOD_EventSystem_Create(&k.eventSystem) != FMOD_OK || k.eventSystem->init(32, 0, nullptr, 4) != FMOD_OK ||
        k.eventSystem->getSystemObject(&k.system) != FMOD_OK) {
      std::abort();
    }
    return k;
  }();
  return kit;
}

template <class T>
T At(const uint8_t* data, u32 offset) {
  // The copy avoids a misaligned read, since an offset taken from the input need not suit T's
  // alignment.
  T value;
  std::memcpy(&value, data + offset, sizeof value);
  return value;
}

// Reads every record the way the kit does once a project is accepted; a
// check that let something through would read past the input here.
u32 WalkProject(const uint8_t* data) {
  using namespace audiokit;
  const auto header = At<EventProjectHeader>(data, 0);
  u32 sum = 0;
  for (u32 e = 0; e < header.eventCount; ++e) {
    const auto event = At<EventRecord>(data, header.eventsOffset + e * sizeof(EventRecord));
    const auto group = At<EventGroupRecord>(data, header.groupsOffset + event.group * sizeof(EventGroupRecord));
    sum += group.nameId;
    for (u32 l = 0; l < event.layerCount; ++l) {
      const auto layer =
          At<EventLayerRecord>(data, header.layersOffset + (event.firstLayer + l) * sizeof(EventLayerRecord));
      // The size of a table of bankSound entries is also the offset of entry number bankSound.
      const auto entry = At<SampleBankEntry>(
          data, header.bankOffset + SampleBank_TableSize(layer.bankSound));
      // The sum is widened to 64 bits because in 32 bits an offset of 0xFFFFFFF0 plus a size of
      // 0x20 would wrap to 0x10 and pass.
      if (u64{entry.dataOffset} + entry.dataSize > header.bankSize) __builtin_trap();
      // Touches the last byte of the sample: offset 64 and size 32 read byte 95 of the bank.
      sum += data[header.bankOffset + entry.dataOffset + entry.dataSize - 1];
    }
  }
  return sum;
}

// Sample data is loaded for the groups first, blocking, so that it is in place when the events
// start. At most 16 events are started, which bounds the time one input takes.
void PlayAll(Kit& kit, FMOD::EventProject* project) {
  int groups = 0, events = 0;
  project->getNumGroups(&groups);
  project->getNumEvents(&events);
  for (int g = 0; g < groups; ++g) {
    FMOD::EventGroup* group = nullptr;
    if (project->getGroupByIndex(g, false, &group) == FMOD_OK) group->loadEventData(0, FMOD_EVENT_DATA_BLOCKING);
  }
  for (int e = 0; e < events && e < 16; ++e) {
    FMOD::Event* event = nullptr;
    if (project->getEventByProjectID(static_cast<u32>(e), FMOD_EVENT_DEFAULT, &event) == FMOD_OK) event->start();
  }
  host::audio::RenderFrames(256, nullptr);
  kit.eventSystem->update();
}

// Takes over the sound and releases it at the end, so the caller must not use the pointer
// afterwards.
void PlaySound(Kit& kit, FMOD::Sound* sound) {
  int count = 0;
  sound->getNumSubSounds(&count);
  for (int i = 0; i < count && i < 8; ++i) {
    FMOD::Sound* sub = nullptr;
    if (sound->getSubSound(i, &sub) == FMOD_OK) kit.system->playSound(FMOD_CHANNEL_FREE, sub, false, nullptr);
  }
  kit.system->playSound(FMOD_CHANNEL_FREE, sound, false, nullptr);
  host::audio::RenderFrames(4096, nullptr);
  sound->release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The limit of 1 MiB also makes the narrowing to u32 below lossless.
  if (size > 1 << 20) return 0;
  const u32 length = static_cast<u32>(size);
  char why[160];
  if (audiokit::EventProject_Validate(data, length, length, why, sizeof why)) WalkProject(data);
  audiokit::SampleBank_Validate(data, length, length, why, sizeof why);

  Kit& kit = TheKit();
  {
    // The inner block closes the stream, flushing the bytes to disk before the kit opens the file.
    std::ofstream file(kit.folder + "/input.fev", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  if (!host::DVDSetDiscRoot(kit.folder.c_str())) std::abort();
  FMOD::EventProject* project = nullptr;
  if (kit.eventSystem->load("input.fev", nullptr, &project) == FMOD_OK) {
    PlayAll(kit, project);
    project->release();
  }
  FMOD::Sound* sound = nullptr;
  if (kit.system->createSound("input.fev", FMOD_3D, nullptr, &sound) == FMOD_OK) PlaySound(kit, sound);
  // The pointer can be reused here because PlaySound has already released the sound it held.
  if (kit.system->createStream("input.fev", FMOD_2D | FMOD_LOOP_NORMAL, nullptr, &sound) == FMOD_OK)
    PlaySound(kit, sound);
  return 0;
}
