// Animation tables: a character asks for a move (walk forward, land hard, ...)
// in a mood (default, afraid, ...) and its table answers with the animation
// to play, its mask animation and blend mask, its cross-fade rate and its
// reference velocity, and, by the classes of the previous and the new move,
// how the new move should follow the previous one.
//
// A table is built from an "animtable" descriptor (character/animtabledesc.h)
// into 251 hash buckets keyed by mood << 24 | move; several rows for one pair
// are all kept, and a lookup picks one of them at random, so a character can
// vary its idles.
#pragma once

#include "character/animtabledesc.h"
#include "core/snipheap.h"
#include "host/types.h"

class Character;
struct SkelAnim;

constexpr int ANIMTABLE_NUM_MOVES = 85;
constexpr int ANIMTABLE_NUM_MOODS = 7;
constexpr int ANIMTABLE_NUM_CLASSES = 16;

// Move classes with a meaning of their own.
enum AnimMoveClass_t : int {
  ANIMCLASS_DEFAULT = 0,
  ANIMCLASS_WALK = 1,  // walk and run play at the mover's speed
  ANIMCLASS_RUN = 2,
  ANIMCLASS_LAND = 5,
  ANIMCLASS_LAND_WALKING = 6,
  ANIMCLASS_LAND_RUNNING = 7,
  ANIMCLASS_ONESHOT = 8,
  ANIMCLASS_FALL = 9,
  ANIMCLASS_HIT = 12,  // a move after a hit cuts in without a cross-fade
  ANIMCLASS_STEP = 15,
};

// How a new request follows the one before it (the character model acts on it).
enum AnimTransition_t : u8 {
  ANIMTRANSITION_QUEUE = 0,
  ANIMTRANSITION_WAIT_END = 1,    // wait until the playing animation has reached its end
  ANIMTRANSITION_KEEP_PHASE = 2,  // carry the phase of the playing animation over
  ANIMTRANSITION_INTERRUPT = 3,   // replace every request still waiting
};

// A move's row: class, loop flag, hold byte, one byte that is always 0.
struct AnimMoveRow {
  s8 moveClass;
  u8 loop;
  u8 hold;
  u8 unused3;
};
extern const AnimMoveRow AnimTable_avMoves[ANIMTABLE_NUM_MOVES];
// [class of the previous request][class of the new move]: AnimTransition_t.
extern const u32 AnimTable_avTransitions[ANIMTABLE_NUM_CLASSES][ANIMTABLE_NUM_CLASSES];

class AnimTable : public HeapAllocated {
 public:
  static constexpr int kNumBuckets = 251;
  // A lookup collects at most this many rows of one pair to choose from.
  static constexpr int kMaxMatches = 10;

  static const char* const mazMoves[ANIMTABLE_NUM_MOVES];
  static const char* const mazMoods[ANIMTABLE_NUM_MOODS];

  // The start callback of a request: runs when its animation starts playing.
  using StartCallback = void (*)(Character* character, void* data, SkelAnim* anim);

  // The answer of a lookup and an element of a character's request ring.
  struct AnimData {
    u32 anim;      // name id of a skeletal animation
    u32 maskAnim;  // 0 none
    const CharacterBlendMaskDesc* mask;
    f32 blendRate;  // 1 / cross-fade seconds; 0 after a hit
    s8 moveClass;
    u8 transition;  // AnimTransition_t
    u8 loop;
    u8 speedScaled;  // walk and run
    u8 hold;
    u8 randomRekick;
    u8 maskAiming;
    u8 releaseNow;  // the character's: free the animation at once when replaced
    f32 velocity;   // reference velocity of the animation
    f32 duration;   // the character's: play in this many seconds, 0 normal speed
    StartCallback callback;  // the character's
    void* callbackData;
    u32 key;  // mood << 24 | move of the row found; -1 for direct plays
  };

  struct Entry {
    u32 key;  // mood << 24 | move
    u32 anim;  // 0: an empty bucket
    u32 maskAnim;
    const CharacterBlendMaskDesc* mask;
    f32 velocity;
    f32 blendRate;
    s16 randomRekick;
    s16 maskAiming;
    Entry* next;  // the next entry of the bucket's chain
  };

  // The rows of the descriptor, at most ANIMTABLEDESC_MAX_ROWS; a row's mask
  // is the "characterblendmask" of its name id, null when none is loaded.
  explicit AnimTable(const AnimTableDesc* desc);
  ~AnimTable();
  AnimTable(const AnimTable&) = delete;
  AnimTable& operator=(const AnimTable&) = delete;

  static u32 Key(int move, int mood) { return static_cast<u32>(mood) << 24 | static_cast<u32>(move); }

  // An entry of (move, mood), chosen at random (the C library's rand) among
  // the first kMaxMatches rows of the pair; null when the table has none.
  const Entry* SearchHash(int move, int mood) const;
  // Looks up (move, mood), else (move, "default"), else ("default",
  // "default"), and fills out from the entry found and the move's row.
  // previousClass is the class of the request before this one. Returns 0 and
  // leaves out alone when there is no entry, or when move is not a move.
  int GetAnimData(AnimData* out, int move, int mood, int previousClass) const;

  // The move whose name has that name id; 0 ("default") for 0 or any other id.
  static int ParseMoveFromCrc32(int crc);

 private:
  Entry maBuckets[kNumBuckets];
};
