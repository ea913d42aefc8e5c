// The descriptor types of the animation tables ("animtablemgr", "animtable",
// "characterblendmask", "charactercollision"): their records as the
// descriptor manager keeps them (big-endian images, the same bytes whether
// read from text rows or from a binary file), their row readers and the
// registration of the four types.
//
// Text forms, one record each:
//   <animtable name="hero">
//     <set move="walkfwd" mood="afraid" anim="hero_walk_scared" blendtime="6"
//          velocity="1.4" maskanim="hero_arms" mask="arms" randomrekick="true"/>
//   </animtable>
//   <characterblendmask name="arms">
//     <mask bone="l upperarm" value="1"/>
//   </characterblendmask>
//   <charactercollision name="hero">
//     <capsule bone="head" zone="head" length="0.2" radius="0.15" offset="0"/>
//   </charactercollision>
//   <animtablemgr name="hero"><referance skeleton="hero"/></animtablemgr>
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/xmlparse.h"
#include "host/bigendian.h"
#include "host/types.h"

constexpr u32 kAnimTableMgrDescTypeId = Halvoran::Crc32("animtablemgr").Value();
constexpr u32 kCharacterCollisionDescTypeId = Halvoran::Crc32("charactercollision").Value();
constexpr u32 kAnimTableDescTypeId = Halvoran::Crc32("animtable").Value();
constexpr u32 kCharacterBlendMaskDescTypeId = Halvoran::Crc32("characterblendmask").Value();

constexpr int ANIMTABLEDESC_MAX_ROWS = 70;
constexpr int BLENDMASK_MAX_ROWS = 64;
constexpr int CHARACTERCOLLISION_MAX_CAPSULES = 16;
constexpr int CHARACTER_NUM_COLLISION_ZONES = 5;

// Collision zones of a capsule: 0 "none", 1 "body", 2 "head", 3 "leg", 4 "arm".
extern const char* Character_mazCollisionZones[CHARACTER_NUM_COLLISION_ZONES];

// "animtablemgr": the skeleton a character's tables are made for.
struct AnimTableMgrDesc {
  be_u32 skeleton;  // name id
};
static_assert(sizeof(AnimTableMgrDesc) == 4);

// "charactercollision": capsules riding on bones.
struct CharacterCollisionCapsule {
  be_u32 boneType;  // -1 for a bone name that names no type
  be_u32 zone;      // Character_mazCollisionZones
  be_f32 length;
  be_f32 radius;
  be_f32 offset;
};
struct CharacterCollisionDesc {
  be_u32 count;
  CharacterCollisionCapsule capsules[CHARACTERCOLLISION_MAX_CAPSULES];
};
static_assert(sizeof(CharacterCollisionCapsule) == 20 && sizeof(CharacterCollisionDesc) == 324);

// One "set" row of an animation table.
struct AnimTableRow {
  u8 move;  // AnimTable::mazMoves index
  u8 mood;  // AnimTable::mazMoods index
  u8 unused2[2];
  be_u32 anim;      // name id of a skeletal animation
  be_u32 maskAnim;  // name id, 0 none
  be_u32 mask;      // name id of a "characterblendmask", 0 none
  be_f32 velocity;  // reference velocity of the animation
  be_f32 blendRate;  // per second: 30 / blendtime, 0 when blendtime is 0
  u8 randomRekick;
  u8 maskAiming;
  u8 unused26[2];
};
struct AnimTableDesc {
  be_u32 count;  // rows in use, at most ANIMTABLEDESC_MAX_ROWS
  AnimTableRow rows[ANIMTABLEDESC_MAX_ROWS];
};
static_assert(sizeof(AnimTableRow) == 28 && offsetof(AnimTableRow, anim) == 4 &&
              offsetof(AnimTableRow, velocity) == 16 && offsetof(AnimTableRow, randomRekick) == 24);
static_assert(sizeof(AnimTableDesc) == 1964);

// "characterblendmask": per-bone weights by bone type.
struct CharacterBlendMaskDesc {
  char name[64];  // lower case
  be_u32 count;   // rows in use, at most BLENDMASK_MAX_ROWS
  be_s16 boneType[BLENDMASK_MAX_ROWS];
  be_f32 weight[BLENDMASK_MAX_ROWS];
};
static_assert(sizeof(CharacterBlendMaskDesc) == 452 && offsetof(CharacterBlendMaskDesc, boneType) == 68 &&
              offsetof(CharacterBlendMaskDesc, weight) == 196);

// Registers the four types with the descriptor manager; false when one was
// refused.
bool AnimTableDesc_Register();

// The row readers of "animtable" and "characterblendmask": read the record's
// rows up to its closing row and return its name id.
int AnimTableDesc_ParseXML(XML* xml, void* record);
int CharacterBlendMaskDesc_XML(XML* xml, void* record);
// A record read from a binary file keeps its counts as stored: the fix-up
// cuts a row count past the rows there are room for (with a message), so the
// tables never read past the record. Running it again changes nothing.
void AnimTableDesc_Fixup(void* record);
