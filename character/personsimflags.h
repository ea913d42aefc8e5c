// The flag word of a person (PersonSim::mnFlags), bit by bit. Bits not named
// here are never set or read.
#pragma once

#include "host/types.h"

constexpr u64 PsfBit(int bit) { return u64{1} << bit; }

constexpr u64 kPsfCulled = PsfBit(1);               // not drawn at the last render
constexpr u64 kPsfRayCastEnable = PsfBit(2);        // with kPsfForceRayCast: ground ray every update
constexpr u64 kPsfRenderInDeathScene = PsfBit(3);
constexpr u64 kPsfGroundSurfaceFlag = PsfBit(4);
constexpr u64 kPsfNoDie = PsfBit(5);
constexpr u64 kPsfForceRayCast = PsfBit(6);
constexpr u64 kPsfAirSafety = PsfBit(7);
constexpr u64 kPsfInvulnerable = PsfBit(8);         // tested by the damage paths; nothing sets it
constexpr u64 kPsfSpawning = PsfBit(9);             // no damage
constexpr u64 kPsfKeyFrameBody = PsfBit(10);
constexpr u64 kPsfFollowGround = PsfBit(11);        // moves are projected onto the ground plane
constexpr u64 kPsfRunSpeed = PsfBit(12);
constexpr u64 kPsfInWorld = PsfBit(13);             // physics objects in the world; only locomotion changes it
constexpr u64 kPsfPhysical = PsfBit(14);            // the person wants to be physical
constexpr u64 kPsfPhysicalInternal = PsfBit(15);    // the locomotion's own physical request
constexpr u64 kPsfForcePhysical = PsfBit(16);       // physical regardless of the other two
constexpr u64 kPsfAngleLocked = PsfBit(17);         // SetAngle is ignored
constexpr u64 kPsfAttached = PsfBit(18);            // the body follows mpAttachMtx
constexpr u64 kPsfBodyRemoved = PsfBit(19);
constexpr u64 kPsfDontPlayVO = PsfBit(20);
constexpr u64 kPsfStrafe = PsfBit(22);
constexpr u64 kPsfAllowTurningAnims = PsfBit(23);
constexpr u64 kPsfExternalGround = PsfBit(24);      // ground from SetGroundNormal; no ground ray
constexpr u64 kPsfSmoothTurn = PsfBit(25);          // the facing turns at TurnSpeed instead of snapping
constexpr u64 kPsfFrozenRefresh = PsfBit(26);
constexpr u64 kPsfHitRequest = PsfBit(27);
constexpr u64 kPsfPlayerLayer = PsfBit(28);         // nothing sets it
constexpr u64 kPsfNoRenderQueue = PsfBit(29);       // nothing sets it
constexpr u64 kPsfKeepFrozen = PsfBit(30);
constexpr u64 kPsfFrozen = PsfBit(32);              // not simulated
constexpr u64 kPsfDontRender = PsfBit(33);
constexpr u64 kPsfRegenPending = PsfBit(34);
constexpr u64 kPsfStandingJump = PsfBit(35);
constexpr u64 kPsfDestroying = PsfBit(36);
constexpr u64 kPsfCutscene = PsfBit(37);
constexpr u64 kPsfHintPending = PsfBit(39);
constexpr u64 kPsfAttachVelocity = PsfBit(40);
constexpr u64 kPsfAttachYaw = PsfBit(41);
constexpr u64 kPsfExternalMtx = PsfBit(42);
constexpr u64 kPsfHairSwapShown = PsfBit(43);
constexpr u64 kPsfPlayerLocked = PsfBit(44);        // the player's controls are locked; the body does not read it
constexpr u64 kPsfUseAltFacing = PsfBit(45);        // the facing targets mfAltAngle
constexpr u64 kPsfHitFromBehind = PsfBit(46);
constexpr u64 kPsfCarryChange = PsfBit(49);
constexpr u64 kPsfCarryReset = PsfBit(50);
constexpr u64 kPsfWalkOnly = PsfBit(51);
constexpr u64 kPsfStunRequest = PsfBit(52);
constexpr u64 kPsfPushbackRequest = PsfBit(53);
constexpr u64 kPsfFlashlightOn = PsfBit(54);
constexpr u64 kPsfFlashlightUsed = PsfBit(55);
constexpr u64 kPsfStickInput = PsfBit(56);
constexpr u64 kPsfBoneManipInstalled = PsfBit(57);
constexpr u64 kPsfHeadTurning = PsfBit(58);
constexpr u64 kPsfTurnToAngle = PsfBit(59);
constexpr u64 kPsfBalanceStruggle = PsfBit(60);

// The flag word of a person being created, before the creation arguments
// change it.
constexpr u64 kPsfCreationFlags =
    kPsfRayCastEnable | kPsfForceRayCast | kPsfFollowGround | kPsfStrafe | kPsfSmoothTurn | kPsfHeadTurning;
static_assert(kPsfCreationFlags == 0x0400000002400844ull);
