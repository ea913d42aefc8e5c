/*
 * Counts down a one-shot delay and then sends a message to the owner. Message and PersistenceReset
 * only arm it, by setting the running flag and time left; Update does the counting and sending.
 * The persistence calls carry those two values, while the duration and message ids stay in the
 * parameters.
 */
#include "entity/timercomponent.h"

#include <cstddef>
#include <cstring>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"

static_assert(TimerComponent::kType == 0x6AD0DE1Au);

const ComponentStructDescEntry aTimerComponentStructDesc[4] = {
    ComponentField("isactive", FieldWord, offsetof(TimerComponentParams, isactive)),
    ComponentField("startmessage", FieldWord, offsetof(TimerComponentParams, startmessage)),
    ComponentField("duration", FieldFloat, offsetof(TimerComponentParams, duration)),
    ComponentField("sendmessage", FieldWord, offsetof(TimerComponentParams, sendmessage)),
};

// The field names of the data and their name ids.
static_assert(Halvoran::Crc32("isactive").Value() == 0x8DDAF3EEu &&
              Halvoran::Crc32("startmessage").Value() == 0x8541406Cu &&
              Halvoran::Crc32("duration").Value() == 0x865F80C0u &&
              Halvoran::Crc32("sendmessage").Value() == 0xD058515Cu);

namespace {

// The persistence record.
struct TimerRecord {
  be_s32 running;
  be_f32 timeLeft;
};
// Must equal what PersistenceSize returns, since load and save both step the pointer by this size.
static_assert(sizeof(TimerRecord) == 8);

}  // namespace

TimerComponent::TimerComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void TimerComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void TimerComponent::Message(u32 msg) {
  if (msg != mParams.startmessage) return;
  mnRunning = 1;
  mvTimeLeft = mParams.duration;
}

void TimerComponent::Update(float dt) {
  Component::Update(dt);
  if (mnRunning == 0) return;
  // Time runs only in Update, so even a duration of 0 waits for the next call: 0 minus 0.03 is not
  // above zero, and it fires there.
  mvTimeLeft -= dt;
  if (mvTimeLeft > 0.0f) return;  // a time that is not a number fires at once rather than never
  mnRunning = 0;
  GetOwner()->SendMsg(mParams.sendmessage, 0);
}

// Restores the remaining time as saved rather than the full duration, and returns the position
// just past the record.
const void* TimerComponent::PersistenceLoad(const void* p) {
  TimerRecord record;
  std::memcpy(&record, p, sizeof record);
  mnRunning = record.running;
  mvTimeLeft = record.timeLeft;
  return static_cast<const u8*>(p) + sizeof record;
}

void* TimerComponent::PersistenceSave(void* p) {
  TimerRecord record;
  record.running = mnRunning;
  record.timeLeft = mvTimeLeft;
  std::memcpy(p, &record, sizeof record);
  return static_cast<u8*>(p) + sizeof record;
}

void TimerComponent::PersistenceReset() {
  mvTimeLeft = 0.0f;
  // An active timer is armed just as the start message would arm it; otherwise it stays stopped at
  // zero until that message comes.
  if (mParams.isactive != 0u) {
    mnRunning = 1;
    mvTimeLeft = mParams.duration;
  } else {
    mnRunning = 0;
  }
}

// ---- TimerComponentFactory ----

template class ComponentFactoryOf<TimerComponent>;
