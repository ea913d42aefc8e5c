// The tuning of a seeker fume: what it looks like, how it flies and homes,
// where it stops and what it does to the persons it touches. Read from the
// "seekerfume" records of a descriptor file, or filled by a seeker-fume
// emitter from its own parameters.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "host/bigendian.h"
#include "host/types.h"

// The name id of "seekerfume": the descriptor type id.
constexpr u32 kSeekerFumeDescTypeId = Halvoran::Crc32("seekerfume").Value();

// A big-endian record, as the descriptor manager keeps every record.
struct SeekerFumeDesc {
  be_u32 rayid;               // world instance of the visual object; 0: none
  be_u32 trailparticles;      // archetype of the trail-particle object; 0: none
  be_f32 wobble[3];           // wobble amplitude per axis
  be_f32 wobbletime;          // wobble period in seconds; 0: no wobble
  be_f32 wobblestopdistance;  // no wobble once the target is this close
  be_f32 lockwaittime;        // seconds of flight before the heat search starts
  be_f32 lockradious;         // radius of the heat search
  be_f32 speed;               // launch, homing and top speed
  be_f32 gravity;             // upward acceleration beyond the cancelled world gravity
  be_f32 lockonrange;         // distance from the launch point of the limit
  be_f32 lifetime;            // flight time of the limit
  be_f32 rayradius;           // body radius and trail boxes' half-size
  be_u32 trailballlength;     // trail boxes, up to 10
  be_u32 isreturning;         // at the limit: home back to the launch point
  be_u32 isnolockon;          // never search for heat
  be_u32 isspinattackable;    // kept; read by nothing
  be_u32 isexplodeoncontact;  // explode when a person is touched
  be_u32 isfadeonlimit;       // fade out at the limit
  be_u32 expparticle;         // archetype of the explosion; 0: none
  be_f32 damagetime;          // seconds between hits on a person in contact
  be_f32 damage;              // one hit
  be_f32 lockangle;           // cosine of the half-angle of the heat cone
  be_f32 traceaccuracy;       // gain of the homing steering
};
static_assert(sizeof(SeekerFumeDesc) == 100 && offsetof(SeekerFumeDesc, trailballlength) == 56 &&
              offsetof(SeekerFumeDesc, damagetime) == 84);

// The most trail boxes a fume drops.
constexpr u32 kSeekerFumeMaxTrailBoxes = 10;

// Registers the type with the descriptor manager; false when refused.
bool SeekerFumeDesc_Register();
// Every field at the descriptor's default.
void SeekerFumeDesc_SetDefaults(SeekerFumeDesc* desc);
