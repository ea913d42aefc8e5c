/*
 * Describes the text form of a person's two configuration records as tables that tie a group and
 * keyword to a byte offset, a value kind and, where given, a default. The registration function
 * hands both tables to the descriptor manager, which needs them before it can read such records.
 * The two default functions walk the same tables, so parsing and defaults cannot drift apart.
 * Because the offsets come from the structs in the header, and those structs are also the binary
 * file layout, a change to a field, its row and existing binary data belong together.
 */
#include "character/personsimdesc.h"

#include <iterator>

#include "core/descmgr.h"
#include "core/descschema.h"
#include "physics/triggermgr.h"

// The order is part of the stored format, since a record keeps bit positions and not names.
// Swapping two names would make existing binary records accept different attacks. Text that lists
// the first and the last name gives 1 | 8 = 9. A new name belongs at the end, with
// kPersonNumAttackTypes raised to match, because that constant is also the count given to the
// "attackableflags" row.
const char* PersonSimDesc_mazAttackTypes[kPersonNumAttackTypes] = {"attack_melee", "attack_range", "attack_magic",
                                                                     "attack_aoe"};

namespace {

using D = PersonSimDesc;
using Crc = Halvoran::Crc32;

// Collision group bits by the trigger manager's names ("group_a|group_b").
int CollisionGroupsOfText(const char* text) {
  // The cast only fits the mask to the int this table callback returns. A mask with bit 31 set
  // becomes negative here, but its 32 bits are the same again once held in the unsigned fields
  // triggerGroup and meleeAffectedGroup.
  return static_cast<int>(TriggerMgr::ParseCollisionFilterStr(text));
}

// An already hashed name id, the form shadowTexture holds, so it can go into the table without any
// text.
constexpr u32 kDefaultShadowTexture = 0x0B282F9Fu;
// Also a ready name id; it is the default of the "archetype" keyword in the "Properties" group.
constexpr u32 kDefaultArchetype = 0x935FADFCu;
// A single bit, number 28, used as the default of both "group" under "triggers" and
// "affectedgroup" under "melee", so a change here moves both. It is below 0x80000000, so the cast
// to s32 in those rows keeps it positive (268435456).
constexpr u32 kDefaultCollisionGroup = 0x10000000u;
// A quarter turn in radians, the default for both bone manipulator angles. Those two fields stay
// in radians, unlike the DESC_COS rows, whose defaults are written in degrees while the record
// holds a cosine: 45 degrees is about 0.7071. With a cosine, a wider angle is a smaller number, so
// code that compares against such a field has to turn the comparison round.
constexpr float kHalfPi = 1.5708f;

// The rows in the order of the text's groups; a keyword belongs to the group
// row above it, which is how the two "extragravity" and the two
// "ishitsubstate" rows fill different fields.
const DescriptorEntry aPersonSimDescriptor[] = {
    DescGroup("object"),
    DescBool("rigidbody", offsetof(D, rigidbody), false),
    DescBool("HorizontalProxy", offsetof(D, HorizontalProxy), false),
    DescBool("raytestbigcapsule", offsetof(D, raytestbigcapsule), true),
    DescFloat("proxylength", offsetof(D, proxylength), 0.0f, 0.0f, 2.0f, 0.004f),
    DescFloat("proxyradius", offsetof(D, proxyradius), 0.4f, 0.0f, 1.0f, 0.002f),
    DescGroup("spawn"),
    DescBool("isspawnwithalpha", offsetof(D, isspawnwithalpha), false),
    DescGroup("bulletphantom"),
    DescCrc32("shape", offsetof(D, bulletphantomShape)),
    DescGroup("shadow"),
    DescCrc32("texture", offsetof(D, shadowTexture), kDefaultShadowTexture),
    DescFloat("scale_x", offsetof(D, shadowScaleX), 1.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("scale_z", offsetof(D, shadowScaleZ), 1.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("offset_y", offsetof(D, shadowOffsetY), 0.05f, 0.0f, 10.0f, 0.02f),
    DescGroup("speed"),
    DescFloat("max", offsetof(D, speedMax), 4.0f, 0.0f, 60.0f, 0.12f),
    DescFloat("walk", offsetof(D, speedWalk), 1.5f, 0.0f, 60.0f, 0.12f),
    DescFloat("bwdfactor", offsetof(D, bwdfactor), 0.5f, 0.0f, 1.0f, 0.002f),
    DescFloat("strafefactor", offsetof(D, strafefactor), 0.8f, 0.0f, 1.0f, 0.002f),
    DescFloat("runfwdthreshold", offsetof(D, runfwdthreshold), 0.5f, 0.0f, 1.0f, 0.002f),
    DescFloat("runbwdthreshold", offsetof(D, runbwdthreshold), 0.5f, 0.0f, 1.0f, 0.002f),
    DescFloat("runstrafethreshold", offsetof(D, runstrafethreshold), 0.5f, 0.0f, 1.0f, 0.002f),
    DescFloat("TurnSpeed", offsetof(D, TurnSpeed), 9.43f, 0.0f, 12.57f, 0.02514f),
    DescField(DESC_COS, "strafeangle", offsetof(D, strafeangle), 45.0f, 0, 0.0f, 1.0f, 0.002f),
    DescBool("analogmovespd", offsetof(D, analogmovespd), true),
    DescGroup("air"),
    DescFloat("jumpspeed", offsetof(D, jumpspeed), 5.0f, 0.0f, 30.0f, 0.06f),
    DescFloat("doublejumpspeed", offsetof(D, doublejumpspeed), 5.0f, 0.0f, 30.0f, 0.06f),
    DescFloat("extragravity", offsetof(D, airExtraGravity), 1.0f, -30.0f, 30.0f, 0.12f),
    DescFloat("standsideaccel", offsetof(D, standsideaccel), 2.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("standfwdaccel", offsetof(D, standfwdaccel), 2.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("movesideaccel", offsetof(D, movesideaccel), 2.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("movefwdaccel", offsetof(D, movefwdaccel), 2.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("hitdifficulty", offsetof(D, hitdifficulty), 0.0f, 0.0f, 1.0f, 0.002f),
    DescFloat("fallfarspeed", offsetof(D, fallfarspeed), 6.0f, 0.0f, 100.0f, 0.2f),
    DescFloat("fallveryfarspeed", offsetof(D, fallveryfarspeed), 12.0f, 0.0f, 100.0f, 0.2f),
    DescCrc32("votagfall", offsetof(D, votagfall)),
    DescCrc32("votagjump", offsetof(D, votagjump)),
    DescCrc32("votagdoublejump", offsetof(D, votagdoublejump)),
    DescGroup("ground"),
    DescFloat("maxgrounddist", offsetof(D, maxgrounddist), 1.5f, 0.0f, 2.0f, 0.004f),
    DescFloat("extragravity", offsetof(D, groundExtraGravity), -5.0f, -30.0f, 30.0f, 0.12f),
    DescField(DESC_COS, "groundthreshold", offsetof(D, groundthreshold), 45.0f, 0, 0.0f, 1.0f, 0.002f),
    DescBool("footstepsounds", offsetof(D, footstepsounds), false),
    DescGroup("land"),
    DescFloat("hardspeed", offsetof(D, hardspeed), 10.0f, 0.0f, 30.0f, 0.06f),
    DescFloat("veryhardspeed", offsetof(D, veryhardspeed), 15.0f, 0.0f, 30.0f, 0.06f),
    DescFloat("veryhardtime", offsetof(D, veryhardtime), 1.0f, 0.01f, 5.0f, 0.00998f),
    DescFloat("veryharddamage", offsetof(D, veryharddamage), 0.1f, 0.01f, 5.0f, 0.00998f),
    DescCrc32("votagveryhard", offsetof(D, votagveryhard)),
    DescGroup("health"),
    DescBool("slingshotattackable", offsetof(D, slingshotattackable), false),
    DescBitField("attackableflags", offsetof(D, attackableflags), PersonSimDesc_mazAttackTypes,
                 kPersonNumAttackTypes, 0),
    DescBool("ismeleereflectdamage", offsetof(D, ismeleereflectdamage), false),
    DescBool("hurtbyfumes", offsetof(D, hurtbyfumes), false),
    DescBool("hurtbyexplosions", offsetof(D, hurtbyexplosions), false),
    DescBool("hurtbyzones", offsetof(D, hurtbyzones), false),
    DescFloat("damagefactor", offsetof(D, damagefactor), 1.0f, 0.0f, 10.0f, 0.02f),
    DescCrc32("votaghit", offsetof(D, votaghit)),
    DescBool("ishitsubstate", offsetof(D, healthIsHitSubState), false),
    DescFloat("adjustment", offsetof(D, healthAdjustment), 0.0f, 0.0f, 0.01f, 2e-05f),
    DescBool("enableregenerate", offsetof(D, enableregenerate), false),
    DescFloat("healthregenrate", offsetof(D, healthregenrate), 0.05f, 0.0f, 1.0f, 0.002f),
    DescFloat("timetoregen", offsetof(D, timetoregen), 5.0f, 0.0f, 10000.0f, 20.0f),
    DescFloat("minregentime", offsetof(D, minregentime), 5.0f, 0.0f, 10000.0f, 20.0f),
    DescFloat("addmaxhealth", offsetof(D, addmaxhealth), 0.2f, 0.0f, 1.0f, 0.002f),
    DescCrc32("regensfx", offsetof(D, regensfx)),
    DescGroup("triggers"),
    DescCustom("group", offsetof(D, triggerGroup), CollisionGroupsOfText, static_cast<s32>(kDefaultCollisionGroup)),
    DescBool("attract", offsetof(D, attract), false),
    DescFloat("heatfactor", offsetof(D, heatfactor), 1.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("poi_listener_radius", offsetof(D, poi_listener_radius), 10.0f, 0.0f, 50.0f, 0.1f),
    DescGroup("specialeffects"),
    DescCrc32("body", offsetof(D, fxBody)),
    DescCrc32("eyecenter", offsetof(D, fxEyeCenter)),
    DescCrc32("eyeleft", offsetof(D, fxEyeLeft)),
    DescCrc32("eyeright", offsetof(D, fxEyeRight)),
    DescCrc32("handleft", offsetof(D, weaponHandLeft)),
    DescCrc32("handright", offsetof(D, weaponHandRight)),
    DescCrc32("footleft", offsetof(D, weaponFootLeft)),
    DescCrc32("footright", offsetof(D, weaponFootRight)),
    DescCrc32("head", offsetof(D, weaponHead)),
    DescCrc32("dizzyeffect", offsetof(D, dizzyeffect)),
    DescCrc32("spawneffect", offsetof(D, spawneffect)),
    DescCrc32("deatheffect", offsetof(D, deatheffect)),
    DescBool("mirrorcharacter", offsetof(D, mirrorcharacter), false),
    DescCrc32("hiteffect", offsetof(D, hiteffect)),
    DescCrc32("stunned", offsetof(D, stunned)),
    DescFloat("stunoffsety", offsetof(D, stunoffsety), 0.0f, 0.0f, 5.0f, 0.01f),
    DescFloat("hitoffsety", offsetof(D, hitoffsety), 0.6f, 0.0f, 5.0f, 0.01f),
    DescGroup("melee"),
    DescBool("ishitsubstate", offsetof(D, meleeIsHitSubState), false),
    DescFloat("damage", offsetof(D, meleeDamage), 1.0f, 0.0f, 5.0f, 0.01f),
    DescCrc32("votag", offsetof(D, meleeVoTag)),
    DescCustom("affectedgroup", offsetof(D, meleeAffectedGroup), CollisionGroupsOfText,
               static_cast<s32>(kDefaultCollisionGroup)),
    DescCrc32("headattack", offsetof(D, headattack)),
    DescCrc32("lefthandattack", offsetof(D, lefthandattack)),
    DescCrc32("righthandattack", offsetof(D, righthandattack)),
    DescCrc32("meleehitsound", offsetof(D, meleehitsound)),
    DescCrc32("meleeattacksound", offsetof(D, meleeattacksound)),
    DescGroup("stun"),
    DescBool("ismeleehitstun", offsetof(D, ismeleehitstun), false),
    DescBool("pushbackstun", offsetof(D, pushbackstun), false),
    DescBool("slingshotstun", offsetof(D, slingshotstun), false),
    DescFloat("stuntime", offsetof(D, stuntime), 6.5f, 0.0f, 10.0f, 0.02f),
    DescCrc32("stunanim", offsetof(D, stunanim)),
    DescGroup("sound"),
    DescCrc32("deathbottomlesspit", offsetof(D, deathbottomlesspit)),
    DescCrc32("deathtemptation", offsetof(D, deathtemptation)),
    DescCrc32("2ddeathbottomlesspit", offsetof(D, death2dBottomlessPit)),
    DescCrc32("2ddeathtemptation", offsetof(D, death2dTemptation)),
    DescCrc32("deathspinattack", offsetof(D, deathspinattack)),
    DescCrc32("jumpingsound", offsetof(D, jumpingsound)),
    DescGroup("rumble"),
    DescFloat("length", offsetof(D, rumbleLength), 0.5f, 0.0f, 1.0f, 0.002f),
    DescFloat("force", offsetof(D, rumbleForce), 50.0f, 0.0f, 100.0f, 0.2f),
    DescGroup("movementmode"),
    DescCrc32("mode", offsetof(D, mode), kPersonMoveModeNormal),
    DescCrc32("spline", offsetof(D, spline)),
    DescFloat("SplineWidth", offsetof(D, SplineWidth), 0.0f, 0.0f, 15.0f, 0.03f),
    DescFloat("CorrectionSpeed", offsetof(D, CorrectionSpeed), 0.5f, 0.0f, 5.0f, 0.01f),
    DescGroup("ledge"),
    DescFloat("hangtime", offsetof(D, hangtime), 0.2f, 0.0f, 5.0f, 0.01f),
    DescFloat("animupoffset", offsetof(D, animupoffset), 1.7f, 0.0f, 5.0f, 0.01f),
    DescFloat("animinfwdoffset", offsetof(D, animinfwdoffset), 0.4f, 0.0f, 2.0f, 0.004f),
    DescFloat("animoutfwdoffset", offsetof(D, animoutfwdoffset), 0.8f, 0.0f, 2.0f, 0.004f),
    DescField(DESC_COS, "grabangle", offsetof(D, grabangle), 30.0f, 0, 0.0f, 1.0f, 0.002f),
    DescFloat("grabspeedlimit", offsetof(D, grabspeedlimit), 2.0f, 0.0f, 10.0f, 0.02f),
    DescGroup("hair"),
    DescCrc32("hairdesc", offsetof(D, hairdesc)),
    DescCrc32("hairmarker", offsetof(D, hairmarker)),
    DescCrc32("haircomponent", offsetof(D, haircomponent)),
    DescGroup("Throw"),
    DescFloat("throwanglelimit", offsetof(D, throwanglelimit), 60.0f, 0.0f, 180.0f, 0.36f),
    DescCrc32("marker", offsetof(D, throwMarker)),
    DescCrc32("note", offsetof(D, throwNote)),
    DescGroup("Properties"),
    DescCrc32("archetype", offsetof(D, archetype), kDefaultArchetype),
    DescGroup("flashlight"),
    DescFloat("equipradius", offsetof(D, equipradius), 3.0f, 0.0f, 100.0f, 0.2f),
    DescFloat("useradius", offsetof(D, useradius), 5.0f, 0.0f, 100.0f, 0.2f),
    DescGroup("pushback"),
    DescBool("pushbackable", offsetof(D, pushbackable), false),
    DescBool("faceplayer", offsetof(D, faceplayer), true),
    DescFloat("distance", offsetof(D, pushbackDistance), 1.0f, 0.0f, 10.0f, 0.02f),
    DescGroup("bone_manipulation"),
    DescAppendedGroup("bone_manipulator", offsetof(D, boneManipulators), kPersonMaxBoneManipulators,
                      offsetof(D, numBoneManipulators), sizeof(PersonBoneManipulatorDesc)),
    DescString("bonename", offsetof(PersonBoneManipulatorDesc, bonename), 32),
    DescCrc32("forward_axis", offsetof(PersonBoneManipulatorDesc, forward_axis), Crc("z").Value()),
    DescFloat("max_horiz_angle", offsetof(PersonBoneManipulatorDesc, max_horiz_angle), kHalfPi, 0.0f, 3.14159f,
              0.00628319f),
    DescFloat("max_vert_angle", offsetof(PersonBoneManipulatorDesc, max_vert_angle), kHalfPi, 0.0f, 3.14159f,
              0.00628319f),
    DescFloat("turnspeed", offsetof(PersonBoneManipulatorDesc, turnspeed), 1.0f, 0.0f, 60.0f, 0.12f),
    DescCrc32("interest_list_name", offsetof(PersonBoneManipulatorDesc, interest_list_name)),
    DescAppendedGroup("interest_list", offsetof(D, interestLists), kPersonMaxInterestLists,
                      offsetof(D, numInterestLists), sizeof(PersonInterestListDesc)),
    DescCrc32("name", offsetof(PersonInterestListDesc, name)),
    DescCrc32("interest_type", offsetof(PersonInterestListDesc, interest_type)),
};
// Counts 132 keyword rows, 23 plain groups and 2 appended groups, so a row added or lost by
// accident stops the build. It does not notice swapped rows or a wrong offset. Rows below an
// appended group use offsets inside one array element, not inside PersonSimDesc: "turnspeed" of
// the manipulator is 44 in its element, which is byte 572 + 44 = 616 of the record. A keyword for
// the person itself therefore has to stand above "bone_manipulator".
static_assert(std::size(aPersonSimDescriptor) == 157);

using H = PersonSimHairDesc;

// The first two keywords fill the record itself; the last two fill one element of animationxref,
// with numAnimXRefs as the element count. Elements are 12 bytes apart and start at byte 12, so the
// second pair has its body animation at 24 and its hair animation at 32. Bytes 4 to 7 of an
// element have no row.
const DescriptorEntry aPersonSimHairDescriptor[] = {
    DescGroup("hair"),
    DescCrc32("hairchardesc", offsetof(H, hairchardesc)),
    DescCrc32("hairanimdesc", offsetof(H, hairanimdesc)),
    DescAppendedGroup("animationxref", offsetof(H, animationxref), kPersonMaxHairAnimXRefs,
                      offsetof(H, numAnimXRefs), sizeof(PersonHairAnimXRef)),
    DescCrc32("characteranim", offsetof(PersonHairAnimXRef, characteranim)),
    DescCrc32("hairanim", offsetof(PersonHairAnimXRef, hairanim)),
};
// Two group rows and four keywords; update the number together with the table.
static_assert(std::size(aPersonSimHairDescriptor) == 6);

}  // namespace

// Tries both types whatever happens to the first, and joins the two results into one answer.
bool PersonSimDesc_Register() {
  // The size and the table must describe the same struct, because the manager knows the layout
  // only through them. With no byte-order function the fields stay big-endian in memory, which is
  // why they are declared as be_ types. Both type ids are below 0x80000000, so the casts to int
  // keep them positive.
  bool ok = DescMgr::RegisterType(static_cast<int>(kPersonSimDescTypeId), "person", nullptr, nullptr,
                                  sizeof(PersonSimDesc), aPersonSimDescriptor,
                                  static_cast<int>(std::size(aPersonSimDescriptor)), nullptr) != 0;
  // Uses &= and not &&, so "personhair" is still registered when "person" was refused.
  ok &= DescMgr::RegisterType(static_cast<int>(kPersonSimHairDescTypeId), "personhair", nullptr, nullptr,
                              sizeof(PersonSimHairDesc), aPersonSimHairDescriptor,
                              static_cast<int>(std::size(aPersonSimHairDescriptor)), nullptr) != 0;
  // False does not tell which type was refused, and a type that was accepted is not withdrawn
  // here.
  return ok;
}

// Writes straight into the caller's record, so desc must point to a whole writable PersonSimDesc.
// Fields without a row, such as dizzyVoTag, keep their old contents; clear a fresh record first if
// it will be written to a file.
void PersonSimDesc_SetDefaults(PersonSimDesc* desc) {
  // The row count comes from the table itself, so new rows are covered without a change here.
  DescMgr::SetDefaults(desc, aPersonSimDescriptor, static_cast<int>(std::size(aPersonSimDescriptor)), 0);
}

// The hair counterpart, under the same conditions; unused4 of each animation pair is among the
// bytes it leaves alone.
void PersonSimHairDesc_SetDefaults(PersonSimHairDesc* desc) {
  // The table has to match the record type, since the offsets alone decide where values land.
  // Offset 4 is hairanimdesc here but HorizontalProxy in a person record.
  DescMgr::SetDefaults(desc, aPersonSimHairDescriptor, static_cast<int>(std::size(aPersonSimHairDescriptor)), 0);
}
