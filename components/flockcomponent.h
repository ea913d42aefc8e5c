// The flock component: a group of small animated creatures (birds) flying
// about inside the bounding box of their world instance. Each step pulls
// every bird towards the flock's centre and its mean velocity, steers it back
// into the box and limits its speed and climb, with either separation or
// random jitter on top; the birds may keep away from player 1. Each bird is a
// mesh turned along its velocity that cycles through the wing-animation
// meshes. The flock moves only in frames after it was drawn, so one out of
// view costs nothing.
//
// Modes: flying (drawn, moved, animated), held (drawn, still), off (hidden;
// entering it places the birds anew). Only the mode is saved.
#pragma once

#include <cstddef>
#include <vector>

#include "core/heapvector.h"
#include "core/crc32.h"
#include "core/snipgeom.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class LightState;
struct Mesh3d;

// The parameter block: 84 bytes, 21 rows.
struct FlockComponentParams {
  be_u32 isactive;          // flying after Init or a reset, else off
  be_u32 startmessage;      // fly
  be_u32 stopmessage;       // off
  be_u32 holdmessage;       // 0xA451FE71: hold
  be_u32 centery;           // birds start at the box's vertical middle
  be_u32 avoidplayer;       // 0x1F029D0E
  be_u32 unused24;          // 0xFB1F6A0E, no effect
  be_u32 unused28;          // 0x67D725AA, read by nothing
  be_u32 unused32;          // 0x4B42C563, read by nothing
  be_u32 number;            // birds
  be_f32 frametime;         // 0x92552FB6: seconds per wing frame
  be_f32 attract;           // cohesion
  be_f32 alignment;         // 0xD6988B53
  be_f32 mindist;           // separation and player-avoidance distance
  be_f32 separation;        // 0x41B79942
  be_f32 maxspeed;          // 0x0383CDDA
  be_f32 maxvertical;       // 0x9DDE9E12
  be_f32 steering;          // 0xCF3B5D4B: speed back into the box, per axis
  be_f32 random;            // jitter strength
  be_u32 type;              // movement rule
  be_ref<ComponentListHeader> meshes;  // 0xB63A6DA6: wing-animation meshes
};
static_assert(sizeof(FlockComponentParams) == 84 && offsetof(FlockComponentParams, number) == 36 &&
              offsetof(FlockComponentParams, meshes) == 80);

extern const ComponentStructDescEntry aFlockComponentStructDesc[21];

class FlockComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("flock").Value();
  static constexpr ComponentParamBlock kParams{sizeof(FlockComponentParams), aFlockComponentStructDesc};
  static constexpr u32 kRenderBin = 11;

  static constexpr u32 kModeFlying = 0xC10FCF22u;
  static constexpr u32 kModeHeld = 0x5A639644u;
  static constexpr u32 kModeOff = 0x145060FFu;

  static constexpr u32 kTypeRandom = Halvoran::Crc32("random").Value();
  static constexpr u32 kTypeRandomAlt = 0x9E312EC8u;
  static constexpr u32 kTypeAvoid = 0x9B09D2A9u;
  static constexpr u32 kTypeRandomSmooth = Halvoran::Crc32("random_smooth").Value();

  // The bird count comes from instance data; a larger count is refused. The
  // "avoid" type compares every bird with every other each step: at this cap
  // that is about a million distance tests a step, so flocks of that type
  // are meant to stay small (the city's are tens of birds).
  static constexpr u32 kMaxBirds = 1024;

  struct Bird {
    V_t position;  // in the container's frame, without its rotation
    f32 spare;
    V_t velocity;
    u32 frame;
  };

  FlockComponent(u32 name, ComponentContainer* owner, const void* params);
  ~FlockComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The box, the birds, the meshes found, the bounds and the light state;
  // flying or off from `isactive`.
  void Init() override;
  // Flying only, and only when drawn since the last step: move the birds and
  // advance their wings one frame when the frame time has passed.
  void Update(float dt) override;
  // Pass 0: drawn at once, 1. Otherwise, flying or held, the box against the
  // screen frustum; in view it is queued. The frustum result, or 0.
  int Render(int pass) override;
  // Fly, else hold, else off (the birds placed anew).
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  static void RenderCallback(void* flock);
  void ResetBirdPositions();

  // One movement step of dt (the `type` rule), as Update makes it.
  void MoveBirds(float dt);

  u32 GetMode() const { return mvMode; }
  const HeapVector<Bird>& GetBirds() const { return mBirds; }
  HeapVector<Bird>& Birds() { return mBirds; }

  FlockComponentParams mParams;
  HeapVector<Bird> mBirds;
  HeapVector<Mtx_t> mBirdMatrices;
  V_t mvBoxMin{0, 0, 0};
  V_t mvBoxMax{0, 0, 0};
  HeapVector<Mesh3d*> mMeshes;
  f32 mvFrameTimer = 0.0f;
  OBB mBounds{};
  u32 mnDrawn = 0;
  LightState* mpLightState = nullptr;
  V_t mvPlayerOffset{0, 0, 0};
  bool mbAvoidingPlayer = false;  // avoidance asked for and player 1 exists
  u32 mvMode = kModeOff;
};

using FlockComponentFactory = ComponentFactoryOf<FlockComponent>;
