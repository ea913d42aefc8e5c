/*
 * Plays a looping schedule of messages: a row gives a wait in seconds and the message its owner
 * gets when the wait runs out. Message and PersistenceReset pick the first row through
 * PickFirstRow; Update counts it down, sends and steps on. They share the running flag, time left
 * and row index, and the persistence record holds just these three, not the parameters.
 */
#include "entity/timedstatecontrol.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"

static_assert(TimedStateControlComponent::kType == 0x24942F33u);

const ComponentStructDescEntry aTimedStateControlComponentStructDesc[6] = {
    ComponentField("isactive", FieldWord, offsetof(TimedStateControlComponentParams, isactive)),
    ComponentField("startmessage", FieldWord, offsetof(TimedStateControlComponentParams, startmessage)),
    ComponentField("stopmessage", FieldWord, offsetof(TimedStateControlComponentParams, stopmessage)),
    ComponentField("israndomstate", FieldWord, offsetof(TimedStateControlComponentParams, israndomstate)),
    ComponentField("issendtochild", FieldWord, offsetof(TimedStateControlComponentParams, issendtochild)),
    ComponentField("states", FieldTable, offsetof(TimedStateControlComponentParams, states), 0, nullptr,
                   sizeof(TimedStateControlRow)),
};

// The field names of the data and their name ids.
static_assert(Halvoran::Crc32("isactive").Value() == 0x8DDAF3EEu &&
              Halvoran::Crc32("startmessage").Value() == 0x8541406Cu &&
              Halvoran::Crc32("stopmessage").Value() == 0xF7BE9018u &&
              Halvoran::Crc32("israndomstate").Value() == 0x2188B055u &&
              Halvoran::Crc32("issendtochild").Value() == 0x40DC2002u &&
              Halvoran::Crc32("states").Value() == 0x31C2774Du);

namespace {

// The persistence record.
struct TimedStateControlRecord {
  be_s32 running;
  be_f32 timeLeft;
  be_s32 row;
};
static_assert(sizeof(TimedStateControlRecord) == 12);

// Nothing is checked here, so the caller keeps i below the row count. Rows are 8 bytes, so row 2
// is copied from byte 16 of the items.
TimedStateControlRow RowAt(const ComponentListHeader* rows, u32 i) {
  TimedStateControlRow row;
  std::memcpy(&row, rows->Items() + sizeof row * i, sizeof row);
  return row;
}

}  // namespace

TimedStateControlComponent::TimedStateControlComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void TimedStateControlComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

// An absent table and one with zero rows both give null, so a caller holding a pointer can take a
// remainder by count.
const ComponentListHeader* TimedStateControlComponent::Rows() const {
  const ComponentListHeader* rows = mParams.states.get();
  return rows != nullptr && rows->count != 0u ? rows : nullptr;
}

bool TimedStateControlComponent::PickFirstRow() {
  const ComponentListHeader* rows = Rows();
  if (rows == nullptr) {
    mnRunning = 0;
    return false;
  }
  const u32 count = rows->count;
  // The remainder stays below count: a draw of 13 with 5 rows picks row 3.
  const u32 row = mParams.israndomstate != 0u ? static_cast<u32>(std::rand()) % count : 0u;
  mnRow = static_cast<int>(row);
  mvTimeLeft = RowAt(rows, row).time;
  return true;
}

void TimedStateControlComponent::Message(u32 msg) {
  if (msg == mParams.startmessage) mnRunning = PickFirstRow() ? 1 : 0;
  if (msg == mParams.stopmessage) mnRunning = 0;
}

void TimedStateControlComponent::Update(float dt) {
  Component::Update(dt);
  if (mnRunning == 0) return;
  const ComponentListHeader* rows = Rows();
  // A restored record can say running although the table has no rows; stopping here keeps the
  // remainder below from dividing by zero.
  if (rows == nullptr) {
    mnRunning = 0;
    return;
  }
  mvTimeLeft -= dt;
  if (mvTimeLeft > 0.0f) return;  // a time that is not a number fires at once rather than never
  const u32 count = rows->count;
  // A row restored from a record of other data is brought into the table.
  mnRow = static_cast<int>(static_cast<u32>(mnRow) % count);
  GetOwner()->SendMsg(RowAt(rows, static_cast<u32>(mnRow)).message, static_cast<int>(mParams.issendtochild.get()));
  // A handler may have restarted the control; the row moves on from where it is now.
  const u32 next = (static_cast<u32>(mnRow) + 1u) % count;
  mnRow = static_cast<int>(next);
  // The overshoot is dropped: a row that ends at -0.15 still gives the next one its whole time.
  mvTimeLeft = RowAt(rows, next).time;
}

// The row is taken as stored; Update folds it into the table when it fires, so row 7 of 3 becomes
// row 1. The result points 12 bytes on, matching PersistenceSave.
const void* TimedStateControlComponent::PersistenceLoad(const void* p) {
  TimedStateControlRecord record;
  std::memcpy(&record, p, sizeof record);
  mnRunning = record.running;
  mvTimeLeft = record.timeLeft;
  mnRow = record.row;
  return static_cast<const u8*>(p) + sizeof record;
}

void* TimedStateControlComponent::PersistenceSave(void* p) {
  TimedStateControlRecord record;
  record.running = mnRunning;
  record.timeLeft = mvTimeLeft;
  record.row = mnRow;
  std::memcpy(p, &record, sizeof record);
  return static_cast<u8*>(p) + sizeof record;
}

void TimedStateControlComponent::PersistenceReset() {
  mvTimeLeft = 0.0f;
  if (mParams.isactive != 0u) {
    // With an empty table PickFirstRow leaves the time at the zero set above.
    mnRunning = PickFirstRow() ? 1 : 0;
  } else {
    mnRunning = 0;
  }
}

// ---- TimedStateControlComponentFactory ----

template class ComponentFactoryOf<TimedStateControlComponent>;
