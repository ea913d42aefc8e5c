// The rain manager: the weather switch of a mission. It holds the mission's
// rain descriptor, turns rain on and off with a fade, moves the fog to a rain
// fog a script sets, and keeps a pool of drops spawned in a ring round the
// camera, drawn as thin streaks falling past it while it rains.
//
// The game world root creates and destroys it with the game managers (with
// the mission's descriptor id), updates and queues it, and disables it when
// the player goes; environment zones enable it as the player enters an
// outdoor zone and turn it off as they leave; scripts drive it through the
// table rainmgr. Main thread only.
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/types.h"
#include "render/raindesc.h"

namespace VM {
struct VMObject;
}

class RainMgr : public HeapAllocated {
 public:
  // Player 1 running this fast when rain is turned off turns it back on at
  // the next Enable (it ran out of a rain zone and will run back in).
  static constexpr f32 kRunningSpeed = 5.5f;
  static constexpr f32 kFadeRate = 0.25f;
  static constexpr f32 kFullIntensity = 0.5f;

  struct Drop {
    V_t position;  // from the camera at its spawning
    f32 age;       // seconds since it spawned
    V_t direction; // unit fall direction
  };
  struct Splash {
    V_t position;
    f32 life;
  };

  // What the render layer asks of the layers above it.
  struct Hooks {
    // Player 1's speed; false when there is no player 1.
    bool (*player1Speed)(f32* speed);
    // Whether the player's current cell is outdoors; false without a city.
    bool (*isPlayerOutdoor)();
  };
  static void SetHooks(const Hooks& hooks) { sHooks = hooks; }

  static void Create(int descriptorId);
  static void Destroy();
  static void Init() {}
  static void Update(float dt);
  static void Enable();
  static void Disable();
  static void TurnOffAndDisable();
  static void Render();
  static void RenderCB(void* mgr);

  // The script functions of the table rainmgr.
  static void DEnable(int nArgs, int retSlot);
  static void DDisable(int nArgs, int retSlot);
  static void DRestart(int nArgs, int retSlot);
  static void DChange(int nArgs, int retSlot);
  static void DTurnOn(int nArgs, int retSlot);
  static void DTurnOff(int nArgs, int retSlot);
  static void DIsRainCell(int nArgs, int retSlot);
  static void DIsRaining(int nArgs, int retSlot);
  static void DSetFog(int nArgs, int retSlot);

  // Rain on with its fade in (the script's turnon); off with its fade out
  // and the plain fog back (turnoff).
  void TurnOn();
  void TurnOff();

  // State, for the game's checks and tests.
  bool IsEnabled() const { return mbEnabled; }
  bool IsOn() const { return mbOn; }
  bool IsRaining() const { return mbOn && mbEnabled && mfRate == 0.0f; }
  bool IsRunningLatch() const { return mbRunningLatch; }
  f32 Intensity() const { return mfIntensity; }
  f32 Rate() const { return mfRate; }
  f32 SpawnCycle() const { return mfSpawnCycle; }
  f32 Clock() const { return mfClock; }
  u32 DescriptorId() const { return mnDescId; }
  const RainDesc& Desc() const { return mDesc; }
  s32 NumDrops() const { return mnMaxDrops; }
  const Drop& GetDrop(s32 i) const { return mpDrops[i]; }
  // Drops spawned since creation (re-spawns included).
  u32 NumSpawned() const { return mnSpawned; }

  static RainMgr* mpMgr;
  static VM::VMObject* RainMgr_pClassTable;

 private:
  explicit RainMgr(u32 descriptorId);
  ~RainMgr();
  void UpdateInternal(float dt);
  void SpawnDrop(Drop* drop);
  void RenderInternal() const;
  static void RegisterTalmyr();
  static void Recreate(u32 descriptorId);
  static bool Exists();

  RainDesc mDesc;
  Drop* mpDrops = nullptr;
  Splash* mpSplashes = nullptr;
  s32 mnMaxDrops = 0;
  s32 mnMaxSplashes = 0;
  s32 mnSplashes = 0;
  u32 mnDescId;
  bool mbEnabled = false;
  bool mbFirstCycle = true;
  bool mbOn = false;
  bool mbRunningLatch = false;
  bool mbDisableAfterFade = false;
  bool mbUpdated = false;
  f32 mfClock = 0.0f;
  f32 mfIntensity = kFullIntensity;
  f32 mfRate = 0.0f;
  f32 mfSpawnCycle;
  u32 mnSpawned = 0;

  static Hooks sHooks;
};
