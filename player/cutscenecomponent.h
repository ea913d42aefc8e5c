// A cutscene: the component of a container that holds the cutscene's
// settings (messages, skip rules, fades, letterbox bars, camera blending,
// priority), gathers its cameras and keeps the played flag in the object's
// saved state. Its actors sit in the same container. The game flow's
// cutscene player plays one cutscene at a time; this component starts and
// stops it through that player (player/cutscenehooks.h).
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class CameraComponent;
struct ComponentListHeader;

// The parameter block: 140 bytes, 35 rows. Colour words hold red, green and
// blue in their second, third and fourth bytes.
struct CutsceneComponentParams {
  be_u32 isactive;
  be_u32 startmessage;
  be_u32 stopmessage;
  be_u32 finishedmessage;
  be_u32 fadeoutmessage;
  be_u32 camerastartmessage;          // 0xF95780B4: to each camera's container when it plays
  be_ref<ComponentListHeader> cameracontainers;  // 0x871641F9: further containers of cameras
  be_u32 descendantcameras;           // 0x3356F7D1: the cameras of every descendant belong to it
  be_u32 priority;
  be_u32 unused36;                    // 0x5F035624
  be_u32 isskippable;
  be_u32 skippableonceplayed;         // 0xB12E777F
  be_u32 endwithcameras;              // 0xB6848194: ends when every camera's animation is done
  be_u32 blendin;                     // 0x82515E40
  be_f32 blendintime;                 // 0xC1898C6D
  be_u32 blendout;                    // 0x02FB66E2
  be_f32 blendouttime;                // 0x1802F71B
  be_u32 raycast;                     // 0xEF228BD3
  be_u32 bars;                        // 0xAE1A008A
  be_u32 barsslide;                   // 0xC12556CB
  be_u32 hud;                         // 0x108556E2: the overlay stays drawn
  be_u32 unused84;                    // 0x41C3B2CF
  be_u32 unused88;                    // 0x4FF91CFD
  be_u32 isweaponsdisabled;
  be_u32 isplayercontrol;
  be_u32 hideplayers;                 // 0xA6EB8140
  be_u32 playeridle;                  // 0x999E7055: player 1 brought to idle first
  be_u32 startfadein;                 // 0x6E7C6486
  be_u32 startfadeout;                // 0x2C64B7F1
  be_f32 startfadetime;               // 0x568D7E82
  be_u32 startfadecolour;             // 0x636F061C
  be_u32 stopfadein;                  // 0x62EE2DEE
  be_u32 stopfadeout;                 // 0x6F01CCD2
  be_f32 stopfadetime;                // 0x01973477
  be_u32 stopfadecolour;              // 0xAEEF1AC5
};
static_assert(sizeof(CutsceneComponentParams) == 140 && offsetof(CutsceneComponentParams, isweaponsdisabled) == 92 &&
              offsetof(CutsceneComponentParams, stopfadecolour) == 136);

extern const ComponentStructDescEntry aCutsceneComponentStructDesc[35];

class CutsceneComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("cutscene").Value();
  static constexpr ComponentParamBlock kParams{sizeof(CutsceneComponentParams), aCutsceneComponentStructDesc};

  CutsceneComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  // The start message starts the cutscene (and, without a fade before it,
  // hides the players as set); the stop message stops it.
  void Message(u32 msg) override;
  // Saved: the played flag.
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  // Starts the cutscene when `isactive` is set.
  void PersistenceReset() override;

  // The fade before the cutscene covers the screen: the fade-out message,
  // and the players hidden as set.
  void SendFadeOutMessage();
  // The cutscene has ended: the players drawn again, the finished message,
  // and played.
  void SendFinishedMessage();
  int IsSkippable() const;
  // The own container's camera, then (when asked) every descendant's in
  // depth-first pre-order, then the listed containers' in list order; at
  // most max. How many.
  int GetCameras(CameraComponent** out, int max);

  CutsceneComponentParams mParams;
  s32 mnWaiting = 0;  // actors waiting for an animation
  s32 mnPlayed = 0;

 private:
  static void AddCamera(CameraComponent** out, int max, int* count, ComponentContainer* container);
  static void GetChildCameras(ComponentContainer* container, CameraComponent** out, int max, int* count);
};

using CutsceneComponentFactory = ComponentFactoryOf<CutsceneComponent>;
