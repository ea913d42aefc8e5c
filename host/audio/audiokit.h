// The audio kit: the event system the sound layer plays through, over OpenAL
// Soft with libsndfile decoding (Ogg Vorbis and WAV).
//
// Shape of the kit. An event system owns the low-level system. The system
// mixes at most `maxChannels` channels at once (32 here); it creates sounds
// (decoded whole into a buffer of the mixer) and streams (decoded in small
// chunks on the layer's own thread while they play), plays them on channels,
// and nests channels in channel groups, each with a volume and a pause that
// reach every channel below it. The event system loads event projects (our
// own format, host/audio/eventprojectfile.h): groups of events, each event
// playing one or more layers of sounds from the project's bank, with its
// volume, 3-D distances and loop mode. An event's sample data is loaded per
// group. Every call returns a result; FMOD_OK is success.
//
// Handles. Channels and event instances are handed out as pointers that stay
// safe to call after the kit has reused them for another sound: a stale handle
// answers FMOD_ERR_INVALID_HANDLE. Systems, projects, groups, sounds and
// channel groups are objects that live until released.
//
// Memory. Everything the layer allocates comes from the pool given to
// FMOD_Memory_Initialize (the sound heap's kit pool); without one it uses the
// C library. Aside from the pool: OpenAL Soft's own sample buffers (the layer
// counts their bytes, see host/audio/audiotest.h) and libsndfile's decoder
// state while a sound decodes.
//
// Threads. Calls are made from one thread (the game's main thread); the layer
// runs one thread of its own for non-blocking opens and loads and for feeding
// streams. Non-blocking work completes there and is seen through the polled
// open states and event states.
#pragma once

#include "host/types.h"

enum FMOD_RESULT : int {
  FMOD_OK = 0,
  FMOD_ERR_CHANNEL_ALLOC = 10,   // no channel could be had
  FMOD_ERR_FILE_BAD = 19,        // the file is not a valid project or bank, or its data is damaged
  FMOD_ERR_DISK_EJECTED = 21,    // the disc cannot be read now (the drive reports an error)
  FMOD_ERR_FILE_NOTFOUND = 23,   // no such file on the disc
  FMOD_ERR_FORMAT = 25,          // sound data that the decoder cannot read
  FMOD_ERR_INITIALIZED = 33,     // the system was initialised already
  FMOD_ERR_INVALID_HANDLE = 36,  // a channel or event handle whose sound is gone
  FMOD_ERR_INVALID_PARAM = 37,
  FMOD_ERR_MEMORY = 43,          // the pool has no room
  FMOD_ERR_NOTREADY = 55,        // the sound or event data has not been opened (yet)
  FMOD_ERR_OUTPUT_INIT = 60,     // no output could be started at all
  FMOD_ERR_UNINITIALIZED = 80,   // the system has not been initialised
  FMOD_ERR_EVENT_FAILED = 90,    // no event instance could be had
};

// Modes of createSound/createStream and Sound::setMode (bits).
using FMOD_MODE = u32;
constexpr FMOD_MODE FMOD_DEFAULT = 0x0;
constexpr FMOD_MODE FMOD_LOOP_OFF = 0x1;
constexpr FMOD_MODE FMOD_LOOP_NORMAL = 0x2;
constexpr FMOD_MODE FMOD_2D = 0x8;
constexpr FMOD_MODE FMOD_3D = 0x10;
constexpr FMOD_MODE FMOD_HARDWARE = 0x20;        // accepted; every channel mixes alike
constexpr FMOD_MODE FMOD_NONBLOCKING = 0x10000;  // open on the layer's thread; poll getOpenState
constexpr FMOD_MODE FMOD_IGNORETAGS = 0x2000000; // accepted; files carry no tags we read

enum FMOD_OPENSTATE : int {
  FMOD_OPENSTATE_READY = 0,
  FMOD_OPENSTATE_LOADING = 1,
  FMOD_OPENSTATE_ERROR = 2,
};

// Units of Sound::getLength.
constexpr u32 FMOD_TIMEUNIT_MS = 1;
constexpr u32 FMOD_TIMEUNIT_PCM = 2;

// Channel index of System::playSound: any free channel.
constexpr int FMOD_CHANNEL_FREE = -1;

// Modes of EventProject::getEventByProjectID (bits).
constexpr u32 FMOD_EVENT_DEFAULT = 0x0;      // an instance; its group's data loads at once when missing
constexpr u32 FMOD_EVENT_NONBLOCKING = 0x1;  // an instance; missing data loads on the layer's thread
constexpr u32 FMOD_EVENT_INFOONLY = 0x4;     // the event itself: settings made on it go to new instances

// Event and event group state words (bits).
constexpr u32 FMOD_EVENT_STATE_READY = 0x1;    // the data is loaded: the event can start
constexpr u32 FMOD_EVENT_STATE_LOADING = 0x2;  // the data is on its way
constexpr u32 FMOD_EVENT_STATE_ERROR = 0x4;    // the data could not be loaded
constexpr u32 FMOD_EVENT_STATE_PLAYING = 0x8;  // an instance that was started and still sounds

// Modes of EventGroup::loadEventData.
constexpr u32 FMOD_EVENT_DATA_BLOCKING = 0;
constexpr u32 FMOD_EVENT_DATA_NONBLOCKING = 1;

struct FMOD_VECTOR {
  float x, y, z;
};

// Extra information for createSound/createStream. cbsize must be the size of
// this struct; every other field 0 means "not given".
struct FMOD_CREATESOUNDEXINFO {
  int cbsize;
  u32 length;
  u32 fileoffset;
  int numchannels;
  int defaultfrequency;
  int format;
  u32 decodebuffersize;
  int initialsubsound;  // of a bank opened as a stream: the sub-sound played when the bank itself plays
  int numsubsounds;
  u32 reserved[18];
};
static_assert(sizeof(FMOD_CREATESOUNDEXINFO) == 108);

namespace FMOD {

class System;
class Sound;
class Channel;
class ChannelGroup;
class EventSystem;
class EventProject;
class EventGroup;
class Event;

class System {
 public:
  // Doppler scale, units per metre (the speed of sound is 343.3 m/s in those
  // units) and the roll-off scale of every 3-D channel.
  FMOD_RESULT set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
  FMOD_RESULT get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale);
  // Listener 0 is the only listener; the forward and up vectors orient it.
  FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                      const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
  FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                      FMOD_VECTOR* up);

  // A sound decoded whole, or a stream, from a file of the disc: a plain sound
  // file (Ogg Vorbis or WAV) or a sample bank (host/audio/samplebankfile.h),
  // whose sounds become sub-sounds. With FMOD_NONBLOCKING the call returns at
  // once and the sound opens on the layer's thread (poll getOpenState).
  FMOD_RESULT createSound(const char* path, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
  FMOD_RESULT createStream(const char* path, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);

  // Plays a sound on a free channel (FMOD_CHANNEL_FREE), taking the channel
  // that started longest ago when all are busy. A bank plays its initial
  // sub-sound.
  FMOD_RESULT playSound(int channelIndex, Sound* sound, bool paused, Channel** channel);
  FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** group);
  FMOD_RESULT getMasterChannelGroup(ChannelGroup** group);
  FMOD_RESULT getChannelsPlaying(int* channels);
};

class Sound {
 public:
  // Releases the sound (a sub-sound is released with its bank); channels
  // playing it stop.
  FMOD_RESULT release();
  FMOD_RESULT getSubSound(int index, Sound** subsound);
  FMOD_RESULT getNumSubSounds(int* count);
  // Open state, the stream's fill in percent (100 for a sound decoded whole)
  // and whether a playing stream ran dry. The result is the failure that
  // stopped the open or the last read (FMOD_ERR_DISK_EJECTED while the disc
  // cannot be read).
  FMOD_RESULT getOpenState(FMOD_OPENSTATE* state, u32* percentBuffered, bool* starving);
  // Only the loop bits and 2D/3D of the mode change; new channels use them.
  FMOD_RESULT setMode(FMOD_MODE mode);
  FMOD_RESULT getMode(FMOD_MODE* mode);
  FMOD_RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
  FMOD_RESULT get3DMinMaxDistance(float* minDistance, float* maxDistance);
  FMOD_RESULT getLength(u32* length, u32 lengthType);
};

class Channel {
 public:
  FMOD_RESULT setChannelGroup(ChannelGroup* group);
  FMOD_RESULT getChannelGroup(ChannelGroup** group);
  FMOD_RESULT setPaused(bool paused);
  FMOD_RESULT getPaused(bool* paused);
  FMOD_RESULT isPlaying(bool* playing);
  FMOD_RESULT stop();
  FMOD_RESULT setVolume(float volume);
  FMOD_RESULT getVolume(float* volume);
  FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
  FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel);
  // The channel's volume as mixed: its own volume, its sound's or event's
  // and the volumes of every channel group above it (0 while any is paused
  // is not implied: see getPaused of the groups).
  FMOD_RESULT getAudibleVolume(float* volume);
};

class ChannelGroup {
 public:
  // Channels and groups inside a released group go to the master group.
  FMOD_RESULT release();
  FMOD_RESULT setVolume(float volume);
  FMOD_RESULT getVolume(float* volume);
  FMOD_RESULT setPaused(bool paused);
  FMOD_RESULT getPaused(bool* paused);
  // Moves group (with everything in it) under this one.
  FMOD_RESULT addGroup(ChannelGroup* group);
  FMOD_RESULT getParentGroup(ChannelGroup** group);
  FMOD_RESULT getName(char* name, int length);
};

class EventSystem {
 public:
  // Starts the output (a sound device; the null device when the program asked
  // for no sound or no device can be opened, with a warning) and the layer's
  // thread. eventFlags are accepted and kept.
  FMOD_RESULT init(int maxChannels, u32 initFlags, void* extraDriverData, u32 eventFlags);
  // Stops every sound, releases every project and sound, the output and the
  // thread, and the event system itself.
  FMOD_RESULT release();
  FMOD_RESULT getSystemObject(System** system);
  // Reads an event project from the disc; its sample data loads per group
  // (EventGroup::loadEventData). loadInfo must be null.
  FMOD_RESULT load(const char* path, void* loadInfo, EventProject** project);
  // Once a frame: ends channels and event instances that have finished and
  // lets the layer's delayed work (host/audio/audiotest.h) move on.
  FMOD_RESULT update();
};

class EventProject {
 public:
  // Stops the project's events and frees its data.
  FMOD_RESULT release();
  FMOD_RESULT getNumGroups(int* count);
  FMOD_RESULT getNumEvents(int* count);
  FMOD_RESULT getGroupByIndex(int index, bool cacheEvents, EventGroup** group);
  // The event with that index in the project: with FMOD_EVENT_INFOONLY the
  // event itself, else a new instance (the event's oldest instance is taken
  // over when it has as many as its project allows).
  FMOD_RESULT getEventByProjectID(u32 id, u32 mode, Event** event);
};

class EventGroup {
 public:
  // Loads the sample data of the group's events. resource is accepted and kept.
  FMOD_RESULT loadEventData(int resource, u32 mode);
  // Frees it (event null: every event of the group); instances of the group's
  // events stop. A load under way is waited for.
  FMOD_RESULT freeEventData(Event* event, bool waitUntilReady);
  // 0 before any load, READY when loaded, LOADING while loading, ERROR when
  // the load failed (the result then says why).
  FMOD_RESULT getState(u32* state);
  FMOD_RESULT getName(char* name, int length);
};

class Event {
 public:
  FMOD_RESULT start();
  // Stops the instance; its handle is stale from then on.
  FMOD_RESULT stop(bool immediate);
  FMOD_RESULT getState(u32* state);
  FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* orientation);
  FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* orientation);
  FMOD_RESULT setVolume(float volume);
  FMOD_RESULT getVolume(float* volume);
  FMOD_RESULT setPaused(bool paused);
  FMOD_RESULT getPaused(bool* paused);
  // The instance's own channel group, under the master group until moved.
  FMOD_RESULT getChannelGroup(ChannelGroup** group);
};

}  // namespace FMOD

// The remotes' speakers. The console could play a channel through the speaker
// of one of its four remotes; a PC's controllers have none, so such a channel
// plays through the normal output, on the layer's remote bus: a bus quieter
// than the rest (host::audio::RemoteBusVolume), as a remote's little speaker
// is. The speaker data the controller layer sends (WPADSendStreamData) plays
// on that bus too.
//
// Commands of FMOD_Wii_Controller_Command: the speaker of a remote is switched
// on before a sound plays on it and off afterwards. The layer keeps the state
// (host::audio::GetRemoteSpeaker); what is heard does not depend on it.
constexpr int FMOD_WII_CONTROLLER_SPEAKER_ON = 0;
constexpr int FMOD_WII_CONTROLLER_SPEAKER_OFF = 1;
constexpr int FMOD_WII_CONTROLLERS = 4;
FMOD_RESULT FMOD_Wii_Controller_Command(int controller, int command);
// Routes the channel to the speakers of the remotes whose bits are set in
// speakerMask (bit c: remote c; 1, 2, 4, 8), that is to the remote bus; 0
// takes it back to the normal output.
FMOD_RESULT FMOD_Channel_SetControllerSpeaker(FMOD::Channel* channel, u32 speakerMask);

// Gives the layer its memory: poolLength bytes at pool (16-byte aligned; at
// most 2 GB). Must come before FMOD_EventSystem_Create; the user allocation
// callbacks must be null (the pool is the only memory). memTypeFlags are kept.
FMOD_RESULT FMOD_Memory_Initialize(void* pool, int poolLength, void* userAlloc, void* userRealloc, void* userFree,
                                   u32 memTypeFlags);
FMOD_RESULT FMOD_EventSystem_Create(FMOD::EventSystem** eventSystem);
