// The script class "ai" called from Talmyr: each of its 42 functions, as a
// method or as its global "ai_" form, on a live NPC, and what it changed in
// the NPC or its body; errors reach the script machine's error function.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "ai/aivomanager.h"
#include "character/personmath.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "script/vm.h"
#include "tests/ai/npc_fixture.h"
#include "tests/core/nameid.h"

namespace npctest {
namespace {

using personmath::kPi;

using testnames::Id;

// Stack slot where a called function leaves its result, well away from slot 0, where its argument
// is put.
constexpr int kResult = 40;

// One function per case; each returns what its check reads.
constexpr char kCases[] = R"(
function forceupdate(npc) ai_forceupdate(npc) end
function setpriority(npc) npc:setpriority(3.7) end
function changeclass_priority(npc) ai_changeclass(npc, {priority = 2.7}) end
function setpriority_out_of_range(npc) npc:setpriority(-1) ai_setpriority(npc, 300) end
function changeclass_priority_out_of_range(npc) ai_changeclass(npc, {priority = 5}) end
function changeclass_other_types(npc) ai_changeclass(npc, {aiclass = 'hero', person = 'villager'}) end
function changeclass_name(npc) npc:changeclass({name = 'bob', visionmode = 'mode_sphere', aiclass = 'villager'}) end
function changeclass_badmode(npc) ai_changeclass(npc, {visionmode = 'nosuchmode'}) end
function changeclass_noclass(npc) ai_changeclass(npc, {aiclass = 'nosuchclass', name = 5}) end
function changegoal(npc) ai_changegoal(npc, 'othergoals', 'otherinit') end
function setdeathcb(npc) npc:setdeathcb(villager_goals) ai_setdeletecb(npc, villager_init) end
function cleardeathcb(npc) ai_setdeathcb(npc, 1) npc:setdeletecb(nil) end
function factions(npc)
  ai_addfactionfriends(npc, "ally")
  npc:addfactionenemies("player|enemies")
  ai_addfactionneutral(npc, "neutral")
  ai_remfactionenemies(npc, "enemies")
  npc:remfactionfriends("ally")
  ai_remfactionneutral(npc, "data")
end
function isdead(npc) return ai_isdead(npc) end
function isstuck(npc) return npc:isstuck() end
function gethomeangle(npc) return ai_gethomeangle(npc) end
function sethomeangle(npc) npc:sethomeangle(90) end
function sethomeangle_table(npc) ai_sethomeangle(npc, {x = 9, y = 9, z = 9, angle = 45}) end
function sethomeangle_bad(npc) ai_sethomeangle(npc, 'west') end
function home2angledif(npc) return ai_home2angledif(npc) end
function homeposition(npc)
  ai_sethomeposition(npc, {x = 1, y = 2, z = 3, angle = 80})
  local p = npc:gethomeposition()
  return p.x + p.y * 10 + p.z * 100
end
function home2positionlen(npc) return ai_home2positionlen(npc) end
function forceraycast_on(npc) ai_setforceraycast(npc, true) return npc:isforceraycast() end
function forceraycast_off(npc) npc:setforceraycast(false) return ai_isforceraycast(npc) end
function ignoreavoidance_true(npc) ai_setignoreavoidance(npc, true) end
function ignoreavoidance_one(npc) npc:setignoreavoidance(1) end
function checkareaforenemies(npc) return ai_checkareaforenemies(npc, 20) end
function checkareaforenemies_far(npc) return ai_checkareaforenemies(npc, 40000) end
function person(npc) return ai_person(npc) end
function isalert(npc) return npc:isalert() end
function beam(npc) ai_beam(npc, {x = 5, y = 0, z = 6, angle = 0}) end
function beam_bad(npc) npc:beam(3) end
function position(npc) local p = ai_position(npc) return p.x + p.z * 10 end
function angle(npc) return npc:angle() end
function inzone(npc) return ai_inzone(npc, 'somezone') end
function setmood(npc) ai_setmood(npc, 3.9) end
function forcemood(npc) npc:forcemood(5) ai_setmood(npc, 1) end
function releasemood(npc) ai_forcemood(npc, nil) npc:setmood(2) end
function attach_missing(npc) ai_attach(npc, 'nosuchobject', true, false, 1) end
function detach(npc) npc:detach() end
function ride(npc) ai_attach(npc, 'cart', true, true) end
function voices(npc) ai_playvo(npc, 'hello', villager_goals, true) npc:queuevo('bye') ai_flushvo(npc) end
function changevolookuptable(npc) ai_changevolookuptable(npc, villager_goals) end
function changevolookuptable_bad(npc) npc:changevolookuptable(3) end
function settargetalpha(npc) ai_settargetalpha(npc, 0.5) end
function removefrommission(npc) npc:removefrommission() end
function remove(npc) ai_remove(npc) end
function destroy(npc) npc:destroy() end
)";

// One live NPC of class villager with a physical body, and Run to call a script function on it.
// Its state is read directly from the NPC, its body and the AI manager, so a test sees what a
// function changed and not just what it returned.
class AiScriptTest : public NpcWorldTest {
 protected:
  void SetUp() override {
    NpcWorldTest::SetUp();
    // On failure the loader's own message is shown, since a mistake in the script text would
    // otherwise fail every case without a reason.
    ASSERT_EQ(DScriptMgr::LoadScript(kCases, static_cast<int>(sizeof kCases - 1), "aicases.ds"), 1)
        << DScriptMgr::GetLastLoadError().message;
    // A physical body, on flat ground through its spawn point.
    mNpc = Ask(Id("villager1"), {3, 0, 3}, 0.0f, Params(3, AiCreateRequest::kFlagConnectToPosition));
    ASSERT_NE(mNpc, nullptr);
    // The body is looked for only after some frames, and it must be there before a case runs,
    // because BodyOf follows the pointer without a check.
    Frames(2);
    ASSERT_NE(mNpc->mVars.mpPersonSim, nullptr);
  }

  // Calls the case's function with the NPC's table; its result.
  VM::VarType Run(const char* name) {
    // The NPC is passed as its script table, the same one whether the script calls a method on it
    // or hands it to an ai_ function.
    VM::SetTable(&VM::maFullStack[0], mNpc->GetTalmyrTable());
    // Emptied first, so that a function that returns nothing cannot be read as having returned the
    // result of the case before.
    VM::maFullStack[kResult] = VM::VarType{};
    DScriptMgr::Call(Id(name), 1, kResult);
    return VM::maFullStack[kResult];
  }

  AiNpc* mNpc = nullptr;
};

// One call and what to expect of it. The before step may put the NPC into a state the script could
// not reach, and the check gets both the NPC and the returned value.
struct Case {
  const char* name;
  std::function<void(AiNpc&)> before;
  std::function<void(AiNpc&, const VM::VarType&)> check;
  int errors;  // script errors the call reports
};

// The type is tested too, so nil or a number passes neither IsTrue nor IsFalse.
bool IsTrue(const VM::VarType& v) { return v.type == VM::TYPE_BOOLEAN && v.value != 0; }
bool IsFalse(const VM::VarType& v) { return v.type == VM::TYPE_BOOLEAN && v.value == 0; }
// NAN compares unequal to everything, so a result that is no number fails the comparison it is
// used in.
float Num(const VM::VarType& v) { return v.type == VM::TYPE_NUMBER ? v.GetNumber() : NAN; }
// Usable only while the body exists; the check for destroy therefore reads mpPersonSim itself.
PersonSim& BodyOf(AiNpc& npc) { return *npc.mVars.mpPersonSim; }
// For cases that need no preparation, since the loop calls before without testing whether it is
// set.
auto None = [](AiNpc&) {};

// The cases run in order on the same NPC and what one leaves behind is the start of the next: the
// name bob, the home angle, the place it was beamed to and the forced mood are all read again
// further on. A case that is moved or inserted can change what later ones expect, and destroy has
// to stay last.
TEST_F(AiScriptTest, EveryFunctionOfTheClassDoesWhatItSaysFromTalmyr) {
  // The bits are looked up by name, so the test does not depend on which bit a filter name has.
  const u32 playerBit = TriggerMgr::ParseCollisionFilterStr("player");
  const u32 enemiesBit = TriggerMgr::ParseCollisionFilterStr("enemies");
  const Case cases[] = {
      {"forceupdate", [](AiNpc& n) { n.mnAiFlags &= ~AiNpc::kAiReevaluate; },
       [](AiNpc& n, const VM::VarType&) { EXPECT_NE(n.mnAiFlags & AiNpc::kAiReevaluate, 0u); }, 0},
      {"setpriority", None,
       [](AiNpc& n, const VM::VarType&) {
         // 3.7 is cut to 3, not rounded.
         EXPECT_EQ(n.mnPrio, 3);
         EXPECT_EQ(n.mnGoalInterval, 100u) << "setpriority leaves the interval";
       }, 0},
      {"changeclass_priority", [](AiNpc& n) { n.mnLodState = 0; },
       [](AiNpc& n, const VM::VarType&) {
         EXPECT_EQ(n.mnPrio, 2);
         // Changing the priority through the class table does more than setpriority: 2.7 is cut to
         // 2, the interval between choices goes from 100 to 500, and the detail state, set to 0
         // beforehand, becomes 4. The out-of-range cases that follow expect this 2 to be still
         // there.
         EXPECT_EQ(n.mnGoalInterval, 500u);
         EXPECT_EQ(n.mnLodState, 4);
       }, 0},
      // Priorities are 0 to manual: anything else is refused, not wrapped
      // into a byte.
      {"setpriority_out_of_range", None, [](AiNpc& n, const VM::VarType&) { EXPECT_EQ(n.mnPrio, 2); }, 2},
      {"changeclass_priority_out_of_range", None, [](AiNpc& n, const VM::VarType&) { EXPECT_EQ(n.mnPrio, 2); }, 1},
      // A person descriptor is no class, and a class no person's body.
      {"changeclass_other_types", None,
       [](AiNpc& n, const VM::VarType&) {
         // Both names exist but are of the other kind: hero is a person and villager a class. Each
         // is refused with its own error, and the NPC keeps the class and the body descriptor it
         // had.
         EXPECT_EQ(n.mVars.mpClassDesc, static_cast<const AiClassDesc*>(
                                             DescMgr::FindID(static_cast<int>(Id("villager")), -1)));
         EXPECT_EQ(static_cast<const void*>(BodyOf(n).mpDesc), DescMgr::FindID(static_cast<int>(Id("hero")), -1));
       }, 2},
      {"changeclass_name", None,
       [](AiNpc& n, const VM::VarType&) {
         // The name is held twice, by the NPC and by its body, and both have to change together.
         EXPECT_EQ(n.mVars.mnName, Id("bob"));
         EXPECT_EQ(BodyOf(n).mnName, Id("bob"));
         // The next case starts from this sphere mode: its unknown mode name is an error and puts
         // the NPC back to normal vision instead of keeping what was set here.
         EXPECT_EQ(n.mWorldDb.mnVisionMode, AiWorldDb::kVisionSphere);
         // The goals function comes with the class, as the script names only the class.
         EXPECT_EQ(n.mGoalMgr.mnGoalsFunction, Id("villager_goals"));
       }, 0},
      {"changeclass_badmode", None,
       [](AiNpc& n, const VM::VarType&) { EXPECT_EQ(n.mWorldDb.mnVisionMode, AiWorldDb::kVisionNormal); }, 1},
      {"changeclass_noclass", None,
       [](AiNpc& n, const VM::VarType&) {
         EXPECT_NE(n.mVars.mpClassDesc, nullptr) << "an unknown class is skipped";
         // The name was given by an earlier case. A wrong class and a wrong name are reported one
         // by one, and neither stops the call.
         EXPECT_EQ(n.mVars.mnName, Id("bob")) << "a name that is no name id is refused";
       }, 2},
      {"changegoal", None,
       [](AiNpc& n, const VM::VarType&) {
         // Both functions are given as text and kept as ids, so they need not exist when the goal
         // is changed.
         EXPECT_EQ(n.mGoalMgr.mnGoalsFunction, Id("othergoals"));
         EXPECT_EQ(n.mGoalMgr.mnInitFunction, Id("otherinit"));
       }, 0},
      {"setdeathcb", None,
       [](AiNpc& n, const VM::VarType&) {
         EXPECT_NE(n.mVars.mpDeathCB, nullptr);
         EXPECT_NE(n.mVars.mpDeleteCB, nullptr);
       }, 0},
      {"cleardeathcb", None,
       [](AiNpc& n, const VM::VarType&) {
         // Anything that is no function clears a callback without an error, here the number 1 for
         // one and nil for the other.
         EXPECT_EQ(n.mVars.mpDeathCB, nullptr);
         EXPECT_EQ(n.mVars.mpDeleteCB, nullptr);
       }, 0},
      {"factions", [](AiNpc& n) { n.mWorldDb.mnFlags = 0; },
       [playerBit, enemiesBit](AiNpc& n, const VM::VarType&) {
         // Added and removed again in the same call, so nothing is left of ally.
         EXPECT_EQ(n.mWorldDb.manPendingFilter[AiWorldDb::kFriends], 0u);
         // Of player and enemies only enemies was taken out. The mask leaves out bits the NPC may
         // have had before.
         EXPECT_EQ(n.mWorldDb.manPendingFilter[AiWorldDb::kEnemies] & (playerBit | enemiesBit), playerBit);
         // Taking out data, which was not added by this function, leaves the neutral bit alone.
         EXPECT_NE(n.mWorldDb.manPendingFilter[AiWorldDb::kNeutral], 0u);
         // Compared with the full mask, since the friends, enemies and neutral filters were all
         // touched. The flags were cleared beforehand, so the calls themselves must have set them.
         EXPECT_EQ(n.mWorldDb.mnFlags & AiWorldDb::kFlagFiltersChanged, AiWorldDb::kFlagFiltersChanged);
       }, 0},
      {"isdead", None, [](AiNpc&, const VM::VarType& r) { EXPECT_TRUE(IsFalse(r)); }, 0},
      {"isstuck", [](AiNpc& n) { n.mVars.mnFlags |= AiNpcVariables::kFlagStuck; },
       [](AiNpc& n, const VM::VarType& r) {
         EXPECT_TRUE(IsTrue(r));
         // Taken back by hand, as the cases after this one use the same NPC.
         n.mVars.mnFlags &= static_cast<u16>(~AiNpcVariables::kFlagStuck);
       }, 0},
      {"gethomeangle", [](AiNpc& n) { n.mVars.mfHomeAngle = 3.5f; },
       [](AiNpc&, const VM::VarType& r) { EXPECT_NEAR(Num(r), -159.47f, 0.01f); }, 0},
      {"sethomeangle", None, [](AiNpc& n, const VM::VarType&) { EXPECT_NEAR(n.mVars.mfHomeAngle, kPi / 2, 1e-5f); }, 0},
      {"sethomeangle_table", None,
       [](AiNpc& n, const VM::VarType&) { EXPECT_NEAR(n.mVars.mfHomeAngle, kPi / 4, 1e-5f); }, 0},
      {"sethomeangle_bad", None,
       [](AiNpc& n, const VM::VarType&) { EXPECT_NEAR(n.mVars.mfHomeAngle, kPi / 4, 1e-5f); }, 1},
      {"home2angledif",
       [](AiNpc& n) {
         // Angles are radians inside and degrees in scripts. From -3.0 to 3.0 is 6 radians one
         // way, about 343.8 degrees, but only 2 pi - 6 = 0.283 the other way, which is the
         // expected 16.22 degrees.
         n.mVars.mfHomeAngle = 3.0f;
         BodyOf(n).mfAngle = -3.0f;
       },
       [](AiNpc&, const VM::VarType& r) { EXPECT_NEAR(Num(r), 16.22f, 0.01f) << "the short way round"; }, 0},
      {"homeposition", None,
       [](AiNpc& n, const VM::VarType& r) {
         // The script packs the position into one number: 1 + 2 * 10 + 3 * 100 = 321, so a swapped
         // axis would show.
         EXPECT_FLOAT_EQ(Num(r), 321.0f);
         // The table also carries an angle of 80, which is ignored; 3.0 is what the angle case
         // before it left.
         EXPECT_NEAR(n.mVars.mfHomeAngle, 3.0f, 1e-5f) << "sethomeposition keeps the angle";
       }, 0},
      {"home2positionlen", [](AiNpc& n) { n.mVars.mvHomePos = {BodyOf(n).mvPos.x + 3, BodyOf(n).mvPos.y, BodyOf(n).mvPos.z + 4}; },
       [](AiNpc&, const VM::VarType& r) { EXPECT_NEAR(Num(r), 5.0f, 1e-4f); }, 0},
      {"forceraycast_on", None,
       [](AiNpc& n, const VM::VarType& r) {
         EXPECT_TRUE(IsTrue(r));
         // The two ground modes exclude each other: forcing the ray cast sets one flag and clears
         // the other, and the next case sees the external ground flag come back.
         EXPECT_NE(BodyOf(n).mnFlags & kPsfForceRayCast, 0u);
         EXPECT_EQ(BodyOf(n).mnFlags & kPsfExternalGround, 0u);
       }, 0},
      {"forceraycast_off", None,
       [](AiNpc& n, const VM::VarType& r) {
         EXPECT_TRUE(IsFalse(r));
         EXPECT_NE(BodyOf(n).mnFlags & kPsfExternalGround, 0u);
       }, 0},
      // Made without physics: the forced mode cannot be switched on.
      {"forceraycast_on", [](AiNpc& n) { n.mnAiFlags |= AiNpc::kAiNoPhysics; },
       [](AiNpc& n, const VM::VarType& r) {
         // The request is turned down without a script error, so the script can tell only by
         // asking. The flag is taken off again for the cases that follow.
         EXPECT_TRUE(IsFalse(r));
         n.mnAiFlags &= ~AiNpc::kAiNoPhysics;
       }, 0},
      {"ignoreavoidance_true", None,
       [](AiNpc& n, const VM::VarType&) { EXPECT_NE(n.mVars.mnFlags & AiNpcVariables::kFlagIgnoreAvoidance, 0); }, 0},
      {"ignoreavoidance_one", None,
       [](AiNpc& n, const VM::VarType&) { EXPECT_EQ(n.mVars.mnFlags & AiNpcVariables::kFlagIgnoreAvoidance, 0); }, 0},
      {"checkareaforenemies", None, [](AiNpc&, const VM::VarType& r) { EXPECT_TRUE(IsFalse(r)); }, 0},
      // Past the farthest cell an NPC is kept at there is nothing to search.
      {"checkareaforenemies_far", None, [](AiNpc&, const VM::VarType& r) { EXPECT_EQ(r.type, VM::TYPE_NIL); }, 1},
      {"person", None,
       [](AiNpc& n, const VM::VarType& r) {
         // Asserted first, because the value may be read as a table only if it is one. The pointer
         // must equal the body's own table, so a copy would not do.
         ASSERT_EQ(r.type, VM::TYPE_TABLE);
         EXPECT_EQ(VM::GetTable(&r), BodyOf(n).GetTalmyrTable());
       }, 0},
      {"isalert", None, [](AiNpc&, const VM::VarType& r) { EXPECT_TRUE(IsFalse(r)); }, 0},
      {"beam", None,
       [](AiNpc& n, const VM::VarType&) {
         // Later cases build on this place: a beam without a position must leave x at 5, and the
         // position case reads 5 + 6 * 10 = 65.
         EXPECT_FLOAT_EQ(BodyOf(n).mvPos.x, 5.0f);
         EXPECT_FLOAT_EQ(BodyOf(n).mvPos.z, 6.0f);
       }, 0},
      {"beam_bad", None, [](AiNpc& n, const VM::VarType&) { EXPECT_FLOAT_EQ(BodyOf(n).mvPos.x, 5.0f); }, 1},
      {"position", None, [](AiNpc&, const VM::VarType& r) { EXPECT_FLOAT_EQ(Num(r), 65.0f); }, 0},
      {"angle", [](AiNpc& n) { BodyOf(n).mfAngle = 3.5f; },
       [](AiNpc&, const VM::VarType& r) { EXPECT_NEAR(Num(r), -159.47f, 0.01f); }, 0},
      {"inzone", None, [](AiNpc&, const VM::VarType& r) { EXPECT_TRUE(IsFalse(r)); }, 0},
      {"setmood", None, [](AiNpc& n, const VM::VarType&) { EXPECT_EQ(BodyOf(n).mnMood, 3); }, 0},
      {"forcemood", None,
       [](AiNpc& n, const VM::VarType&) {
         // The script forces mood 5 and then sets 1, which is dropped without an error. The force
         // lasts beyond the call: the next case has to release it with nil before its mood 2 is
         // taken.
         EXPECT_EQ(BodyOf(n).mnMood, 5) << "a forced mood holds";
         EXPECT_NE(n.mnAiFlags & AiNpc::kAiMoodForced, 0u);
       }, 0},
      {"releasemood", None, [](AiNpc& n, const VM::VarType&) { EXPECT_EQ(BodyOf(n).mnMood, 2); }, 0},
      {"attach_missing", None,
       [](AiNpc& n, const VM::VarType&) {
         // The constant is widened to 64 bits before the shift, since moving a 32-bit value by 32
         // is undefined. This bit is expected although the object was not found and the call
         // reported an error.
         EXPECT_NE(BodyOf(n).mnFlags & (u64{0x400} << 32), 0u);
         EXPECT_EQ(BodyOf(n).mnFlags & kPsfAttached, 0u) << "no object, no ride";
       }, 1},
      {"detach", None, [](AiNpc&, const VM::VarType&) {}, 0},
      {"voices", None, [](AiNpc& n, const VM::VarType&) { EXPECT_EQ(AiVoManager::IsVoPlaying(n.GetPosition()), 0); },
       0},
      {"changevolookuptable", None,
       [](AiNpc& n, const VM::VarType&) { EXPECT_NE(BodyOf(n).mpVOLookupTable, nullptr); }, 0},
      {"changevolookuptable_bad", None,
       [](AiNpc& n, const VM::VarType&) { EXPECT_NE(BodyOf(n).mpVOLookupTable, nullptr); }, 1},
      {"settargetalpha", None,
       [](AiNpc& n, const VM::VarType&) {
         EXPECT_FLOAT_EQ(n.mfTargetAlpha, 0.5f);
         // The call sets only a target and marks the NPC as fading; the alpha itself is not
         // checked here.
         EXPECT_NE(n.mnAiFlags & AiNpc::kAiFading, 0u);
       }, 0},
      {"removefrommission", None, [](AiNpc& n, const VM::VarType&) { EXPECT_EQ(n.mpMission, nullptr); }, 0},
      {"remove", None,
       [](AiNpc& n, const VM::VarType&) {
         // Asserted before the list is read, as its first slot means something only if there is an
         // entry.
         ASSERT_EQ(Ai().mnRemovals, 1);
         EXPECT_EQ(Ai().mapRemovals[0], &n);
         EXPECT_EQ(Ai().mnActive, 1) << "it goes once nobody sees it";
       }, 0},
      {"destroy", None,
       [](AiNpc& n, const VM::VarType&) {
         // Unlike remove, this takes the NPC out at once, and the removal still waiting from the
         // case before goes with it, so it cannot be carried out a second time. The check still
         // reads n: the body is gone, but the NPC's own memory is not.
         EXPECT_EQ(Ai().mnActive, 0);
         EXPECT_EQ(Ai().mnRemovals, 0);
         EXPECT_EQ(n.mVars.mpPersonSim, nullptr);
       }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before(*mNpc);
    // Taken after the preparation, so that only errors of the script call count.
    const int errors = VM::GetErrorCount();
    const VM::VarType result = Run(c.name);
    c.check(*mNpc, result);
    // Exact in both directions: a case that should succeed may report nothing, and a refused
    // argument must be reported as often as stated.
    EXPECT_EQ(VM::GetErrorCount() - errors, c.errors) << VM::GetLastError();
  }
}

// Attached to an object, the body rides on the object's matrix as it moves
// and is physical again once detached.
TEST_F(AiScriptTest, AttachRidesTheBodyOnAnObjectUntilDetach) {
  // An archetype without components is enough, as a ride needs only the object's matrix.
  constexpr char kCart[] = "<archetypes><archetype name=\"cart\"></archetype></archetypes>";
  // The fixture does not make these three, so this test creates them itself and destroys them in
  // reverse order at its end.
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  ASSERT_GT(ArchetypeMgr::ParseFile(kCart, static_cast<int>(sizeof kCart - 1), "archetyp.at"), 0);
  Mtx_t at{};
  at.m[0][0] = at.m[1][1] = at.m[2][2] = at.m[3][3] = 1.0f;
  // The position is in the fourth row of the matrix, so the cart stands at x 4, z 2.
  at.m[3][0] = 4.0f;
  at.m[3][2] = 2.0f;
  ComponentContainer* cart = ComponentContainerMgr::CreateContainer(&at, Id("cart"), 1, Id("cart"), 0, nullptr);
  ASSERT_NE(cart, nullptr);
  PersonSim& body = BodyOf(*mNpc);

  const int errors = VM::GetErrorCount();
  Run("ride");
  EXPECT_EQ(VM::GetErrorCount(), errors) << VM::GetLastError();
  // The body keeps the address of the cart's matrix, not a copy. It therefore follows without
  // being told, but the cart has to outlive the ride, which is why the detach comes before the
  // managers are destroyed.
  EXPECT_EQ(body.mpAttachMtx, &cart->mWorld);
  // The script passes true for both options; the mask compares these three bits and leaves the
  // body's other flags out of it.
  EXPECT_EQ(body.mnFlags & (kPsfAttached | kPsfAttachYaw | kPsfAttachVelocity),
            kPsfAttached | kPsfAttachYaw | kPsfAttachVelocity);
  EXPECT_EQ(body.mnFlags & kPsfPhysical, 0u) << "a rider is not physical";
  // The body is placed by the frame's update, so its position is read only after one has run.
  Frames(1);
  EXPECT_FLOAT_EQ(body.mvPos.x, 4.0f);
  EXPECT_FLOAT_EQ(body.mvPos.z, 2.0f);
  // The matrix is changed directly, with no call to the NPC, to show that it is read anew in each
  // frame.
  cart->mWorld.m[3][0] = 7.0f;
  Frames(1);
  EXPECT_FLOAT_EQ(body.mvPos.x, 7.0f) << "the rider follows the object";

  Run("detach");
  EXPECT_EQ(body.mnFlags & (kPsfAttached | kPsfAttachYaw | kPsfAttachVelocity), 0u);
  EXPECT_NE(body.mnFlags & kPsfPhysical, 0u);
  EXPECT_EQ(body.mpAttachMtx, nullptr);
  // Physics moves the body again from here on, so the position gets a tolerance instead of an
  // exact value.
  Frames(2);
  EXPECT_NEAR(body.mvPos.x, 7.0f, 0.2f) << "once off it stays near where it got off";

  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
}

// The methods of a table whose NPC is gone do nothing.
TEST_F(AiScriptTest, ATableWithoutItsNpcMakesEveryFunctionDoNothing) {
  VM::VMObject* table = mNpc->GetTalmyrTable();
  // The lock keeps the script's table alive once the NPC no longer holds it, so the functions can
  // be called with a table that has outlived its owner.
  VM::LockObject(table);
  AiSpatialMgr::AiRemove(mNpc);
  const int errors = VM::GetErrorCount();
  // attach_missing reports an error on a live NPC, so an unchanged error count shows that a
  // function gives up on the missing NPC before it deals with its other arguments.
  for (const char* name : {"setpriority", "beam", "settargetalpha", "changevolookuptable", "attach_missing", "isdead",
                           "checkareaforenemies", "destroy", "remove"}) {
    VM::SetTable(&VM::maFullStack[0], table);
    DScriptMgr::Call(Id(name), 1, kResult);
  }
  EXPECT_EQ(VM::GetErrorCount(), errors);
  // On a live NPC settargetalpha would have made this 0.5 and remove would have queued one
  // removal, so the two values show that neither reached the old NPC through the table.
  EXPECT_EQ(mNpc->mfTargetAlpha, 1.0f);
  EXPECT_EQ(Ai().mnRemovals, 0);
  // Gives the table back to the script machine, which may now collect it.
  VM::UnlockObject(table);
}

}  // namespace
}  // namespace npctest
