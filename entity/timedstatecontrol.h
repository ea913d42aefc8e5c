// The timed state control: while it runs, steps on its own through a table
// of (time, message) rows in a loop, sending each row's message to its own
// container when the row's time has passed. Start and stop messages switch
// it; it can start at a random row. Its running state, time left and row are
// kept in its container's persistence record (12 bytes). While running it
// keeps its container alive.
//
// An empty row table never runs: starting it does nothing.
#pragma once

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// One row of the table: 8 bytes.
struct TimedStateControlRow {
  be_f32 time;     // seconds until its message goes out
  be_u32 message;  // name id
};
static_assert(sizeof(TimedStateControlRow) == 8);

// The parameter block: 24 bytes.
struct TimedStateControlComponentParams {
  be_u32 isactive;                     // running after a reset
  be_u32 startmessage;                 // (re)starts it at a first row
  be_u32 stopmessage;                  // stops it
  be_u32 israndomstate;                // the first row is a random one
  be_u32 issendtochild;                // its messages go out recursively
  be_ref<ComponentListHeader> states;  // rows of TimedStateControlRow
};
static_assert(sizeof(TimedStateControlComponentParams) == 24);

extern const ComponentStructDescEntry aTimedStateControlComponentStructDesc[6];

class TimedStateControlComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("timedstatecontrol").Value();
  static constexpr ComponentParamBlock kParams{sizeof(TimedStateControlComponentParams), aTimedStateControlComponentStructDesc};

  TimedStateControlComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The start message starts it at a first row (a running control starts
  // over); then the stop message stops it, so that a message that is both
  // leaves it stopped.
  void Message(u32 msg) override;
  // While running: time left -= dt; once it is up, the row's message goes
  // out, then the next row (the first after the last) starts with its full
  // time. At most one row fires per frame.
  void Update(float dt) override;
  int IsDead() override { return mnRunning != 0 ? 0 : 1; }
  u32 PersistenceSize() override { return 12; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  int mnRunning = 0;
  f32 mvTimeLeft = 0.0f;  // seconds
  int mnRow = 0;
  TimedStateControlComponentParams mParams;

 private:
  // Row 0, or a random one with the random-start flag, with its full time;
  // false (and stopped) when the table is empty.
  bool PickFirstRow();
  // The table, null when it has no rows.
  const ComponentListHeader* Rows() const;
};

using TimedStateControlComponentFactory = ComponentFactoryOf<TimedStateControlComponent>;
