// The sound component: a world object plays one named sound of the sound
// manager's table, switched on and off by two messages, by its saved state
// and by `isactive` after a reset. A positional sound is placed at the
// object and follows it while it moves.
//
// Switching on never plays anything at once: it marks a start as pending, and
// the next Update makes the emitter and starts it (so message handlers and
// persistence loads never touch the audio kit). A looping sound whose emitter
// ends on its own (its voice was taken, the kit gave up) is started again.
// The emitter goes with the component, so a sound stops when its object does
// (when the object's cell unloads, for one).
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

namespace Halvoran::Sound {
class SoundEmitter;
}

// The parameter block: 28 bytes.
struct SoundComponentParams {
  be_u32 isactive;      // on after a reset
  be_u32 startmessage;  // switches the sound on
  be_u32 stopmessage;   // switches it off
  be_u32 name;          // the sound (a name of the sound manager's table)
  be_u32 positional;    // non-zero: placed at the object, and following it
  be_u32 doppler;       // kept for the data; nothing reads it
  be_f32 volume;        // kept for the data; nothing reads it
};
static_assert(sizeof(SoundComponentParams) == 28 && offsetof(SoundComponentParams, positional) == 16);

extern const ComponentStructDescEntry aSoundComponentStructDesc[7];

class SoundComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("sound").Value();
  static constexpr ComponentParamBlock kParams{sizeof(SoundComponentParams), aSoundComponentStructDesc};

  SoundComponent(u32 name, ComponentContainer* owner, const void* params);
  // Stops and hands back the emitter, if any.
  ~SoundComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override {}
  // The start message switches on, the stop message off; others are ignored.
  void Message(u32 msg) override;
  // Makes and starts a pending sound, notices an ended one (a looping sound
  // is started again, a one-shot switches off), and keeps a positional
  // sound at the object.
  void Update(float dt) override;
  // The saved state: the on word.
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  // On when `isactive` says so, else off.
  void PersistenceReset() override;

  // On, and a start pending for the next Update (a sound still playing ends
  // first: the start waits until its emitter has been handed back).
  void Start();
  // Off at once: the emitter is stopped and handed back, and a start that is
  // still pending is called off.
  void Stop();

  // The sound manager's delete callback of the emitter: it goes on its own.
  static void EmitterDeleteCB(void* component);

  bool IsOn() const { return mnOn != 0; }
  bool IsStartPending() const { return mnStartPending != 0; }
  Halvoran::Sound::SoundEmitter* GetEmitter() const { return mpEmitter; }
  const SoundComponentParams& GetParams() const { return mParams; }

 private:
  void ReleaseEmitter();
  void CreateEmitter();

  u32 mnStartPending = 0;
  u32 mnOn = 0;
  Halvoran::Sound::SoundEmitter* mpEmitter = nullptr;
  SoundComponentParams mParams;
  bool mbReportedUnknown = false;  // an unknown sound is reported once, not every frame
};

using SoundComponentFactory = ComponentFactoryOf<SoundComponent>;
