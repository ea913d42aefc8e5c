/*
 * Keeps a linked list of the things an NPC knows about, with several awareness values between 0
 * and 1 for each. A trigger listener feeds it: triggers that enter become entries through
 * DBEntryAdd, those that leave are removed, and DBEntryAddExternal merges in reports. Update moves
 * the listener to the body, fades the awareness values and then raises or sets them by the entry's
 * kind. The list holds a lock on each entry, taken in Append and given back in DBEntryRemove. Init
 * must run before anything else.
 */
#include "ai/aiworlddb.h"

#include <algorithm>
#include <cmath>

#include "ai/aiclassdesc.h"
#include "ai/ainpc.h"
#include "ai/aiworlddbentrycomponent.h"
#include "ai/hotspotcomponent.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/personsimflags.h"
#include "entity/componentcontainer.h"
#include "physics/triggercomponent.h"
#include "physics/triggerlistener.h"
#include "physics/triggermgr.h"

namespace {

// The trigger bits that tell an entry's kind.
constexpr u32 kTriggerPerson = 1u << 0;
constexpr u32 kTriggerExplosion = 1u << 1;
constexpr u32 kTriggerVehiclePos = 1u << 4;
constexpr u32 kTriggerHotspot = (1u << 9) | (1u << 10);
constexpr u32 kTriggerWorldDbEntry = 1u << 11;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float Dist(const V_t& a, const V_t& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Only resets the fields and removes no entries, so a database already in use needs Clear first.
void AiWorldDb::Init(AiNpcVariables* vars) {
  mpVars = vars;
  mHead = nullptr;
  mTail = nullptr;
  mpListener = nullptr;
  mnFlags = 0;
}

const V_t* AiWorldDb::BodyPos() const {
  return mpVars != nullptr && mpVars->mpPersonSim != nullptr ? &mpVars->mpPersonSim->mvPos : nullptr;
}

void AiWorldDb::Clear() {
  if (mpListener != nullptr) {
    TriggerListener* listener = mpListener;
    // Cleared before Destroy, because the exits it causes call back into this database while the
    // listener is going away.
    mpListener = nullptr;
    // Its exits remove the entries it brought in. Without a trigger manager
    // the record went with the manager's pool.
    if (TriggerMgr::spTriggerMgr != nullptr) listener->Destroy();
  }
  while (AiWorldDbEntry* e = mHead.get()) DBEntryRemove(e);
  mHead = nullptr;
  mTail = nullptr;
  mnFlags = 0;
}

void AiWorldDb::ApplyFilters() {
  // The pending words become the active ones even without a listener, and CreateListener and
  // SetFiltersNow both go through here.
  for (int i = 0; i < kNumSlots; ++i) manFilter[i] = manPendingFilter[i];
  if (mpListener == nullptr) return;
  mpListener->mvRadius = std::max(mfRadius, TriggerListener::kMinRadius);
  for (int i = 0; i < kNumSlots; ++i) mpListener->maSlots[i].mvFilter = manFilter[i];
  // Out and back in when it is in the broadphase: exits under the old words,
  // enters under the new ones.
  mpListener->ApplyFilters(kNumSlots);
}

void AiWorldDb::CreateListener(const V_t* centre, float radius, u32 friends, u32 enemies, u32 neutral) {
  if (mpListener != nullptr) {
    TriggerListener* old = mpListener;
    mpListener = nullptr;
    if (TriggerMgr::spTriggerMgr != nullptr) old->Destroy();
  }
  mfRadius = radius;
  manPendingFilter[kFriends] = friends;
  manPendingFilter[kEnemies] = enemies;
  manPendingFilter[kNeutral] = neutral;
  mpListener =
      TriggerListener::Create(centre, radius, ListenWorldDBEnter, ListenWorldDBExit, this, nullptr, nullptr, 0);
  // The radius and filter words are set before Add, so that things already in reach are reported
  // under the new filters.
  ApplyFilters();
  if (mpListener != nullptr) mpListener->Add();
}

void AiWorldDb::SetFiltersNow(u32 friends, u32 enemies, u32 neutral, float radius) {
  manPendingFilter[kFriends] = friends;
  manPendingFilter[kEnemies] = enemies;
  manPendingFilter[kNeutral] = neutral;
  mfRadius = radius;
  // A change still waiting for Update is covered by this call; leaving the flag set would send
  // everything out and in again on the next update.
  mnFlags &= static_cast<u8>(~kFlagFiltersChanged);
  ApplyFilters();
}

void AiWorldDb::ListenerAdd() {
  if (mpListener != nullptr) mpListener->Add();
}

void AiWorldDb::ListenerRemove() {
  if (mpListener != nullptr) mpListener->Remove();
}

int AiWorldDb::Count() const {
  int n = 0;
  for (const AiWorldDbEntry* e = mHead.get(); e != nullptr; e = e->mNext.get()) ++n;
  return n;
}

// ---- entries ----

void AiWorldDb::Append(AiWorldDbEntry* e) {
  e->Lock();
  e->mnFlags2 |= AiWorldDbEntry::kFlag2InDatabase;
  e->mPrev = mTail.get();
  e->mNext = nullptr;
  if (AiWorldDbEntry* tail = mTail.get()) {
    tail->mNext = e;
  } else {
    mHead = e;
  }
  mTail = e;
}

int AiWorldDb::DBEntryAdd(TriggerComponent* trigger) {
  const u32 bits = trigger->mvActiveFilter;
  ComponentContainer* owner = trigger->GetOwner();
  s8 kind = AiWorldDbEntry::kOther;
  void* thing = trigger->mpUser;
  // The first match wins: a trigger with bits 0 and 9 set (0x201) becomes a person, not a hotspot.
  // A vehicle position is kOther, the same as a trigger that matches nothing.
  if ((bits & kTriggerPerson) != 0) {
    kind = AiWorldDbEntry::kPerson;
  } else if ((bits & kTriggerVehiclePos) != 0) {
    kind = AiWorldDbEntry::kOther;
  } else if ((bits & kTriggerExplosion) != 0) {
    kind = AiWorldDbEntry::kExplosion;
  } else if ((bits & kTriggerHotspot) != 0) {
    kind = AiWorldDbEntry::kHotspot;
    thing = owner != nullptr ? owner->GetComponentByType(HotspotComponent::kType) : nullptr;
  } else if ((bits & kTriggerWorldDbEntry) != 0) {
    kind = AiWorldDbEntry::kWorldDbEntryComponent;
    // A marked object: the entry links its marker, as a hotspot's links the
    // hotspot; an object without one is known by where its trigger is.
    thing = owner != nullptr ? owner->GetComponentByType(AiWorldDbEntryComponent::kType) : nullptr;
  }
  V_t at;
  trigger->GetPos(&at);
  // Measured from the listener's centre, not from the body; 0 without a listener.
  const float range = mpListener != nullptr ? Dist(at, mpListener->mvPos) : 0.0f;
  AiWorldDbEntry* e = thing != nullptr ? AiWorldDbEntry::Create(kind, range, owner, thing)
                                       : AiWorldDbEntry::Create(kind, range, owner, &at);
  // Create was given the marker here instead of a position, so the trigger's place is filled in
  // until Update reads the container's.
  if (e != nullptr && kind == AiWorldDbEntry::kWorldDbEntryComponent && thing != nullptr) e->mvPos = at;
  // A full pool: the thing goes unnoticed instead of overwriting a record.
  if (e != nullptr) Append(e);
  return 1;
}

void AiWorldDb::DBEntryRemove(AiWorldDbEntry* e) {
  AiWorldDbEntry* prev = e->mPrev.get();
  AiWorldDbEntry* next = e->mNext.get();
  if (prev != nullptr) {
    prev->mNext = next;
  } else {
    mHead = next;
  }
  if (next != nullptr) {
    next->mPrev = prev;
  } else {
    mTail = prev;
  }
  e->mNext = nullptr;
  e->mPrev = nullptr;
  e->mnFlags2 &= static_cast<u8>(~AiWorldDbEntry::kFlag2InDatabase);
  // The link to the thing is dropped before the unlock, so that another holder of the entry does
  // not follow a stale pointer.
  if ((e->mnFlags & AiWorldDbEntry::kFlagByPosition) != 0) {
    e->mvPos = {0, 0, 0};
  } else {
    e->mpThing = nullptr;
  }
  // Last, since the list's lock may be the final one: e must not be touched afterwards.
  e->UnLock();
}

int AiWorldDb::DBEntryAddExternal(const AiWorldDbEntry* report) {
  const V_t* at = report->GetPosition();
  const V_t* me = BodyPos();
  const float d = at != nullptr && me != nullptr ? Dist(*at, *me) : kFarAway;
  // Reports weigh more the nearer the thing is compared with the reported range. A range of 10 at
  // distance 20 gives about 0.5, so a reported awareness of 0.8 counts as 0.4; at distance 5 the
  // weight is about 2 and the result is clamped to 1. The 0.001 avoids a division by zero.
  const float w = report->mfRange / (0.001f + d);
  for (AiWorldDbEntry* e = mHead.get(); e != nullptr; e = e->mNext.get()) {
    if (e->mpId != report->mpId) continue;
    float& g = e->mafAwareness[AiWorldDbEntry::kGlobal];
    // For a thing already known only the global value grows; its other awareness values, range and
    // report life stay as they are.
    g = Clamp01(g + w * report->mafAwareness[AiWorldDbEntry::kGlobal]);
    return 1;
  }
  AiWorldDbEntry* e = AiWorldDbEntry::Create(report->mnKind, d, report->mpId, report->mpThing);
  if (e == nullptr) return 1;
  e->mnFlags |= AiWorldDbEntry::kFlagReported;
  e->mfReportLife = kReportLife;
  for (int i = 0; i < AiWorldDbEntry::kNumAwareness; ++i) e->mafAwareness[i] = Clamp01(w * report->mafAwareness[i]);
  Append(e);
  return 1;
}

void AiWorldDb::ListenWorldDBEnter(TriggerComponent* trigger, void* database) {
  auto* db = static_cast<AiWorldDb*>(database);
  if (trigger == nullptr || db == nullptr) return;
  // The NPC's own body is not an entry. The null test on mpUser matters: without it, a trigger
  // with no user would equal the missing body of an NPC that has none, and be ignored.
  if (db->mpVars != nullptr && trigger->mpUser != nullptr && trigger->mpUser == db->mpVars->mpPersonSim) return;
  db->DBEntryAdd(trigger);
}

void AiWorldDb::ListenWorldDBExit(TriggerComponent* trigger, void* database) {
  auto* db = static_cast<AiWorldDb*>(database);
  if (trigger == nullptr || db == nullptr) return;
  if (db->mpVars != nullptr && trigger->mpUser != nullptr && trigger->mpUser == db->mpVars->mpPersonSim) return;
  const void* id = trigger->GetOwner();
  for (AiWorldDbEntry* e = db->mHead.get(); e != nullptr; e = e->mNext.get()) {
    if (e->mpId != id) continue;
    // A transient entry outlives its trigger; Update removes it once its global awareness has
    // faded to 0.
    if ((e->mnFlags & AiWorldDbEntry::kFlagTransient) == 0) db->DBEntryRemove(e);
    return;
  }
}

// ---- the update ----

void AiWorldDb::Update() {
  // Done before the walk below, because re-filtering can remove and append entries, which would
  // upset the saved next pointer.
  if ((mnFlags & kFlagFiltersChanged) != 0) {
    mnFlags &= static_cast<u8>(~kFlagFiltersChanged);
    ApplyFilters();
  }
  const V_t* me = BodyPos();
  if (mpListener != nullptr && me != nullptr) {
    mpListener->mvPos = *me;
    if (mpListener->IsInBroadPhase()) mpListener->UpdateAABB();
  }
  SetupVisionMtx();
  const float dt = mpVars != nullptr ? mpVars->mfDeltaTime : 0.0f;
  AiWorldDbEntry* next = nullptr;
  for (AiWorldDbEntry* e = mHead.get(); e != nullptr; e = next) {
    // Saved first, since DBEntryRemove clears the entry's links and may free it.
    next = e->mNext.get();
    if ((e->mnFlags & AiWorldDbEntry::kFlagReported) != 0) {
      // Tested before the time is taken off, so a report goes in the update after the one that
      // brought its life below 0.
      if (e->mfReportLife < 0.0f) {
        DBEntryRemove(e);
        continue;
      }
      e->mfReportLife -= dt;
    }
    // An entry of age 0 is spared even with no awareness, so that the step for its kind below can
    // still give it some.
    if ((e->mnFlags & AiWorldDbEntry::kFlagTransient) != 0 && e->mafAwareness[AiWorldDbEntry::kGlobal] <= 0.0f &&
        e->mfAge > 0.0f) {
      DBEntryRemove(e);
      continue;
    }
    e->mfAge += dt;
    // The fading comes before the step for the kind, so a person in view changes by the gain less
    // the decay.
    e->mafAwareness[AiWorldDbEntry::kGlobal] = Clamp01(e->mafAwareness[AiWorldDbEntry::kGlobal] - kGlobalDecay * dt);
    for (int i = AiWorldDbEntry::kVision; i < AiWorldDbEntry::kNumAwareness; ++i)
      e->mafAwareness[i] = Clamp01(e->mafAwareness[i] - kOtherDecay * dt);
    switch (e->mnKind) {
      case AiWorldDbEntry::kPerson:
        UpdatePerson(e, dt);
        break;
      case AiWorldDbEntry::kExplosion:
        // Set once, from the range at the first update: 9 gives 1.0, 30 gives 0.6 and 80 gives
        // 0.3. The flag keeps later updates from renewing it, and the decay above wears it down.
        if ((e->mnFlags2 & AiWorldDbEntry::kFlag2ExplosionSet) == 0) {
          e->mafAwareness[AiWorldDbEntry::kGlobal] = e->mfRange < 10.0f ? 1.0f : e->mfRange < 50.0f ? 0.6f : 0.3f;
          e->mnFlags2 |= AiWorldDbEntry::kFlag2ExplosionSet;
        }
        break;
      case AiWorldDbEntry::kHotspot:
        if (HotspotComponent* hotspot = e->Hotspot(); hotspot != nullptr && me != nullptr) {
          const float d = Dist(*hotspot->GetPersonPos(), *me);
          const float influence = hotspot->mParams.influence;
          // An influence of 0 makes the hotspot felt nowhere.
          const float q = influence > 0.0f ? Clamp01((0.01f + d) / influence) : 1.0f;
          // Overwritten on each update, so the decay above does not add up here. With an influence
          // of 20 and a distance of 5, q is about 0.25 and the awareness about 0.75.
          e->mafAwareness[AiWorldDbEntry::kGlobal] = 1.0f - q;
          e->mfRange = d;
        }
        break;
      case AiWorldDbEntry::kWorldDbEntryComponent:
        // A marked object is known where its container stands now.
        if (AiWorldDbEntryComponent* marker = e->Marker(); marker != nullptr && marker->GetOwner() != nullptr) {
          e->mvPos = marker->GetOwner()->GetWorldPosition();
          if (me != nullptr) e->mfRange = Dist(e->mvPos, *me);
        }
        break;
      default:
        break;
    }
  }
}

void AiWorldDb::UpdatePerson(AiWorldDbEntry* e, float dt) {
  PersonSim* person = e->Person();
  if (person == nullptr) return;
  V_t body, head;
  person->GetBodyPosition(&body);
  person->GetHeadPosition(&head);
  float gain = 0.0f;
  float distance = kFarAway;
  V_t direction{0, 0, 0};
  float* a = e->mafAwareness;
  // The distance stays kFarAway unless InFOV fills it in, so the flashlight and closeness tests
  // below, and the stored range, rest on what InFOV reports.
  if (InFOV(&body, &head, &distance, &direction) != 0) {
    // Gains are per unit of time: at distance 15 and a dt of 0.03, vision rises by 0.3.
    gain = distance < 20.0f ? 10.0f : distance < 50.0f ? 2.0f : 1.0f;
    a[AiWorldDbEntry::kVision] = Clamp01(a[AiWorldDbEntry::kVision] + gain * dt);
  }
  if (person->mnPlayer > 0 && person->mpDesc != nullptr && (person->mnFlags & kPsfFlashlightOn) != 0) {
    const bool used = (person->mnFlags & kPsfFlashlightUsed) != 0 && distance < person->mpDesc->useradius;
    const bool shown = distance < person->mpDesc->equipradius;
    if (used || shown) {
      // The gain adds up through the steps: a person seen at 30 with a light that counts gives 2 +
      // 3 = 5 to both the light and the global value. Vision was raised earlier and gets only the
      // 2.
      gain += 3.0f;
      a[AiWorldDbEntry::kLight] = Clamp01(a[AiWorldDbEntry::kLight] + gain * dt);
    }
  }
  if (distance < 1.5f) gain += 0.5f;
  a[AiWorldDbEntry::kGlobal] = Clamp01(a[AiWorldDbEntry::kGlobal] + gain * dt);
  e->mfRange = distance;
}
