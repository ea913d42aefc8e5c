// The seeker-fume emitter: a world object that, started by a message,
// launches a set number of seeker fumes one after another at a fixed
// interval, each along its z axis with a random spread, tuned by its own
// parameters. It holds every fume it launched until the fume is dead, can
// kill them all at once, and tells its object when it has finished.
//
// States: inactive; active and launching (launched < `number`); active and
// waiting for its fumes; finished (`donemessage` sent, inactive). Only the
// active flag is saved.
#pragma once

#include <cstddef>
#include <vector>

#include "core/heapvector.h"
#include "components/seekerfumedesc.h"
#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class PersonSim;
class SeekerFume;

// The parameter block: 128 bytes, 28 rows.
struct SeekerFumeEmitterComponentParams {
  be_u32 isactive;            // active after a reset
  be_u32 startmessage;        // start a series
  be_u32 stopmessage;
  be_u32 donemessage;         // sent to the container when finished
  be_u32 killmessage;         // 0xC6789F78: kill the held fumes and stop
  be_f32 spread[3];           // random spread of the direction per axis
  be_u32 number;              // fumes per start
  be_f32 time;                // seconds between launches
  be_f32 wobble[3];           // 0x2E05B6D2
  be_f32 wobbletime;
  be_f32 wobblestopdistance;  // 0xFCD4A2B2
  be_f32 gravity;
  be_f32 speed;
  be_f32 lockradious;         // 0x29BB6F44
  be_f32 lockwaittime;        // 0xED2E4E40
  be_f32 range;               // the fumes' lockonrange
  be_f32 lifetime;
  be_u32 mesh;                // the fumes' rayid
  be_u32 particles;           // the fumes' trailparticles
  be_f32 rayradius;           // 0x7913BE01
  be_u32 trailballlength;     // 0xD4FFCF0F
  be_u32 isreturning;
  be_u32 isnolockon;
  be_u32 isspinattackable;
  be_u32 isexplodeoncontact;
  be_u32 explosion;           // the fumes' expparticle
  be_f32 damage;
  be_f32 damagetime;
};
static_assert(sizeof(SeekerFumeEmitterComponentParams) == 128 &&
              offsetof(SeekerFumeEmitterComponentParams, number) == 32 &&
              offsetof(SeekerFumeEmitterComponentParams, mesh) == 84);

extern const ComponentStructDescEntry aSeekerFumeEmitterComponentStructDesc[28];

class SeekerFumeEmitterComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("seekerfumeemitter").Value();
  static constexpr ComponentParamBlock kParams{sizeof(SeekerFumeEmitterComponentParams),
                                               aSeekerFumeEmitterComponentStructDesc};

  SeekerFumeEmitterComponent(u32 name, ComponentContainer* owner, const void* params);
  ~SeekerFumeEmitterComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Inactive, nothing held, and the fume tuning built from the parameters.
  void Init() override;
  // Launches when due, reports finished, and lets go of the dead fumes.
  void Update(float dt) override;
  // Start (a new series whatever the state), else stop, else kill.
  void Message(u32 msg) override;
  // 0 while any fume is held; else 1 when the series is done or inactive.
  int IsDead() override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  // The fume list emptied (the manager has or will delete them); then
  // started or inactive as `isactive` says.
  void PersistenceReset() override;

  // Marks every held fume dead and lets go of it.
  void ClearSeekers();

  const SeekerFumeDesc& GetRecord() const { return mRecord; }
  const HeapVector<SeekerFume*>& GetFumes() const { return mFumes; }

  SeekerFumeEmitterComponentParams mParams;
  u32 mnActive = 0;
  u32 mnLaunched = 0;
  s32 mnHeld = 0;
  f32 mvTimer = 0.0f;
  PersonSim* mpOwner = nullptr;
  SeekerFumeDesc mRecord{};
  HeapVector<SeekerFume*> mFumes;

 private:
  void Start();
  void LaunchOne();
};

using SeekerFumeEmitterComponentFactory = ComponentFactoryOf<SeekerFumeEmitterComponent>;
