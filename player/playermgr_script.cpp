// The script table "playermgr": the players, their cameras, lives and
// health. Player numbers are 0 and 1; name ids are Userdata values.
#include <cmath>

#include "character/character.h"
#include "character/personsim.h"
#include "core/crc32.h"
#include "player/cameraaim.h"
#include "player/camerafixed.h"
#include "player/camerarail.h"
#include "player/player.h"
#include "player/playermath.h"
#include "player/playermgr.h"
#include "player/scriptargs.h"
#include "script/dscriptmgr.h"
#include "script/nativeclass.h"
#include "script/talmyrobject.h"

// Gives scripts a global object through which they reach the players, their cameras, lives and
// health. A script calls it with a colon, so the object itself is argument 0, the first written
// argument has index 1, and nArgs is one more than the script wrote. Each D function checks its
// arguments, acts through PlayerMgr's static methods or the one manager, and answers in retSlot.
// RegisterTalmyr builds the class table from the rows in AddPlayerMgrFunctions and publishes the
// object; ReleaseTalmyr gives the table back together with the two camera classes.
VM::VMObject* PlayerMgr_pClassTable = nullptr;

namespace {

using playermath::kPi;

using PlayerScript::ArgIs;
using PlayerScript::ReturnTable;

constexpr u32 kGlobal = Halvoran::Crc32("playermgr").Value();
constexpr u32 kPlayer2Global = Halvoran::Crc32("player2").Value();
constexpr u32 kFixedCam = Halvoran::Crc32("fixedcam").Value();
constexpr u32 kRailCam = Halvoran::Crc32("railcam").Value();

// Null while there is no manager, so callers test it before they read or write a member.
PlayerMgr* Mgr() { return PlayerMgr::mpPlayerMgr; }

// With no argument n stays 0, so playermgr:player() means the first player.
void DPlayer(int nArgs, int retSlot) {
  int n = 0;
  if (nArgs > 2) {
    VM::Error("*** PlayerMgr::DPlayer - Error, syntax is playermgr:player(number). number is optional.***\n");
  } else if (nArgs == 2) {
    if (ArgIs(nArgs, 1, VM::TYPE_NUMBER)) {
      n = VM::NumberToInt(VM::Number(nArgs, 1));
    } else {
      VM::Error("*** PlayerMgr::DPlayer - Error, syntax is playermgr:player(number). number is optional. ***\n");
    }
  }
  // Past this test n is 0 or 1, the two places in mapPlayers.
  if (n < 0 || n > 1) {
    VM::Error("*** PlayerMgr::DPlayer - Error, player number is not set to 0 or 1 ***\n");
    return;
  }
  Player* p = PlayerMgr::GetPlayer(n);
  // Number 1 is valid even before a second player has joined; ReturnTable then gets a null table.
  ReturnTable(retSlot, p != nullptr ? p->GetTalmyrTable() : nullptr);
}

void DSetStartingPlayerCount(int nArgs, int retSlot) {
  if (!ArgIs(nArgs, 1, VM::TYPE_NUMBER)) return;
  const int count = VM::NumberToInt(VM::Number(nArgs, 1));
  // The comparison has to come before the store below, or the two would always be equal. Setting 2
  // where it is already 2 raises no flag. The count is static, so it is kept even when there is no
  // manager to flag.
  if (count != PlayerMgr::mvStartingPlayerCount && Mgr() != nullptr) Mgr()->mbStartingCountChanged = 1;
  PlayerMgr::mvStartingPlayerCount = count;
  VM::ReturnNil(retSlot);
}

// Only asks for the removal: the flag is raised and player 2 stays in mapPlayers here. The flag
// also guards the block, so a second call before the removal changes nothing.
void DRemovePlayer2(int, int retSlot) {
  PlayerMgr* mgr = Mgr();
  if (mgr != nullptr && mgr->mapPlayers[1] != nullptr && mgr->mbRemovePlayer2 == 0) {
    mgr->mbRemovePlayer2 = 1;
    // The starting count outlives this world; left at 2 it would still ask for a second player in
    // the next one.
    PlayerMgr::mvStartingPlayerCount = 1;
    // The script global is cleared at once, so scripts stop reaching the player through it before
    // he is gone.
    VM::VarType nil;
    VM::SetVar(kPlayer2Global, &nil);
  }
  VM::ReturnNil(retSlot);
}

void DIsAbleToRemovePlayer2(int, int retSlot) {
  PlayerMgr* mgr = Mgr();
  // mbPlayer2 alone is not enough: in a new world it is still set while player 2 waits to join
  // again. StartExpectedJoin raises mbJoinAtStart for that time, and UpdateJoin clears it once the
  // join is complete.
  VM::ReturnBool(retSlot, mgr != nullptr && mgr->mbJoinAtStart == 0 && mgr->mbPlayer2 == 1 ? 1 : 0);
}

// Locks or unlocks player n, or both without an argument.
void LockMovement(int nArgs, int retSlot, bool lock, const char* rangeMessage) {
  // Skipping a null player lets the form for both work while only one exists.
  auto set = [lock](Player* p) {
    if (p == nullptr) return;
    p->mbMovementLocked = lock ? 1 : 0;
    // Unlocking also ends any hold on the camera basis; locking leaves that count as it is.
    if (!lock) p->mnCameraBasisHold = 0;
  };
  if (nArgs == 1) {
    set(PlayerMgr::GetPlayer(0));
    set(PlayerMgr::GetPlayer(1));
  } else if (nArgs == 2) {
    if (!ArgIs(nArgs, 1, VM::TYPE_NUMBER)) {
      VM::Error("%s", rangeMessage);
      return;
    }
    const int n = VM::NumberToInt(VM::Number(nArgs, 1));
    if (n < 0 || n > 1) {
      VM::Error("%s", rangeMessage);
      return;
    }
    set(PlayerMgr::GetPlayer(n));
  }
  VM::ReturnNil(retSlot);
}

void DMgrLockMovement(int nArgs, int retSlot) {
  LockMovement(nArgs, retSlot, true,
               "*** PlayerMgr::DLockMovement - Error, player number is not set to 0 or 1 ***\n");
}

void DMgrUnlockMovement(int nArgs, int retSlot) {
  LockMovement(nArgs, retSlot, false,
               "*** PlayerMgr::DUnlockMovement - Error, player number is not set to 0 or 1 ***\n");
}

void DRailCam(int, int retSlot) {
  CameraRail* c = PlayerMgr::GetRailCamera();
  ReturnTable(retSlot, c != nullptr ? c->GetTalmyrTable() : nullptr);
}

void DFixedCam(int, int retSlot) {
  CameraFixed* c = PlayerMgr::GetFixedCamera();
  ReturnTable(retSlot, c != nullptr ? c->GetTalmyrTable() : nullptr);
}

// Takes a name id, not a string. An id other than the two known ones leaves the active camera
// alone and still returns nil.
void DSetCameraMode(int nArgs, int retSlot) {
  if (ArgIs(nArgs, 1, VM::TYPE_USERDATA)) {
    const u32 id = VM::Word(nArgs, 1);
    if (id == kFixedCam) {
      CameraFixed* fixed = PlayerMgr::GetFixedCamera();
      if (fixed != nullptr) {
        // The fixed camera is handed the renderer's camera before it becomes active, so it has its
        // position and eye set by the time it is switched in.
        fixed->SetCameraPosAndEye(PlayerMgr::GetNimbraCamera());
        PlayerMgr::SetActiveCamera(fixed);
      }
    } else if (id == kRailCam) {
      PlayerMgr::SetActiveCamera(PlayerMgr::GetRailCamera());
    }
  }
  VM::ReturnNil(retSlot);
}

void SetCameraLock(int retSlot, int locked) {
  if (BaseCamera* c = PlayerMgr::GetBaseCamera()) c->mbLocked = locked;
  VM::ReturnNil(retSlot);
}
void DLockCamera(int, int retSlot) { SetCameraLock(retSlot, 1); }
void DUnlockCamera(int, int retSlot) { SetCameraLock(retSlot, 0); }

// The form is chosen by count and by the type of the second argument: a table and a number move
// one player, two tables move each player to his own place, and one table moves both together.
void DBeam(int nArgs, int retSlot) {
  if (nArgs == 3 && ArgIs(nArgs, 2, VM::TYPE_NUMBER)) {
    // A position and a player number: that player alone, the other and the
    // view they share left where they are.
    const f32 number = VM::Number(nArgs, 2);
    // The range is tested on the number before it becomes an int, so 1.2 is refused and not cut
    // down to 1. Written as a negated range, the test refuses NaN too, which fails both
    // comparisons.
    if (!ArgIs(nArgs, 1, VM::TYPE_TABLE) || !(number >= 0.0f && number <= 1.0f)) {
      VM::Error("Error: Syntax is playermgr:beam(position, player number 0 or 1) ***\n");
      return;
    }
    // n is 0 or 1 from here on, so 1 - n below is the other player.
    const int n = VM::NumberToInt(number);
    if (Player* p = PlayerMgr::GetPlayer(n); p != nullptr) {
      V_t pos{0, 0, 0};
      float angle = 0;
      DScriptMgr::Table2PosAngle(VM::Table(nArgs, 1), &pos, &angle);
      // Alone in the view only while there are two to share it.
      p->mbBeamAlone = PlayerMgr::GetPlayer(1 - n) != nullptr ? 1 : 0;
      p->Beam(pos, angle);
    }
  } else if (nArgs == 3) {
    if (!ArgIs(nArgs, 1, VM::TYPE_TABLE) || !ArgIs(nArgs, 2, VM::TYPE_TABLE)) {
      VM::Error("Error: Syntax is playermgr:beam(position1, position2) ***\n");
      return;
    }
    for (int i = 0; i < 2; ++i) {
      V_t pos{0, 0, 0};
      float angle = 0;
      // Player i's table is argument 1 + i, as argument 0 is the object.
      DScriptMgr::Table2PosAngle(VM::Table(nArgs, 1 + i), &pos, &angle);
      PlayerMgr::Beam(&pos, angle, i);
    }
  } else if (nArgs == 2) {
    if (!ArgIs(nArgs, 1, VM::TYPE_TABLE)) {
      VM::Error("Error: Syntax is playermgr:beam(position) ***\n");
      return;
    }
    V_t pos{0, 0, 0};
    float angle = 0;
    DScriptMgr::Table2PosAngle(VM::Table(nArgs, 1), &pos, &angle);
    // Player 2 beside player 1 by the facing he is given: player 1's beam
    // may wait for his body to go idle, his matrix still the old one.
    PlayerMgr::BeamPlayers(&pos, angle);
  } else {
    VM::Error("Error: Syntax is playermgr:beam(position) ***\n");
    return;
  }
  VM::ReturnNil(retSlot);
}

void DKillAll(int, int retSlot) {
  for (int i = 0; i < 2; ++i) {
    // A player without a body is passed over, so this works with one player or none.
    if (PersonSim* body = PlayerMgr::GetPersonSim(i)) body->Kill(0);
  }
  VM::ReturnNil(retSlot);
}

// Player 1 in the zone, and player 2 as well (all) or instead (one) when
// there is a second player; false while player 1 has no body.
void PlayerInZone(int nArgs, int retSlot, const char* message, bool all) {
  if (!ArgIs(nArgs, 1, VM::TYPE_USERDATA)) {
    VM::Error("%s", message);
    return;
  }
  const int zone = static_cast<int>(VM::Word(nArgs, 1));
  const PersonSim* first = PlayerMgr::GetPersonSim(0);
  const PersonSim* second = PlayerMgr::GetPersonSim(1);
  bool in = first != nullptr && first->IsInZone(zone) != 0;
  if (first != nullptr && second != nullptr) {
    // With player 1 inside and player 2 outside, "all" gives false and "one" gives true. Without a
    // second body both questions come down to player 1 alone.
    const bool secondIn = second->IsInZone(zone) != 0;
    in = all ? (in && secondIn) : (in || secondIn);
  }
  VM::ReturnBool(retSlot, in ? 1 : 0);
}
void DAllPlayerInZone(int nArgs, int retSlot) {
  PlayerInZone(nArgs, retSlot, "Error: Syntax is playermgr:allplayerinzone('zone_name') ***\n", true);
}
void DOnePlayerInZone(int nArgs, int retSlot) {
  PlayerInZone(nArgs, retSlot, "Error: Syntax is playermgr:oneplayerinzone('zone_name') ***\n", false);
}

void DAddHealth(int nArgs, int retSlot) {
  if (!ArgIs(nArgs, 1, VM::TYPE_NUMBER)) {
    VM::Error("*** DAddHealth - Error, syntax is playermgr:addhealth(amount) ***\n");
    return;
  }
  // Health goes to player 1's body only, and nothing happens while he has none.
  if (PersonSim* body = PlayerMgr::GetPersonSim(0)) body->AddHealth(VM::Number(nArgs, 1));
  VM::ReturnNil(retSlot);
}

// Reads the manager's recorded figure, not the body's, so it can answer while player 1 has no
// body.
void DMgrGetHealth(int, int retSlot) { VM::ReturnNumber(retSlot, Mgr() != nullptr ? Mgr()->mfRecordedHealth : 0.0f); }

void DAddLife(int nArgs, int retSlot) {
  if (!ArgIs(nArgs, 1, VM::TYPE_NUMBER)) {
    VM::Error("*** DAddLife - Error, syntax is playermgr:addlife(amount) ***\n");
    return;
  }
  // The sum is made in 64 bits, so a large amount added to the lives does not wrap round before
  // LivesOf turns it into the count to store.
  if (Mgr() != nullptr) Mgr()->mnLives = PlayerMgr::LivesOf(s64{Mgr()->mnLives} + VM::NumberToInt(VM::Number(nArgs, 1)));
  VM::ReturnNil(retSlot);
}

void DGetLife(int, int retSlot) { VM::ReturnNumber(retSlot, Mgr() != nullptr ? Mgr()->mnLives : 0); }

// Player n's body and hair, or false (also for a player that does not exist).
bool CharactersOf(int nArgs, const char* message, Character** body, Character** hair) {
  if (!ArgIs(nArgs, 1, VM::TYPE_NUMBER)) {
    VM::Error("%s", message);
    return false;
  }
  const PersonSim* sim = PlayerMgr::GetPersonSim(VM::NumberToInt(VM::Number(nArgs, 1)));
  // Both characters are required: a body without hair gives false here, whereas the join's
  // CharactersLoaded waits for such a body alone. The two outputs are written only on success.
  if (sim == nullptr || sim->mpCharacter == nullptr || sim->mpHairCharacter == nullptr) return false;
  *body = sim->mpCharacter;
  *hair = sim->mpHairCharacter;
  return true;
}

void DIsCharLoaded(int nArgs, int retSlot) {
  Character *body = nullptr, *hair = nullptr;
  if (!ArgIs(nArgs, 1, VM::TYPE_NUMBER)) {
    VM::Error("*** PlayerMgr::DIsCharLoaded - Error, player number is not set to 0 or 1 ***\n");
    return;
  }
  // The && keeps hair from being used when CharactersOf fails and has left it null.
  VM::ReturnBool(retSlot, CharactersOf(nArgs, "", &body, &hair) && hair->IsLoaded() != 0 ? 1 : 0);
}

void DIsTexResolved(int nArgs, int retSlot) {
  Character *body = nullptr, *hair = nullptr;
  if (!ArgIs(nArgs, 1, VM::TYPE_NUMBER)) {
    VM::Error("*** PlayerMgr::DIsTexResolved - Error, player number is not set to 0 or 1 ***\n");
    return;
  }
  const bool resolved = CharactersOf(nArgs, "", &body, &hair) && body->IsSavedTexResolved() != 0 &&
                        hair->IsSavedTexResolved() != 0;
  VM::ReturnBool(retSlot, resolved ? 1 : 0);
}

// Degrees to radians within [-pi, pi] (one turn off at most).
float LimitAngle(float degrees) {
  float r = degrees * (kPi / 180.0f);
  // 270 degrees is 4.712 radians, above pi, and becomes -1.571. Only one turn is taken off, so 720
  // degrees (12.566) comes out as 6.283, still outside the range.
  if (r > kPi) r -= 2.0f * kPi;
  if (r < -kPi) r += 2.0f * kPi;
  return r;
}

// Four numbers (degrees): pitch range and yaw range of the aim camera;
// anything else restores its defaults.
void DSetCameraAimLimits(int nArgs, int retSlot) {
  float limits[4] = {0, 0, 0, 0};
  // Five is the object plus the four angles.
  bool four = nArgs == 5;
  // The loop ends at the first argument that is not a number, and then no limit is filled in.
  for (int i = 1; four && i < 5; ++i) four = ArgIs(nArgs, i, VM::TYPE_NUMBER);
  if (four) {
    for (int i = 1; i < 5; ++i) limits[i - 1] = LimitAngle(VM::Number(nArgs, i));
  }
  // In any other case than four numbers the camera gets four zeros.
  if (CameraAim* aim = PlayerMgr::GetAimCamera()) aim->SetCameraAimLimits(limits[0], limits[1], limits[2], limits[3]);
  VM::ReturnNil(retSlot);
}

void AddPlayerMgrFunctions(VM::VMObject* t) {
  // The third column counts the object as well: removeplayer2, which takes nothing, has 1 and
  // addlife has 2. Functions that sort out the count themselves, such as player and beam, have -1.
  static const NativeClass::Function kRows[] = {
      {"player", "playermgr_player", -1, DPlayer},
      {"setstartingplayercount", "playermgr_setstartingplayercount", 2, DSetStartingPlayerCount},
      {"removeplayer2", "playermgr_removeplayer2", 1, DRemovePlayer2},
      {"isabletoremoveplayer2", "playermgr_isabletoremoveplayer2", 1, DIsAbleToRemovePlayer2},
      {"lockmovement", "playermgr_lockmovement", -1, DMgrLockMovement},
      {"unlockmovement", "playermgr_unlockmovement", -1, DMgrUnlockMovement},
      {"railcam", "playermgr_railcam", 1, DRailCam},
      {"fixedcam", "playermgr_fixedcam", 1, DFixedCam},
      {"setcameramode", "playermgr_setcameramode", 2, DSetCameraMode},
      {"lockcamera", "playermgr_lockcamera", 1, DLockCamera},
      {"unlockcamera", "playermgr_unlockcamera", 1, DUnlockCamera},
      {"beam", "playermgr_beam", -1, DBeam},
      {"killall", "playermgr_killall", 1, DKillAll},
      {"allplayerinzone", "playermgr_allplayerinzone", 2, DAllPlayerInZone},
      {"oneplayerinzone", "playermgr_oneplayerinzone", 2, DOnePlayerInZone},
      {"addhealth", "playermgr_addhealth", 2, DAddHealth},
      {"gethealth", "playermgr_gethealth", 2, DMgrGetHealth},
      {"addlife", "playermgr_addlife", 2, DAddLife},
      {"getlife", "playermgr_getlife", 1, DGetLife},
      {"ischarloaded", "playermgr_ischarloaded", 2, DIsCharLoaded},
      {"istexresolved", "playermgr_istexresolved", 2, DIsTexResolved},
      {"setcameraaimlimits", "playermgr_setcameraaimlimits", -1, DSetCameraAimLimits},
  };
  NativeClass::AddFunctions(t, kRows);
}

}  // namespace

void PlayerMgr::RegisterTalmyr() {
  VM::VMObject* classes = NativeClass::Table(&PlayerMgr_pClassTable, AddPlayerMgrFunctions);
  // Without a class table no global is set, and scripts find no playermgr.
  if (classes == nullptr) return;
  if (VM::VMObject* object = VM::NewTable(classes)) {
    VM::VarType value;
    VM::SetTable(&value, object);
    VM::SetVar(kGlobal, &value);
  }
}

void PlayerMgr::ReleaseTalmyr() {
  // Takes the address of the same pointer that RegisterTalmyr filled through NativeClass::Table.
  NativeClass::Release(&PlayerMgr_pClassTable);
  // The rail and fixed cameras have script classes of their own, reached from here by railcam and
  // fixedcam, and they are released along with this one.
  RailCam_ReleaseClass();
  FixedCam_ReleaseClass();
}
