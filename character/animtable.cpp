/*
 * Chooses the animation to play for a move in a mood. The constructor hashes descriptor rows into
 * buckets; GetAnimData searches them through SearchHash, falling back to more general pairs, and
 * joins the entry found with two constant tables indexed by move and by move class. One move
 * number selects a name in mazMoves, a row in AnimTable_avMoves and the low part of a key, so
 * those lists must keep the same order. After construction the buckets are only read until the
 * destructor frees their chains.
 */
#include "character/animtable.h"

#include <array>
#include <cstdlib>

#include "core/crc32.h"
#include "core/descmgr.h"

// The position of a name is its move number, and its spelling determines the id ParseMoveFromCrc32
// matches. The array size is fixed, so dropping a name still compiles but shifts the later moves
// and leaves a null pointer at the end for MoveIds to hash.
const char* const AnimTable::mazMoves[ANIMTABLE_NUM_MOVES] = {
    "default",          "idle",                 "spawn",               "turnleft",
    "turnright",        "walkfwd",              "walkbwd",             "walkleft",
    "walkright",        "runfwd",               "runbwd",              "runleft",
    "runright",         "jump",                 "jumpfwd",             "jumpdouble",
    "fall",             "fallfar",              "fallveryfar",         "land",
    "landwalk",         "landrun",              "landhard",            "landveryhard",
    "landglide",        "pushback",             "pickup_high",         "pickup_low",
    "alertin",          "alert",                "alertout",            "shockwaveattack",
    "randomidle",       "deathwater",           "deathtemptation",     "hitlaser",
    "hitmelee",         "hitmeleeback",         "meleeattack1",        "meleeattack1_out",
    "rangedattack_charge", "dizzy",             "dizzyair",            "dizzyland",
    "dizzylandhard",    "magicattack",          "pushbox_in",          "pushbox_forward",
    "pushbox_right",    "pushbox_backward",     "pushbox_left",        "pushbox_idle",
    "pushbox_out",      "pushboxstep_in",       "pushboxstep_forward", "pushboxstep_backward",
    "pushboxstep_idle", "pushboxstep_out",      "pickupbox_low_in",    "pickupbox_low_out",
    "pickupbox_high_in", "pickupbox_high_out",  "pickupbox_drop",      "pickupbox_forward",
    "pickupbox_backward", "pickupbox_turnleft", "pickupbox_turnright", "pickupbox_idle",
    "ledge_idle",       "ledge_in",             "ledge_pullup",        "ledge_downgrab",
    "ledge_pullup_fail", "throw",               "slingshot_idle",      "slingshot_attack",
    "balance_idle",     "balance_walk",         "balance_walk_bwd",    "balance_hang_left",
    "balance_hang_right", "balance_struggle",   "balance_pullup",      "balance_fail_left",
    "balance_fail_right",
};

// The position is the mood number in the top byte of a key; index 0 is the mood GetAnimData falls
// back to.
const char* const AnimTable::mazMoods[ANIMTABLE_NUM_MOODS] = {"default", "cautious", "afraid", "aggressive",
                                                               "shocked", "alert",    "raining"};

// {class, loop, hold, 0} by move.
const AnimMoveRow AnimTable_avMoves[ANIMTABLE_NUM_MOVES] = {
    {0, 1, 0, 0},   // default
    {0, 1, 0, 0},   // idle
    {0, 0, 0, 0},   // spawn
    {0, 1, 0, 0},   // turnleft
    {0, 1, 0, 0},   // turnright
    {1, 1, 0, 0},   // walkfwd
    {1, 1, 0, 0},   // walkbwd
    {1, 1, 0, 0},   // walkleft
    {1, 1, 0, 0},   // walkright
    {2, 1, 0, 0},   // runfwd
    {2, 1, 0, 0},   // runbwd
    {2, 1, 0, 0},   // runleft
    {2, 1, 0, 0},   // runright
    {8, 0, 0, 0},   // jump
    {8, 0, 0, 0},   // jumpfwd
    {8, 0, 0, 0},   // jumpdouble
    {9, 1, 0, 0},   // fall
    {9, 1, 0, 0},   // fallfar
    {9, 1, 0, 0},   // fallveryfar
    {5, 0, 0, 0},   // land
    {6, 0, 0, 0},   // landwalk
    {7, 0, 0, 0},   // landrun
    {5, 0, 0, 0},   // landhard
    {5, 0, 0, 0},   // landveryhard
    {5, 0, 0, 0},   // landglide
    {0, 0, 0, 0},   // pushback
    {0, 0, 0, 0},   // pickup_high
    {0, 0, 0, 0},   // pickup_low
    {0, 0, 0, 0},   // alertin
    {0, 1, 0, 0},   // alert
    {0, 0, 0, 0},   // alertout
    {12, 0, 0, 0},  // shockwaveattack
    {0, 0, 0, 0},   // randomidle
    {9, 0, 0, 0},   // deathwater
    {11, 0, 0, 0},  // deathtemptation
    {0, 0, 0, 0},   // hitlaser
    {12, 0, 0, 0},  // hitmelee
    {12, 0, 0, 0},  // hitmeleeback
    {0, 0, 0, 0},   // meleeattack1
    {0, 0, 0, 0},   // meleeattack1_out
    {0, 1, 0, 0},   // rangedattack_charge
    {0, 0, 0, 0},   // dizzy
    {0, 1, 0, 0},   // dizzyair
    {5, 0, 0, 0},   // dizzyland
    {5, 0, 0, 0},   // dizzylandhard
    {0, 0, 0, 0},   // magicattack
    {8, 0, 0, 0},   // pushbox_in
    {0, 1, 0, 0},   // pushbox_forward
    {0, 1, 0, 0},   // pushbox_right
    {0, 1, 0, 0},   // pushbox_backward
    {0, 1, 0, 0},   // pushbox_left
    {0, 1, 0, 0},   // pushbox_idle
    {8, 0, 0, 0},   // pushbox_out
    {8, 0, 0, 0},   // pushboxstep_in
    {15, 0, 0, 0},  // pushboxstep_forward
    {15, 0, 0, 0},  // pushboxstep_backward
    {0, 1, 0, 0},   // pushboxstep_idle
    {8, 0, 0, 0},   // pushboxstep_out
    {8, 0, 0, 0},   // pickupbox_low_in
    {8, 0, 0, 0},   // pickupbox_low_out
    {8, 0, 0, 0},   // pickupbox_high_in
    {8, 0, 0, 0},   // pickupbox_high_out
    {8, 0, 0, 0},   // pickupbox_drop
    {15, 0, 0, 0},  // pickupbox_forward
    {15, 0, 0, 0},  // pickupbox_backward
    {15, 0, 0, 0},  // pickupbox_turnleft
    {15, 0, 0, 0},  // pickupbox_turnright
    {0, 1, 0, 0},   // pickupbox_idle
    {0, 1, 0, 0},   // ledge_idle
    {0, 0, 0, 0},   // ledge_in
    {0, 0, 0, 0},   // ledge_pullup
    {0, 0, 0, 0},   // ledge_downgrab
    {8, 0, 0, 0},   // ledge_pullup_fail
    {0, 0, 0, 0},   // throw
    {0, 1, 0, 0},   // slingshot_idle
    {0, 0, 0, 0},   // slingshot_attack
    {0, 1, 0, 0},   // balance_idle
    {0, 1, 0, 0},   // balance_walk
    {0, 1, 0, 0},   // balance_walk_bwd
    {8, 0, 0, 0},   // balance_hang_left
    {8, 0, 0, 0},   // balance_hang_right
    {0, 1, 0, 0},   // balance_struggle
    {8, 0, 0, 0},   // balance_pullup
    {8, 0, 0, 0},   // balance_fail_left
    {8, 0, 0, 0},   // balance_fail_right
};

// Rows are the previous class, columns the new one. From walk to run, [1][2] is 2 and the phase
// carries over; from jump to fall, [8][9] is 1 and the fall waits for the jump to end. Rows 12 and
// 15 are all 3, so whatever follows a hit or a step interrupts.
const u32 AnimTable_avTransitions[ANIMTABLE_NUM_CLASSES][ANIMTABLE_NUM_CLASSES] = {
    {0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},  // 0
    {3, 0, 2, 3, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},  // 1 walk
    {3, 2, 0, 3, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},  // 2 run
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3},  // 3
    {3, 2, 2, 3, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},  // 4
    {1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},  // 5 land
    {3, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},  // 6 land walking
    {3, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},  // 7 land running
    {3, 3, 3, 3, 3, 3, 3, 3, 0, 1, 3, 3, 3, 3, 3, 3},  // 8 one-shot
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 3, 3, 3, 3, 3, 3},  // 9 fall
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 3, 3},  // 10
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 3, 3, 3, 3},  // 11
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},  // 12 hit
    {1, 1, 1, 1, 1, 3, 3, 3, 3, 1, 3, 3, 3, 3, 3, 3},  // 13
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 3, 3, 3, 3, 3, 3},  // 14
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},  // 15 step
};

namespace {

// Hashes the names in table order, so that an index into the result is a move number.
std::array<u32, ANIMTABLE_NUM_MOVES> MoveIds() {
  std::array<u32, ANIMTABLE_NUM_MOVES> ids{};
  for (int i = 0; i < ANIMTABLE_NUM_MOVES; ++i) ids[i] = Halvoran::Crc32(AnimTable::mazMoves[i]).Value();
  return ids;
}

// Different pairs can share a bucket: mood 2 with move 1 gives 33554433, a multiple of 251, and
// lands in bucket 0 beside mood 0 with move 0. Lookups therefore have to compare the whole key.
u32 Bucket(u32 key) { return key % AnimTable::kNumBuckets; }

// Sets every field, because it fills freshly allocated entries as well as zeroed buckets.
void FillEntry(AnimTable::Entry* entry, const AnimTableRow& row) {
  entry->key = AnimTable::Key(row.move, row.mood);
  entry->anim = row.anim;
  entry->maskAnim = row.maskAnim;
  // The mask is resolved from its name id once, at construction; the entry keeps the pointer and
  // the destructor does not free it.
  entry->mask = static_cast<const CharacterBlendMaskDesc*>(
      DescMgr::FindID(static_cast<int>(row.mask.get()), static_cast<int>(kCharacterBlendMaskDescTypeId)));
  entry->velocity = row.velocity;
  entry->blendRate = row.blendRate;
  entry->randomRekick = row.randomRekick;
  entry->maskAiming = row.maskAiming;
  // Ends the chain here, which is right for both uses: a first entry has no successor yet and an
  // added one is the last.
  entry->next = nullptr;
}

}  // namespace

// Zeroing maBuckets is needed: anim 0 marks a bucket as empty and a null next ends its chain.
AnimTable::AnimTable(const AnimTableDesc* desc) : maBuckets{} {
  const u32 stored = desc->count;
  // Rows beyond the limit are ignored, whatever count the descriptor states.
  const u32 count = stored < ANIMTABLEDESC_MAX_ROWS ? stored : ANIMTABLEDESC_MAX_ROWS;
  for (u32 i = 0; i < count; ++i) {
    const AnimTableRow& row = desc->rows[i];
    // A row without an animation cannot be stored, since anim 0 would make its bucket look empty
    // and hide the rest of the chain from SearchHash.
    if (row.anim == 0u) continue;
    // The first row of a bucket lives in the array itself; only collisions and repeated pairs need
    // an allocation.
    Entry* entry = &maBuckets[Bucket(Key(row.move, row.mood))];
    if (entry->anim != 0) {
      // Further rows of a bucket are appended at its chain's end, so a pair's
      // rows keep their order.
      auto* added = static_cast<Entry*>(_Mem_Alloc(sizeof(Entry)));
      // When memory runs out this row is dropped before anything is linked, so the chain stays
      // intact and later rows are still tried.
      if (added == nullptr) continue;
      while (entry->next != nullptr) entry = entry->next;
      // The new entry's own next is not set until FillEntry below, so no walk of the chain may
      // come between the two.
      entry->next = added;
      entry = added;
    }
    FillEntry(entry, row);
  }
}

// Only chained entries were allocated; the first of each bucket belongs to the array. next is read
// before its entry is freed.
AnimTable::~AnimTable() {
  for (Entry& bucket : maBuckets) {
    Entry* entry = bucket.next;
    while (entry != nullptr) {
      Entry* next = entry->next;
      Mem_Free(entry);
      entry = next;
    }
  }
}

const AnimTable::Entry* AnimTable::SearchHash(int move, int mood) const {
  const u32 key = Key(move, mood);
  const Entry* matches[kMaxMatches];
  int found = 0;
  // The anim test ends the search at once on an empty bucket, and the bound on found keeps matches
  // from overflowing: from the eleventh row of a pair on, rows are not candidates.
  for (const Entry* entry = &maBuckets[Bucket(key)]; entry != nullptr && entry->anim != 0 && found < kMaxMatches;
       entry = entry->next) {
    if (entry->key == key) matches[found++] = entry;
  }
  if (found == 0) return nullptr;
  if (found == 1) return matches[0];
  // With 3 matches, a rand result of 7 picks index 1, the second row. A single match returns
  // earlier and so does not advance the rand sequence.
  return matches[std::rand() % found];
}

int AnimTable::GetAnimData(AnimData* out, int move, int mood, int previousClass) const {
  // move indexes AnimTable_avMoves below, so it must be in range; mood only goes into the key, and
  // one without rows ends in the fallbacks.
  if (move < 0 || move >= ANIMTABLE_NUM_MOVES) return 0;
  const Entry* entry = SearchHash(move, mood);
  if (entry == nullptr) entry = SearchHash(move, 0);
  // The last resort swaps the animation but not the move: landhard answered by the default row
  // gets that row's anim and key 0, yet keeps class 5 and no looping from its own row.
  if (entry == nullptr) entry = SearchHash(0, 0);
  if (entry == nullptr) return 0;
  // Any class outside the table, such as -1, counts as the default class, which keeps the
  // transition lookup below within its bounds.
  if (previousClass < 0 || previousClass >= ANIMTABLE_NUM_CLASSES) previousClass = ANIMCLASS_DEFAULT;
  const AnimMoveRow& row = AnimTable_avMoves[move];
  out->anim = entry->anim;
  out->maskAnim = entry->maskAnim;
  out->mask = entry->mask;
  out->blendRate = previousClass == ANIMCLASS_HIT ? 0.0f : entry->blendRate;
  out->moveClass = row.moveClass;
  out->loop = row.loop;
  out->hold = row.hold;
  // For walkfwd after runfwd this reads [2][1], which is 2, keep the phase.
  out->transition = static_cast<u8>(AnimTable_avTransitions[previousClass][row.moveClass]);
  out->speedScaled = row.moveClass == ANIMCLASS_WALK || row.moveClass == ANIMCLASS_RUN;
  out->velocity = entry->velocity;
  // Narrowing from s16 keeps only the low byte, so -1 arrives as 255; the same holds for
  // maskAiming.
  out->randomRekick = static_cast<u8>(entry->randomRekick);
  out->maskAiming = static_cast<u8>(entry->maskAiming);
  out->key = entry->key;
  // releaseNow, duration, callback and callbackData have not been written, so the caller has to
  // set them itself.
  return 1;
}

int AnimTable::ParseMoveFromCrc32(int crc) {
  // Built on the first call and kept, so the names are hashed once; each call after that is a
  // plain scan of the ids.
  static const std::array<u32, ANIMTABLE_NUM_MOVES> kMoveIds = MoveIds();
  if (crc == 0) return 0;
  for (int i = 0; i < ANIMTABLE_NUM_MOVES; ++i) {
    // The id arrives as an int and may be negative; the cast compares its bit pattern with the
    // unsigned ids.
    if (kMoveIds[i] == static_cast<u32>(crc)) return i;
  }
  return 0;
}
