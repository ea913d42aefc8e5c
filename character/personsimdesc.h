// The two descriptor types that configure a person: "person" (PersonSimDesc),
// the body's speeds, physics proxy, health, effects, sounds, ledge, throw,
// pushback and bone-manipulation settings, and "personhair"
// (PersonSimHairDesc), the hair model and its animation pairing.
//
// Both records are also the data of binary `.ddf` records, so their layouts
// are file formats: every offset below is fixed and checked. Records are
// big-endian images owned by the descriptor manager; a person keeps a pointer
// to its records for its whole life and never writes them.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "host/bigendian.h"
#include "host/types.h"

constexpr u32 kPersonSimDescTypeId = 0x34DCD176u;      // name id of "person"
constexpr u32 kPersonSimHairDescTypeId = 0x52D1BFF8u;  // name id of "personhair"

// Values of the "mode" keyword (the movement mode, which picks the locomotion).
constexpr u32 kPersonMoveModeNormal = Halvoran::Crc32("normal").Value();
constexpr u32 kPersonMoveModeSpline = Halvoran::Crc32("spline").Value();
constexpr u32 kPersonMoveModeSplineProxy = 0x45A78000u;  // the spline-constrained character proxy

// Attack types that "attackableflags" lists, one bit each by position:
// "attack_melee" 1, "attack_range" 2, "attack_magic" 4, "attack_aoe" 8.
constexpr int kPersonNumAttackTypes = 4;
extern const char* PersonSimDesc_mazAttackTypes[kPersonNumAttackTypes];

struct PersonBoneManipulatorDesc {
  char bonename[32];      // skeleton bone type name of the manipulated bone
  be_u32 forward_axis;    // name id of "x", "y" or "z"
  be_f32 max_horiz_angle; // radians
  be_f32 max_vert_angle;  // radians
  be_f32 turnspeed;       // fraction per second
  be_u32 unused48;        // no keyword fills it
  be_u32 interest_list_name;
};
static_assert(sizeof(PersonBoneManipulatorDesc) == 56 && offsetof(PersonBoneManipulatorDesc, interest_list_name) == 52);

struct PersonInterestListDesc {
  be_u32 name;
  be_u32 interest_type;
};
static_assert(sizeof(PersonInterestListDesc) == 8);

constexpr int kPersonMaxBoneManipulators = 1;
constexpr int kPersonMaxInterestLists = 2;

// "person": 648 bytes. Booleans are s32 0 or 1; name ids are CRC-32s of the
// text; the three angles hold the cosine of the degrees the text gives.
struct PersonSimDesc {
  // object
  be_s32 rigidbody;
  be_s32 HorizontalProxy;
  be_s32 raytestbigcapsule;
  be_f32 proxylength;
  be_f32 proxyradius;
  // bulletphantom
  be_u32 bulletphantomShape;
  // speed
  be_f32 speedMax;
  be_f32 speedWalk;
  be_f32 bwdfactor;
  be_f32 strafefactor;
  be_f32 strafeangle;  // cosine
  be_f32 runfwdthreshold;
  be_f32 runbwdthreshold;
  be_f32 runstrafethreshold;
  be_f32 TurnSpeed;  // radians per second
  // air
  be_f32 jumpspeed;
  be_f32 doublejumpspeed;
  be_f32 airExtraGravity;
  be_f32 standsideaccel;
  be_f32 standfwdaccel;
  be_f32 movesideaccel;
  be_f32 movefwdaccel;
  be_f32 hitdifficulty;
  be_f32 fallfarspeed;
  be_f32 fallveryfarspeed;
  be_u32 votagfall;
  be_u32 votagjump;
  be_u32 votagdoublejump;
  // ground
  be_f32 maxgrounddist;
  be_f32 groundExtraGravity;
  be_f32 groundthreshold;  // cosine
  be_s32 footstepsounds;
  // land
  be_f32 hardspeed;
  be_f32 veryhardspeed;
  be_f32 veryhardtime;
  be_f32 veryharddamage;
  be_u32 votagveryhard;
  // triggers, health
  be_u32 triggerGroup;  // collision group bits
  be_s32 attract;
  be_s32 slingshotattackable;
  be_s32 ismeleereflectdamage;
  be_u32 attackableflags;  // attack-type bits
  // specialeffects
  be_u32 fxBody;
  be_u32 fxEyeCenter;
  be_u32 fxEyeLeft;
  be_u32 fxEyeRight;
  be_u32 weaponHandLeft;
  be_u32 weaponHandRight;
  be_u32 weaponFootLeft;
  be_u32 weaponFootRight;
  be_u32 weaponHead;
  be_u32 dizzyeffect;
  be_u32 hiteffect;
  be_u32 stunned;
  be_f32 stunoffsety;
  // stun
  be_s32 ismeleehitstun;
  be_s32 pushbackstun;
  be_s32 slingshotstun;
  be_f32 stuntime;
  be_u32 stunanim;
  be_f32 hitoffsety;
  be_f32 heatfactor;
  be_u32 unused248[2];  // no keyword fills 248 to 259
  be_u32 dizzyVoTag;    // 256: read by the dizzy state, filled only by binary files
  // melee
  be_s32 meleeIsHitSubState;
  be_f32 meleeDamage;
  be_u32 meleeVoTag;
  be_u32 meleeAffectedGroup;  // collision group bits
  be_u32 headattack;
  be_u32 lefthandattack;
  be_u32 righthandattack;
  be_u32 meleehitsound;
  be_u32 meleeattacksound;
  // health
  be_f32 damagefactor;
  be_s32 hurtbyfumes;
  be_s32 hurtbyexplosions;
  be_s32 hurtbyzones;
  be_u32 votaghit;
  be_s32 healthIsHitSubState;
  be_s32 enableregenerate;
  be_f32 healthregenrate;
  be_f32 minregentime;
  be_f32 timetoregen;
  be_f32 addmaxhealth;
  be_u32 regensfx;
  // sound
  be_u32 deathtemptation;
  be_u32 deathbottomlesspit;
  be_u32 deathspinattack;
  be_u32 death2dTemptation;
  be_u32 death2dBottomlessPit;
  be_u32 jumpingsound;
  // rumble
  be_f32 rumbleLength;
  be_f32 rumbleForce;
  be_s32 analogmovespd;
  // movementmode
  be_u32 mode;
  be_u32 spline;
  be_f32 SplineWidth;
  be_f32 CorrectionSpeed;
  // shadow
  be_u32 shadowTexture;
  be_f32 shadowScaleX;
  be_f32 shadowScaleZ;
  be_f32 shadowOffsetY;
  be_s32 mirrorcharacter;
  be_u32 unused416[12];  // no keyword fills 416 to 463
  // ledge
  be_f32 hangtime;
  be_u32 unused468[2];  // no keyword fills 468 to 475
  be_f32 animupoffset;
  be_f32 animinfwdoffset;
  be_f32 animoutfwdoffset;
  be_f32 grabangle;  // cosine
  be_f32 grabspeedlimit;
  be_u32 unused496;  // no keyword fills 496 to 499
  be_u32 spawneffect;
  be_u32 deatheffect;
  // hair
  be_u32 hairdesc;  // "personhair" record; 0 = no hair model
  be_u32 hairmarker;
  be_u32 haircomponent;
  be_f32 healthAdjustment;
  be_s32 isspawnwithalpha;
  // Throw
  be_f32 throwanglelimit;  // degrees
  be_u32 throwMarker;
  be_u32 throwNote;
  // Properties
  be_u32 archetype;
  // flashlight
  be_f32 useradius;
  be_f32 equipradius;
  // pushback
  be_s32 pushbackable;
  be_s32 faceplayer;
  be_f32 pushbackDistance;
  be_f32 poi_listener_radius;
  // bone_manipulation
  be_u32 numBoneManipulators;
  PersonBoneManipulatorDesc boneManipulators[kPersonMaxBoneManipulators];
  be_u32 numInterestLists;
  PersonInterestListDesc interestLists[kPersonMaxInterestLists];
};
static_assert(sizeof(PersonSimDesc) == 648);
static_assert(offsetof(PersonSimDesc, bulletphantomShape) == 20 && offsetof(PersonSimDesc, strafeangle) == 40 &&
              offsetof(PersonSimDesc, TurnSpeed) == 56 && offsetof(PersonSimDesc, maxgrounddist) == 112 &&
              offsetof(PersonSimDesc, triggerGroup) == 148 && offsetof(PersonSimDesc, attackableflags) == 164 &&
              offsetof(PersonSimDesc, hitoffsety) == 240 && offsetof(PersonSimDesc, dizzyVoTag) == 256 &&
              offsetof(PersonSimDesc, meleeIsHitSubState) == 260 && offsetof(PersonSimDesc, damagefactor) == 296 &&
              offsetof(PersonSimDesc, minregentime) == 328 && offsetof(PersonSimDesc, deathtemptation) == 344 &&
              offsetof(PersonSimDesc, mode) == 380 && offsetof(PersonSimDesc, shadowTexture) == 396 &&
              offsetof(PersonSimDesc, mirrorcharacter) == 412 && offsetof(PersonSimDesc, hangtime) == 464 &&
              offsetof(PersonSimDesc, animupoffset) == 476 && offsetof(PersonSimDesc, grabangle) == 488 &&
              offsetof(PersonSimDesc, spawneffect) == 500 && offsetof(PersonSimDesc, healthAdjustment) == 520 &&
              offsetof(PersonSimDesc, throwanglelimit) == 528 && offsetof(PersonSimDesc, archetype) == 540 &&
              offsetof(PersonSimDesc, useradius) == 544 && offsetof(PersonSimDesc, poi_listener_radius) == 564 &&
              offsetof(PersonSimDesc, numBoneManipulators) == 568 &&
              offsetof(PersonSimDesc, boneManipulators) == 572 && offsetof(PersonSimDesc, numInterestLists) == 628 &&
              offsetof(PersonSimDesc, interestLists) == 632);

struct PersonHairAnimXRef {
  be_u32 characteranim;  // animation id of the body
  be_u32 unused4;        // no keyword fills it
  be_u32 hairanim;       // animation id the hair plays with it
};
static_assert(sizeof(PersonHairAnimXRef) == 12);

constexpr int kPersonMaxHairAnimXRefs = 48;

// "personhair": 588 bytes.
struct PersonSimHairDesc {
  be_u32 hairchardesc;  // "character" descriptor of the hair model
  be_u32 hairanimdesc;  // anim table id given to the hair model
  be_u32 numAnimXRefs;
  PersonHairAnimXRef animationxref[kPersonMaxHairAnimXRefs];
};
static_assert(sizeof(PersonSimHairDesc) == 588 && offsetof(PersonSimHairDesc, animationxref) == 12);

// Registers both types with the descriptor manager (no parser, fix-up or
// byte-order function). Once, before any descriptor file is read; false when
// the manager refused a type.
bool PersonSimDesc_Register();

// Stores the defaults of every keyword of the type into a record (the bytes no
// keyword fills are left as they are). For writers and tests.
void PersonSimDesc_SetDefaults(PersonSimDesc* desc);
void PersonSimHairDesc_SetDefaults(PersonSimHairDesc* desc);
