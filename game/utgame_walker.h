// The walker of the title world: the small character "walker" standing on the
// ground between the game's camera and the start marker, idling, then walking
// and running round a loop, then idling again, on a fixed schedule. It asks
// its character for each move through the animation table as a person does,
// moves only by the frame times it is given (a run with a fixed frame time
// plays the same every time) and is drawn in the persons' bin, lit by the
// lights the light manager pairs it with.
//
// STANDIN for the player and the persons placing characters in the world:
// until they are built, the title road places this one character itself.
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/types.h"

class Character;
class LightState;

class UTGameWalker : public HeapAllocated {
 public:
  // The dataset as the database names it (it reads "characters/walker.wii").
  static constexpr const char* kDataset = "characters/walker";
  static constexpr const char* kDatasetFile = "characters/walker.wii";
  static constexpr const char* kDescriptorFile = "characters/walker.ddf";
  static constexpr const char* kCharacterName = "walker";

  // The schedule, repeated: each pace in turn for its time.
  enum Pace : int { kIdle = 0, kWalk = 1, kRun = 2, kNumPaces = 3 };
  static constexpr f32 kPaceSeconds[kNumPaces] = {3.0f, 5.0f, 4.0f};
  // The loop: its middle lies this far from the start towards the camera.
  static constexpr f32 kLoopRadius = 3.0f;
  static constexpr f32 kLoopTowardsCamera = 8.0f;
  // How fast the walker takes up a new pace's speed (units per second, per second).
  static constexpr f32 kAcceleration = 6.0f;

  // Queues the walker's dataset and descriptors in the load group when the
  // disc holds them; 1 when queued.
  static int QueueFiles(int group);
  // Once the queued files are in: the walker on the ground at the start's
  // height, facing the camera's eye. Null when the walker's files were not
  // queued, or (logged) when their character does not load.
  static UTGameWalker* Create(const V_t& start, const V_t& eye);
  ~UTGameWalker();
  UTGameWalker(const UTGameWalker&) = delete;
  UTGameWalker& operator=(const UTGameWalker&) = delete;

  // Moves the schedule and the walker on by dt and poses the character.
  void Update(f32 dt);
  // Queues the walker in the persons' bin.
  void Render();

  Character* GetCharacter() const { return mpCharacter; }
  Pace GetPace() const { return mnPace; }
  f32 GetSpeed() const { return mfSpeed; }
  // Rows: the walker's side, up, forward and its feet.
  const Mtx_t& GetMatrix() const { return mMtx; }
  // The light receiver it is drawn with; null when none was free.
  const LightState* GetLightState() const { return mpLightState; }

 private:
  UTGameWalker(Character* character, const V_t& centre, f32 ground, f32 angle);
  static void RenderCB(void* walker);
  void RequestPace();
  f32 PaceSpeed(Pace pace) const;
  void Place();

  Character* mpCharacter;
  LightState* mpLightState = nullptr;
  V_t mvCentre;
  f32 mfGround;
  f32 mfAngle;  // on the loop, about the vertical axis
  Pace mnPace = kIdle;
  Pace mnRequestedPace = kNumPaces;  // none yet
  f32 mfPaceTime = 0.0f;
  f32 mfSpeed = 0.0f;
  Mtx_t mMtx{};
};
