// The timer component: sends one message to its own container a set time
// after its start message (or after a reset, when it runs from the start).
// Its running state and time left are kept in its container's persistence
// record (8 bytes), so a saved timer resumes with the time it had left.
// While running it keeps its container alive; once it has fired it is dead.
#pragma once

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// The parameter block: 16 bytes.
struct TimerComponentParams {
  be_u32 isactive;      // running after a reset
  be_u32 startmessage;  // (re)starts it with the full duration
  be_f32 duration;      // seconds
  be_u32 sendmessage;   // sent when the time is up
};
static_assert(sizeof(TimerComponentParams) == 16);

extern const ComponentStructDescEntry aTimerComponentStructDesc[4];

class TimerComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("timer").Value();
  static constexpr ComponentParamBlock kParams{sizeof(TimerComponentParams), aTimerComponentStructDesc};

  TimerComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The start message: running, with the full duration (a running timer
  // starts over).
  void Message(u32 msg) override;
  // While running: time left -= dt; once it is up the timer stops first and
  // then sends its message, so that a handler may start it again.
  void Update(float dt) override;
  int IsDead() override { return mnRunning != 0 ? 0 : 1; }
  u32 PersistenceSize() override { return 8; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  int mnRunning = 0;
  f32 mvTimeLeft = 0.0f;  // seconds
  TimerComponentParams mParams;
};

using TimerComponentFactory = ComponentFactoryOf<TimerComponent>;
