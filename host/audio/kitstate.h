// Inside the audio kit: the objects behind the kit's handles and the one kit
// state they hang from. Only host/audio's sources include this.
//
// Locking: Kit::mutex guards every field here. Public calls take it for their
// whole run; the layer's thread takes it to look for work, feed streams and
// publish what a job produced, and runs a job (reading and decoding a file)
// without it, marking the job running so that nobody frees what it works on.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/audio/audiofaults.h"
#include "host/audio/audiokit.h"
#include "host/audio/audiooutput.h"
#include "host/audio/eventprojectfile.h"
#include "host/audio/kitdecode.h"
#include "host/types.h"

namespace audiokit {

constexpr int kMaxChannels = 64;            // an upper bound for init's maxChannels
constexpr u32 kChannelGenerations = 1024;   // a channel handle is stale after this many reuses at the latest
constexpr u32 kMaxEventInstances = 64;      // instances of all events at once
constexpr u32 kEventGenerations = 256;
constexpr u32 kStreamBuffers = 4;           // chunks queued per playing stream
constexpr u32 kStreamChunkFrames = 4096;    // frames decoded at a time for a stream
constexpr float kDefaultMinDistance = 1.0f;
constexpr float kDefaultMaxDistance = 10000.0f;
constexpr float kSpeedOfSound = 343.3f;     // metres per second

struct ChannelGroupImpl;
struct SoundImpl;
struct EventInstance;
struct ProjectImpl;
struct EventGroupImpl;

// A piece of work for the layer's thread, kept inside the object it works on
// (a sound to open, a group's data to load). Each object has at most one.
enum class WorkKind : u8 { OpenSound, LoadGroup };
struct Work {
  WorkKind kind = WorkKind::OpenSound;
  bool queued = false;
  bool running = false;
  u32 eligibleAt = 0;  // the update count from which it may run
  void* owner = nullptr;  // the SoundImpl or EventGroupImpl
  Work* next = nullptr;
};

struct ChannelGroupImpl : FMOD::ChannelGroup {
  char name[32] = {};
  float volume = 1.0f;
  bool paused = false;
  bool ownedByEvent = false;  // an event instance's group: not released by callers
  ChannelGroupImpl* parent = nullptr;
  ChannelGroupImpl* firstChild = nullptr;
  ChannelGroupImpl* nextSibling = nullptr;
  ChannelGroupImpl* nextAll = nullptr;  // every group the kit made
};

enum class SoundKind : u8 {
  Sample,  // decoded whole into one mixer buffer
  Stream,  // decoded chunk by chunk while it plays
  Bank,    // a sample bank: its sounds are sub-sounds
};

struct SoundImpl : FMOD::Sound {
  SoundKind kind = SoundKind::Sample;
  FMOD_MODE mode = FMOD_DEFAULT;
  FMOD_OPENSTATE openState = FMOD_OPENSTATE_LOADING;
  FMOD_RESULT openResult = FMOD_OK;  // why the open failed, or the last stream read
  DiscSpan span;                     // the encoded bytes (a bank: the whole file)
  char path[64] = {};                // for messages
  bool is3D = false;
  bool loop = false;
  float minDistance = kDefaultMinDistance;
  float maxDistance = kDefaultMaxDistance;
  u32 frames = 0;
  u32 rate = 0;
  u32 channels = 0;
  // Sample: its mixer buffer.
  ALuint buffer = 0;
  u32 bufferBytes = 0;
  // Bank: the sub-sounds (each owned by the bank), and the one it plays itself.
  SoundImpl* parent = nullptr;
  SoundImpl** subSounds = nullptr;
  u32 numSubSounds = 0;
  int initialSubSound = 0;
  bool streamedBank = false;
  // Stream: the decoder and the chunks it feeds (owned by the stream).
  StreamDecoder* decoder = nullptr;
  ALuint streamBuffers[kStreamBuffers] = {};
  ALuint ready[kStreamBuffers] = {};  // filled, not queued yet (a stream about to play)
  u32 readyChunks = 0;
  ALuint spare[kStreamBuffers] = {};  // empty
  u32 spareChunks = 0;
  u32 chunkBytes = 0;
  bool prefilled = false;  // decoded from its start, ready to play
  bool finished = false;   // the decoder reached the end (no loop)
  bool starving = false;   // the channel ran dry before the end
  int playingSlot = -1;    // the channel it plays on
  s16* chunk = nullptr;    // decode buffer of kStreamChunkFrames frames
  // Event data: how many loaded groups use this sound of a project's bank.
  u32 dataRefs = 0;
  Work work;
  SoundImpl* nextAll = nullptr;  // top-level sounds the caller made
};

struct ChannelSlot {
  ALuint source = 0;
  u32 generation = 0;
  bool active = false;    // holds a sound; its handle is valid
  bool everPlayed = false;  // alSourcePlay was issued (a stopped source then means it ended)
  SoundImpl* sound = nullptr;
  ChannelGroupImpl* group = nullptr;
  EventInstance* event = nullptr;
  float volume = 1.0f;       // Channel::setVolume
  float layerVolume = 1.0f;  // an event's layer volume times the event's volume
  bool paused = false;
  bool is3D = false;
  bool loop = false;
  float minDistance = kDefaultMinDistance;
  float maxDistance = kDefaultMaxDistance;
  FMOD_VECTOR position = {};
  FMOD_VECTOR velocity = {};
  u64 startSerial = 0;
  u8 speakerMask = 0;  // routed to these remotes' speakers: played on the remote bus
};

struct EventTemplate {
  FMOD_VECTOR position = {};
  FMOD_VECTOR velocity = {};
  FMOD_VECTOR orientation = {};
  float volume = 1.0f;
  bool paused = false;
};

struct EventInstance {
  u32 generation = 0;
  bool inUse = false;
  bool started = false;
  ProjectImpl* project = nullptr;
  u32 eventIndex = 0;
  EventTemplate attributes;
  ChannelGroupImpl* group = nullptr;  // made with the slot's first use, kept
  int slots[kEventMaxLayers] = {};
  u32 numSlots = 0;
  u64 fetchSerial = 0;
};

struct EventGroupImpl : FMOD::EventGroup {
  enum class Data : u8 { None, Loading, Loaded, Failed };
  ProjectImpl* project = nullptr;
  u32 index = 0;
  Data data = Data::None;
  FMOD_RESULT loadResult = FMOD_OK;
  int resource = 0;
  Work work;
};

struct ProjectImpl : FMOD::EventProject {
  char path[64] = {};
  s32 entry = -1;
  u32 fileSize = 0;
  u8* tables = nullptr;  // the first tablesSize bytes of the file
  EventProjectHeader header;
  u32 bankSoundCount = 0;
  EventGroupImpl* groups = nullptr;
  EventTemplate* templates = nullptr;
  FMOD::Event* templateHandles = nullptr;  // one per event: the info-only handles
  SoundImpl** bankSounds = nullptr;        // made while a group that uses them is loaded
  ProjectImpl* next = nullptr;
};

// A remote's speaker: its last command and the source its speaker data plays on.
struct RemoteSpeaker {
  bool on = false;
  ALuint source = 0;
  u32 dataBytes = 0;
};

// The movie player's sound: one source fed a frame's sound at a time.
struct MovieVoice {
  ALuint source = 0;
  u64 framesHeard = 0;  // sample frames queued since the kit started
};

struct Kit {
  FMOD::EventSystem eventSystem;  // the handles the caller gets
  FMOD::System system;
  std::mutex mutex;
  std::condition_variable changed;  // work done, work queued, quit
  bool initialised = false;
  bool quit = false;
  std::thread thread;

  // Output.
  host::audio::Output output = host::audio::Output::Null;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  u32 mixRate = 0;
  char outputName[96] = {};
  float* nullScratch = nullptr;  // where the null device mixes to
  u64 nullLastTick = 0;
  double nullStepSeconds = 0.0;  // > 0: the null device mixes this much at each update, not by the clock
  double nullStepCarry = 0.0;    // frames of a step not mixed yet (a fraction of one)

  // 3-D settings.
  float dopplerScale = 1.0f;
  float distanceFactor = 1.0f;
  float rolloffScale = 1.0f;
  FMOD_VECTOR listener[4] = {};  // position, velocity, forward, up

  // Channels.
  int numChannels = 0;
  ChannelSlot* slots = nullptr;
  FMOD::Channel* channelHandles = nullptr;  // numChannels × kChannelGenerations
  u64 nextSerial = 1;
  ChannelGroupImpl* master = nullptr;
  ChannelGroupImpl* groups = nullptr;

  // The remotes' speakers (kitremote.cpp).
  RemoteSpeaker remotes[FMOD_WII_CONTROLLERS];
  // The movie player's sound (kitmovie.cpp).
  MovieVoice movie;

  // Sounds, projects, event instances.
  SoundImpl* sounds = nullptr;
  ProjectImpl* projects = nullptr;
  EventInstance* instances = nullptr;      // kMaxEventInstances
  FMOD::Event* instanceHandles = nullptr;  // kMaxEventInstances × kEventGenerations

  // Files that could not be decoded (kitsound.cpp): opened again, they fail
  // at once, without a second decode or a second report, until the file
  // changes (its place or its length on the disc).
  struct Undecodable {
    DiscSpan span;
    u32 fileStart = 0;
    u32 fileLength = 0;
  };
  static constexpr int kMaxUndecodable = 32;
  Undecodable undecodable[kMaxUndecodable];
  int numUndecodable = 0;  // the oldest is forgotten when the list is full

  // Work for the layer's thread.
  Work* workQueue = nullptr;
  u32 updateCount = 0;
  bool idle = true;

  // Figures.
  u32 mixerBuffers = 0;
  u64 mixerBufferBytes = 0;
  u64 mixerBufferPeak = 0;
};

// The kit of the event system that exists (null before FMOD_EventSystem_Create
// and after release). Its memory comes from the pool.
extern Kit* gKit;

// Held by every public call: the kit locked, and FMOD_OK in status when it is
// initialised and may be used.
struct KitLock {
  Kit* kit = gKit;
  std::unique_lock<std::mutex> lock;
  FMOD_RESULT status = FMOD_ERR_UNINITIALIZED;
  KitLock() {
    if (kit == nullptr) return;
    lock = std::unique_lock<std::mutex>(kit->mutex);
    if (kit->initialised) status = FMOD_OK;
  }
};

// The fault switches (host/audio/audiofaults.h). Returns the injected result
// of the call, or FMOD_OK when none is pending.
FMOD_RESULT Faults_Take(host::audio::KitCall call);
u32 Faults_OpenDelay();

// Output (kitoutput.cpp). Called with the kit locked.
FMOD_RESULT Output_Open(Kit& kit, int maxChannels);
void Output_Close(Kit& kit);
// The null device's pacing: mixes the time passed since the last call
// (nothing when it is paced by the updates instead).
void Output_RenderNull(Kit& kit);
// The null device paced by the updates: mixes one step's sound.
void Output_StepNull(Kit& kit);

// Channels (kitchannel.cpp). Called with the kit locked.
// A free channel, or the one started longest ago stopped for reuse; -1 when
// the kit has no channels.
int Channels_Acquire(Kit& kit);
// Starts a channel on a ready sample or stream (slot acquired, fields set).
FMOD_RESULT Channels_Start(Kit& kit, int slot, bool paused);
// Stops the channel and frees its slot; its handle goes stale.
void Channels_Stop(Kit& kit, int slot);
// Sets the source's gain, pause and 3-D attributes from the slot and its groups.
void Channels_Apply(Kit& kit, int slot);
void Channels_ApplyAll(Kit& kit);
// True while the channel sounds or is paused before its end.
bool Channels_IsPlaying(Kit& kit, int slot);
// The slot of a handle, or -1 when the handle is stale or not a channel's.
int Channels_FromHandle(Kit& kit, const FMOD::Channel* handle);
FMOD::Channel* Channels_Handle(Kit& kit, int slot);
// Frees the channels that have ended.
void Channels_Reap(Kit& kit);
ChannelGroupImpl* Groups_New(Kit& kit, const char* name, bool ownedByEvent);
// Puts an event instance's group back under the master group, at full volume
// and not paused, for the instance's next user.
void Groups_Reset(Kit& kit, ChannelGroupImpl* group);
void Groups_ReleaseAll(Kit& kit);

// The remote bus (kitremote.cpp). Called with the kit locked.
float Remotes_BusVolume();
// Makes the speakers' sources and takes the controllers' speaker data.
void Remotes_Open(Kit& kit);
void Remotes_Close(Kit& kit);
// Gives back the buffers a source fed chunk by chunk has played.
void QueuedSource_Reclaim(Kit& kit, ALuint source);

// The movie player's sound (kitmovie.cpp). Called with the kit locked.
void Movie_Open(Kit& kit);
void Movie_Close(Kit& kit);

// Sounds (kitsound.cpp). Called with the kit locked.
void Sounds_Release(Kit& kit, std::unique_lock<std::mutex>& lock, SoundImpl* sound);
// Makes a sample sound of a span of a disc file (an event project's bank sound).
SoundImpl* Sounds_NewSample(Kit& kit, const DiscSpan& span, const char* path, bool is3D);
// Decodes a sample now, on the caller's thread (the kit unlocked meanwhile);
// when another thread is decoding it already, waits for that instead.
FMOD_RESULT Sounds_DecodeSampleNow(Kit& kit, std::unique_lock<std::mutex>& lock, SoundImpl* sound);
// Runs the open of a sound (the layer's thread, or the caller for a blocking open).
void Sounds_RunOpen(Kit& kit, std::unique_lock<std::mutex>& lock, SoundImpl* sound);
// Prepares a stream to play from its start (opens and prefills it).
FMOD_RESULT Streams_Prepare(Kit& kit, SoundImpl* stream);
// Feeds the chunks that playing streams have used up.
void Streams_Feed(Kit& kit);
void Streams_Unqueue(Kit& kit, SoundImpl* stream, ALuint source);

// Events (kitevent.cpp). Called with the kit locked.
void Events_RunLoad(Kit& kit, std::unique_lock<std::mutex>& lock, EventGroupImpl* group);
// Frees the instances whose channels have all ended.
void Events_Reap(Kit& kit);
void Events_ReleaseProjects(Kit& kit, std::unique_lock<std::mutex>& lock);

// The layer's thread and its work (kitworker.cpp).
void Worker_Start(Kit& kit);
void Worker_Stop(Kit& kit, std::unique_lock<std::mutex>& lock);
// With the null device paced by the updates: runs the work that is due on
// the caller (the update), which the layer's thread then leaves alone.
void Worker_RunDue(Kit& kit, std::unique_lock<std::mutex>& lock);
void Work_Queue(Kit& kit, Work* work);
// Takes queued work back, or waits until running work has finished; then the
// object is the caller's again.
void Work_Withdraw(Kit& kit, std::unique_lock<std::mutex>& lock, Work* work);

// Mixer buffer figures.
void Stats_AddMixerBuffer(Kit& kit, u32 bytes);
void Stats_RemoveMixerBuffer(Kit& kit, u32 bytes);

// Copies text into a fixed buffer, cut and terminated.
void CopyName(char* to, std::size_t size, const char* from);

// Whether every coordinate of a caller's vector is a number (calls refuse others).
inline bool Finite(const FMOD_VECTOR& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace audiokit
