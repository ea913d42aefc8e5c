// An NPC's world database in the person test level, the player its person
// to perceive: awareness by distance and sight, walls in the way, explosions
// and hotspots, reports from a peer, objects marked for the database; the
// aidb_ and aidbentry_ functions from a goal script, and the handles scripts
// keep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "ai/aiworlddb.h"
#include "ai/aiworlddbentrycomponent.h"
#include "ai/aiworlddbscript.h"
#include "ai/hotspotcomponent.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "physics/triggercomponent.h"
#include "script/vmglobals.h"
#include "tests/ai/npc_fixture.h"
#include "tests/entity/linkfactories.h"

namespace npctest {
namespace {


// Perceives persons of the player's side within 100 m, hotspots neutral.
constexpr char kWatcherClass[] =
    "<descriptors>\n<aiclass name=\"watcher\"><worlddb range=\"100\"/><enemies faction=\"player\" "
    "objects=\"person\"/><vision hfov=\"120\"/></aiclass>\n</descriptors>\n";

constexpr char kSearches[] = R"(
function find_person(v, g) found = aidb_find_person('any', v, g) end
function find_light(v, g, l) found = aidb_find_person_light('any', v, g, l) end
function find_hotspot(g) found = aidb_find_hotspot({x = 0, y = 0, z = 0}, g) end
function find_explosion(g) found = aidb_find_explosion(g) end
function find_bad_faction() found = aidb_find_person('nobody', -1, -1) end
function inform(range, entry) told = aidb_inform_all('any', -1, -1, range, entry) end
function vision_of(x) answer = aidbentry_awareness_vision(x) end
function unlock(x) aidbentry_unlock(x) end
function lock(x) aidbentry_lock(x) end
function position_of(x) answer = aidbentry_position(x) end
function find_marked() found = aidb_find_worlddbentry() end
function object_of(x) answer = aidbentry_object(x) end
)";

class AiWorldDbTest : public NpcWorldTest {
 protected:
  void SetUp() override {
    NpcWorldTest::SetUp();
    ASSERT_EQ(DescMgr::AddXML(kWatcherClass, static_cast<int>(sizeof kWatcherClass - 1), 0, "watcher.ddf"), 1);
    mWatcher = static_cast<const AiClassDesc*>(DescMgr::FindID(static_cast<int>(IdOf("watcher")), -1));
    ASSERT_NE(mWatcher, nullptr);
    ASSERT_EQ(DScriptMgr::LoadScript(kSearches, static_cast<int>(sizeof kSearches - 1), "searches.ds"), 1);
  }

  // An NPC of the watcher class at `at` facing +x (or `angle`), made and settled.
  AiNpc* Watcher(u32 name, V_t at, float angle = 0.0f) {
    AiCreateParams p = Params(2);
    p.classDesc = mWatcher;
    AiNpc* npc = Ask(name, at, angle, p);
    if (npc == nullptr) return nullptr;
    for (int i = 0; i < 10 && npc->mVars.mpPersonSim == nullptr; ++i) Frames(1);
    Frames(3);
    return npc;
  }

  // The player's entry as another NPC reports it: made by pointer, no awareness.
  static AiWorldDbEntry* PlayerEntry(AiNpc* npc, PersonSim* person) {
    AiWorldDbEntry* report = AiWorldDbEntry::Create(AiWorldDbEntry::kPerson, 0.0f, person, person);
    report->Lock();
    npc->mWorldDb.DBEntryAddExternal(report);
    report->UnLock();
    AiWorldDbEntry* e = npc->mWorldDb.mTail.get();
    for (int i = 0; i < AiWorldDbEntry::kNumAwareness; ++i) e->mafAwareness[i] = 0.0f;
    e->mnFlags &= static_cast<u8>(~AiWorldDbEntry::kFlagReported);
    return e;
  }

  static void Step(AiNpc* npc, float dt) {
    npc->mVars.mfDeltaTime = dt;
    npc->mWorldDb.Update();
  }

  // A global function called as the NPC's goal script would call it.
  static void Call(AiNpc* npc, const char* fn, std::initializer_list<VM::VarType> args = {}) {
    int i = 0;
    for (const VM::VarType& a : args) VM::mpStack[i++] = a;
    AiNpc::spAiNpc = npc;
    VM::Call(IdOf(fn), 0, i, -1);
    AiNpc::spAiNpc = nullptr;
  }
  static VM::VarType Global(const char* name) {
    const VM::VarType* v = VM::GetVar(IdOf(name));
    return v != nullptr ? *v : VM::VarType{};
  }
  static VM::VarType Handle(const AiWorldDbEntry* e) {
    VM::VarType v;
    VM::SetUserdata(&v, e->ScriptWord());
    return v;
  }
  static VM::VarType Num(float f) {
    VM::VarType v;
    VM::SetNumber(&v, f);
    return v;
  }

  const AiClassDesc* mWatcher = nullptr;
};

// The gains by distance, with the simplified test (a cone without rays: the
// test level's walker has no capsules, so its body and head points lie on
// the floor, where a ray from the eye ends in the ground).
TEST_F(AiWorldDbTest, APersonInViewRaisesAwarenessByItsDistance) {
  AiNpc* npc = Watcher(0x3001u, {0, 0, 0});
  ASSERT_NE(npc, nullptr);
  npc->mWorldDb.SetVisionMode(AiWorldDb::kVisionSimplified);
  struct Case {
    float distance, gainPerSecond;
  };
  for (const Case c : {Case{15, 10}, Case{30, 2}, Case{60, 1}}) {
    PutPlayer({c.distance, 0, 0});
    AiWorldDbEntry* e = PlayerEntry(npc, &Body());
    Step(npc, 0.1f);
    const float want = std::fmin(1.0f, c.gainPerSecond * 0.1f);
    EXPECT_NEAR(e->mafAwareness[AiWorldDbEntry::kVision], want, 1e-4f) << c.distance;
    EXPECT_NEAR(e->mafAwareness[AiWorldDbEntry::kGlobal], want, 1e-4f) << c.distance;
    EXPECT_NEAR(e->mfRange, c.distance, 0.5f) << "the range is the distance the sight measured";
    npc->mWorldDb.DBEntryRemove(e);
  }
  // Behind the NPC nothing rises; within 1.5 m the global awareness does.
  PutPlayer({-1, 0, 0});
  AiWorldDbEntry* behind = PlayerEntry(npc, &Body());
  Step(npc, 0.1f);
  EXPECT_EQ(behind->mafAwareness[AiWorldDbEntry::kVision], 0.0f);
  EXPECT_NEAR(behind->mafAwareness[AiWorldDbEntry::kGlobal], 0.05f, 1e-4f);
}

// The rays and cones of the normal and sphere tests, for points in the air
// round an NPC at the origin facing -z (eye 1.8 above its feet; the level's
// ramp rises along +x), with a wall ahead on its right.
TEST_F(AiWorldDbTest, TheVisionTestsSeeAlongTheirConesAndNotThroughWalls) {
  AiNpc* npc = Watcher(0x3008u, {0, 0, 0}, -1.5707963f);
  ASSERT_NE(npc, nullptr);
  Wall({5, 2, -8}, {3, 3, 0.5f});
  struct Case {
    const char* what;
    V_t p;
    int normal, sphere;
  };
  const Case cases[] = {
      {"ahead", {0, 1.8f, -15}, 1, 1},
      {"behind", {0, 1.8f, 15}, 0, 1},
      {"beside, past the half-angle of 60", {-10, 1.8f, -1}, 0, 1},
      {"far above the eye line", {0, 12, -3}, 0, 1},
      {"ahead behind the wall", {6, 1.8f, -15}, 0, 0},
      {"beyond the range", {0, 1.8f, -120}, 0, 0},
  };
  for (const Case& c : cases) {
    float d = 0;
    V_t dir{};
    npc->mWorldDb.SetVisionMode(AiWorldDb::kVisionNormal);
    npc->mWorldDb.SetupVisionMtx();
    EXPECT_EQ(npc->mWorldDb.InFOV(&c.p, nullptr, &d, &dir), c.normal) << "normal: " << c.what;
    npc->mWorldDb.SetVisionMode(AiWorldDb::kVisionSphere);
    npc->mWorldDb.SetupVisionMtx();
    EXPECT_EQ(npc->mWorldDb.InFOV(&c.p, nullptr, &d, &dir), c.sphere) << "sphere: " << c.what;
  }
}

TEST_F(AiWorldDbTest, AnExplosionIsFeltByItsRangeAndForgottenWhenItsAwarenessIsGone) {
  AiNpc* npc = Watcher(0x3002u, {0, 0, 0});
  ASSERT_NE(npc, nullptr);
  // An explosion trigger without a user pointer 5 m away, as the trigger
  // manager hands it to the listener.
  TriggerComponent blast(0, nullptr, nullptr);
  blast.mvActiveFilter = 0x2 | 0x08000000;
  blast.mvPos = {5, 0, 0};
  AiWorldDb::ListenWorldDBEnter(&blast, &npc->mWorldDb);
  AiWorldDbEntry* e = npc->mWorldDb.Head();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->mnKind, AiWorldDbEntry::kExplosion);
  EXPECT_EQ(e->mnFlags & (AiWorldDbEntry::kFlagByPosition | AiWorldDbEntry::kFlagTransient), 0x60);
  Step(npc, 0.5f);
  EXPECT_EQ(e->mafAwareness[AiWorldDbEntry::kGlobal], 1.0f) << "below 10 m";
  // Its trigger leaving does not take a transient entry away.
  AiWorldDb::ListenWorldDBExit(&blast, &npc->mWorldDb);
  EXPECT_EQ(npc->mWorldDb.Count(), 1);
  float t = 0.5f;
  while (npc->mWorldDb.Count() > 0 && t < 20.0f) {
    Step(npc, 0.5f);
    t += 0.5f;
  }
  EXPECT_GE(t, 10.5f);
  EXPECT_LE(t, 11.5f) << "decays at 0.1 a second, removed once at 0";
}

TEST_F(AiWorldDbTest, AHotspotIsFeltWithinItsInfluence) {
  AiNpc* npc = Watcher(0x3003u, {0, 0, 0});
  ASSERT_NE(npc, nullptr);
  HotspotComponentParams params{};
  params.influence = 10.0f;
  HotspotComponent hotspot(0, nullptr, &params);
  hotspot.mvPersonPos = {4.99f, 0, 0};
  AiWorldDbEntry* report = AiWorldDbEntry::Create(AiWorldDbEntry::kHotspot, 0.0f, &hotspot, &hotspot);
  report->Lock();
  npc->mWorldDb.DBEntryAddExternal(report);
  report->UnLock();
  Step(npc, 0.1f);
  EXPECT_NEAR(npc->mWorldDb.Head()->mafAwareness[AiWorldDbEntry::kGlobal], 0.5f, 0.01f);
  hotspot.mvPersonPos = {12, 0, 0};
  Step(npc, 0.1f);
  EXPECT_EQ(npc->mWorldDb.Head()->mafAwareness[AiWorldDbEntry::kGlobal], 0.0f) << "beyond its influence";
}

TEST_F(AiWorldDbTest, AReportIsWeightedByDistanceLivesTenSecondsAndASecondOneOnlyRaisesIt) {
  AiNpc* npc = Watcher(0x3004u, {0, 0, 0});
  ASSERT_NE(npc, nullptr);
  PutPlayer({0, 0, -10});  // behind: the NPC never sees it itself
  AiWorldDbEntry* report = AiWorldDbEntry::Create(AiWorldDbEntry::kPerson, 20.0f, &Body(), &Body());
  report->Lock();
  report->mafAwareness[AiWorldDbEntry::kGlobal] = 0.3f;
  report->mafAwareness[AiWorldDbEntry::kVision] = 0.2f;
  npc->mWorldDb.DBEntryAddExternal(report);
  AiWorldDbEntry* e = npc->mWorldDb.Head();
  ASSERT_NE(e, nullptr);
  const float w = 20.0f / (10.0f + 0.001f);
  EXPECT_NEAR(e->mafAwareness[AiWorldDbEntry::kGlobal], 0.3f * w, 0.02f);
  EXPECT_NEAR(e->mafAwareness[AiWorldDbEntry::kVision], 0.2f * w, 0.02f);
  EXPECT_EQ(e->mfReportLife, 10.0f);

  float t = 0.0f;
  while (t < 5.0f) {
    Step(npc, 0.5f);
    t += 0.5f;
  }
  npc->mWorldDb.DBEntryAddExternal(report);
  EXPECT_EQ(npc->mWorldDb.Count(), 1) << "the same thing again";
  EXPECT_GT(e->mafAwareness[AiWorldDbEntry::kGlobal], 0.5f);
  while (npc->mWorldDb.Count() > 0 && t < 20.0f) {
    Step(npc, 0.5f);
    t += 0.5f;
  }
  EXPECT_GE(t, 10.0f);
  EXPECT_LE(t, 11.0f) << "the second report did not extend its life";
  report->UnLock();
}

TEST_F(AiWorldDbTest, SearchesPickTheMostAwareMatchAndInformTellsPeersWithinRange) {
  AiNpc* npc = Watcher(0x3005u, {0, 0, 0});
  AiNpc* peer = Watcher(0x3006u, {0, 0, 12});
  ASSERT_NE(npc, nullptr);
  ASSERT_NE(peer, nullptr);
  PutPlayer({-15, 0, 0});
  AiWorldDbEntry* player = PlayerEntry(npc, &Body());
  AiWorldDbEntry* other = PlayerEntry(npc, peer->mVars.mpPersonSim);
  ASSERT_EQ(npc->mWorldDb.Head(), player);

  struct Case {
    const char* what;
    float playerGlobal, otherGlobal, playerVision;
    const char* fn;
    float a, b;
    const AiWorldDbEntry* want;
  };
  const Case cases[] = {
      {"the more aware", 0.4f, 0.6f, 0.5f, "find_person", -1, -1, other},
      {"the older of equals", 0.6f, 0.6f, 0.5f, "find_person", -1, -1, player},
      {"vision 0 is not above 0", 0.4f, 0.6f, 0.0f, "find_person", 0, -1, nullptr},
      {"global thresholds are strict", 0.5f, 0.5f, 0.5f, "find_person", -1, 0.5f, nullptr},
  };
  for (const Case& c : cases) {
    player->mafAwareness[AiWorldDbEntry::kGlobal] = c.playerGlobal;
    other->mafAwareness[AiWorldDbEntry::kGlobal] = c.otherGlobal;
    player->mafAwareness[AiWorldDbEntry::kVision] = c.playerVision;
    other->mafAwareness[AiWorldDbEntry::kVision] = c.playerVision;
    VM::VarType nil{};
    VM::SetVar(IdOf("found"), &nil);
    Call(npc, c.fn, {Num(c.a), Num(c.b)});
    const VM::VarType got = Global("found");
    EXPECT_EQ(AiWorldDbEntry::FromScript(&got), c.want) << c.what;
  }
  const int errors = VM::GetErrorCount();
  Call(npc, "find_bad_faction");
  EXPECT_EQ(Global("found").type, VM::TYPE_NIL);
  EXPECT_EQ(VM::GetErrorCount(), errors + 1) << "an unknown faction is reported";

  // The peer (an NPC, 12 m away) hears of the player; the player itself is
  // never told. With a range of 10 the peer is too far.
  player->mafAwareness[AiWorldDbEntry::kGlobal] = 1.0f;
  other->mfRange = 12.0f;
  Call(npc, "inform", {Num(10), Handle(player)});
  EXPECT_EQ(Global("told").GetNumber(), 0.0f);
  EXPECT_EQ(peer->mWorldDb.Count(), 0);
  Call(npc, "inform", {Num(0), Handle(player)});
  EXPECT_EQ(Global("told").GetNumber(), 1.0f);
  ASSERT_EQ(peer->mWorldDb.Count(), 1);
  EXPECT_EQ(peer->mWorldDb.Head()->mpThing, &Body());
}

TEST_F(AiWorldDbTest, HandlesFindOnlyLiveEntriesAndAScriptCannotGiveBackTheDatabasesLock) {
  AiNpc* npc = Watcher(0x3007u, {0, 0, 0});
  ASSERT_NE(npc, nullptr);
  PutPlayer({10, 0, 0});
  AiWorldDbEntry* e = PlayerEntry(npc, &Body());
  const VM::VarType handle = Handle(e);

  Call(npc, "vision_of", {Num(3)});
  EXPECT_EQ(Global("answer").GetNumber(), 0.0f) << "a number is no entry";
  Call(npc, "position_of", {handle});
  const VM::VarType pos = Global("answer");
  ASSERT_EQ(pos.type, VM::TYPE_TABLE);

  const int errors = VM::GetErrorCount();
  Call(npc, "unlock", {handle});
  EXPECT_EQ(VM::GetErrorCount(), errors + 1) << "only the database's lock is left";
  EXPECT_EQ(e->mnLocks, 1);
  Call(npc, "lock", {handle});
  EXPECT_EQ(e->mnLocks, 2);

  // Out of the database: its thing is gone for the holder, then the last
  // lock sends the record back and the handle finds nothing.
  npc->mWorldDb.DBEntryRemove(e);
  EXPECT_EQ(e->TstObj(), 0);
  EXPECT_EQ(e->HasPosition(), 0);
  const int live = AiWorldDbEntry::NumLive();
  Call(npc, "unlock", {handle});
  EXPECT_EQ(AiWorldDbEntry::NumLive(), live - 1);
  EXPECT_EQ(AiWorldDbEntry::FromScript(&handle), nullptr);
  Call(npc, "unlock", {handle});  // a stale handle does nothing
  EXPECT_EQ(AiWorldDbEntry::NumLive(), live - 1);
}

// Scripts lock and unlock entries that the database and goals hold too:
// however a script miscounts, the record stays while the database links it.
// Script locks stop at 255 (a goal script that locks on every call would
// otherwise wrap the count), and a script can only give back locks scripts
// took; both mistakes are reported where the script made them.
TEST_F(AiWorldDbTest, ScriptLockMistakesNeverFreeARecordTheDatabaseLinks) {
  AiNpc* npc = Watcher(0x3008u, {0, 0, 0});
  ASSERT_NE(npc, nullptr);
  PutPlayer({10, 0, 0});
  AiWorldDbEntry* e = PlayerEntry(npc, &Body());
  const VM::VarType handle = Handle(e);
  const int live = AiWorldDbEntry::NumLive();
  // A goal or an action holding the entry for a while.
  auto goalHoldsAndLetsGo = [&] {
    e->Lock();
    e->UnLock();
  };
  auto stillLinked = [&] { return AiWorldDbEntry::FromScript(&handle) == e && npc->mWorldDb.Count() == 1; };

  // An unlock without a lock while a goal holds it: refused, the goal's
  // lock stays the goal's.
  int errors = VM::GetErrorCount();
  e->Lock();
  Call(npc, "unlock", {handle});
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  EXPECT_NE(std::string(VM::GetLastError()).find("aidbentry_unlock"), std::string::npos) << VM::GetLastError();
  e->UnLock();
  EXPECT_TRUE(stillLinked());
  EXPECT_EQ(AiWorldDbEntry::NumLive(), live);

  // 255 script locks and a goal's: the count does not wrap.
  errors = VM::GetErrorCount();
  for (int i = 0; i < 255; ++i) Call(npc, "lock", {handle});
  EXPECT_EQ(VM::GetErrorCount(), errors);
  goalHoldsAndLetsGo();
  EXPECT_TRUE(stillLinked());
  Call(npc, "lock", {handle});
  EXPECT_EQ(VM::GetErrorCount(), errors + 1) << "the 256th script lock is refused";
  EXPECT_NE(std::string(VM::GetLastError()).find("aidbentry_lock"), std::string::npos) << VM::GetLastError();

  // Giving them all back leaves the database's own lock, which no script can take.
  for (int i = 0; i < 255; ++i) Call(npc, "unlock", {handle});
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  Call(npc, "unlock", {handle});
  EXPECT_EQ(VM::GetErrorCount(), errors + 2);
  goalHoldsAndLetsGo();
  EXPECT_TRUE(stillLinked());
  EXPECT_EQ(AiWorldDbEntry::NumLive(), live);
}

// Objects marked for the database: their triggers carry the bit
// "worlddbentrycomponent", their containers a marker that is on from the
// start and goes off at "swept".
constexpr char kMarked[] =
    "<archetypes><archetype name=\"marked\"><component name=\"entry\" type=\"aiworlddbentry\">"
    "<int name=\"isactive\" value=\"1\"/><crc32 name=\"stopmessage\" value=\"swept\"/></component>"
    "</archetype><archetype name=\"triggered\"><component name=\"trigger\" type=\"trigger\"><bool "
    "name=\"isactive\" value=\"1\"/><float name=\"range\" value=\"2\"/></component><component name=\"entry\" "
    "type=\"aiworlddbentry\"><int name=\"isactive\" value=\"1\"/></component></archetype></archetypes>";

// A marked object's entry links its marker: it stays while the trigger is
// in (it is no passing position), is known where its container stands now,
// and aidb_find_worlddbentry gives the nearest whose marker is on, with its
// place and its table; a container that went is followed no more. A tagged
// trigger whose container carries no marker is a passing position, as before.
TEST_F(AiWorldDbTest, AMarkedObjectIsKnownWhereItStandsAndFoundWhileItsMarkerIsOn) {
  LinkFactories<AiWorldDbEntryComponentFactory>();
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  ASSERT_GT(ArchetypeMgr::ParseFile(kMarked, static_cast<int>(sizeof kMarked - 1), "archetyp.at"), 0);
  AiNpc* npc = Watcher(0x3009u, {0, 0, 0});
  ASSERT_NE(npc, nullptr);
  auto make = [](float x) {
    Mtx_t at{};
    at.m[0][0] = at.m[1][1] = at.m[2][2] = at.m[3][3] = 1.0f;
    at.m[3][0] = x;
    return ComponentContainerMgr::CreateContainer(&at, IdOf("marked"), 1, 0, 0, nullptr);
  };
  ComponentContainer* near = make(3.0f);
  ComponentContainer* far = make(6.0f);
  ASSERT_NE(near, nullptr);
  ASSERT_NE(far, nullptr);
  // Their triggers, of the neutral side, as the trigger manager hands them
  // to the listener.
  TriggerComponent nearTrigger(0, near, nullptr), farTrigger(0, far, nullptr), bare(0, nullptr, nullptr);
  for (TriggerComponent* t : {&nearTrigger, &farTrigger, &bare}) {
    t->mvActiveFilter = (1u << 11) | 0x20000000u;
    t->mvPos = t->GetOwner() != nullptr ? t->GetOwner()->GetWorldPosition() : V_t{1, 0, 0};
    AiWorldDb::ListenWorldDBEnter(t, &npc->mWorldDb);
  }
  ASSERT_EQ(npc->mWorldDb.Count(), 3);
  AiWorldDbEntry* nearEntry = npc->mWorldDb.Head();
  AiWorldDbEntry* farEntry = nearEntry->mNext.get();
  for (AiWorldDbEntry* e : {nearEntry, farEntry}) {
    EXPECT_EQ(e->mnKind, AiWorldDbEntry::kWorldDbEntryComponent);
    EXPECT_EQ(e->mnFlags & (AiWorldDbEntry::kFlagByPosition | AiWorldDbEntry::kFlagTransient), 0);
    ASSERT_NE(e->Marker(), nullptr);
  }
  EXPECT_EQ(farEntry->mNext->mnFlags & AiWorldDbEntry::kFlagTransient, AiWorldDbEntry::kFlagTransient);
  for (int i = 0; i < 5; ++i) Step(npc, 0.5f);
  EXPECT_EQ(npc->mWorldDb.Count(), 2) << "the marked objects stay, the passing position went";

  Call(npc, "find_marked");
  EXPECT_EQ(AiWorldDbEntry::FromScript(VM::GetVar(IdOf("found"))), nearEntry) << "the nearer";
  Call(npc, "position_of", {Handle(nearEntry)});
  const VM::VarType place = Global("answer");
  ASSERT_EQ(place.type, VM::TYPE_TABLE);
  V_t at{};
  DScriptMgr::Table2PosAngle(VM::GetTable(&place), &at, nullptr);
  EXPECT_FLOAT_EQ(at.x, 3.0f);
  Call(npc, "object_of", {Handle(nearEntry)});
  const VM::VarType table = Global("answer");
  ASSERT_EQ(table.type, VM::TYPE_TABLE);
  EXPECT_EQ(VM::GetTable(&table), near->GetTalmyrTable()) << "the marked object's own table";

  // Swept, the near one is no longer found; the far one, moved nearer, is
  // known where it stands now.
  near->SendMsg(IdOf("swept"), 0);
  far->mWorld.m[3][0] = 4.5f;
  Step(npc, 0.1f);
  Call(npc, "find_marked");
  EXPECT_EQ(AiWorldDbEntry::FromScript(VM::GetVar(IdOf("found"))), farEntry);
  EXPECT_FLOAT_EQ(farEntry->mfRange, 4.5f);
  ASSERT_NE(farEntry->GetPosition(), nullptr);
  EXPECT_FLOAT_EQ(farEntry->GetPosition()->x, 4.5f);

  // The far object goes before its trigger has told the listener: its
  // entry no longer follows it, and nothing is found.
  --far->mnLockCount;
  ComponentContainerMgr::Flush();
  Step(npc, 0.1f);
  EXPECT_EQ(farEntry->Marker(), nullptr);
  EXPECT_EQ(farEntry->GetPosition(), nullptr);
  Call(npc, "find_marked");
  EXPECT_EQ(Global("found").type, VM::TYPE_NIL);

  npc->mWorldDb.Clear();
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
}

// The databases learn of a marker only through its container's trigger: a
// marker on a container without one is never found, and the log names the
// container; with a trigger the marker tags it and nothing is said.
TEST_F(AiWorldDbTest, AMarkerOnAContainerWithoutATriggerIsNamed) {
  LinkFactories<AiWorldDbEntryComponentFactory, TriggerComponentFactory>();
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  ASSERT_GT(ArchetypeMgr::ParseFile(kMarked, static_cast<int>(sizeof kMarked - 1), "archetyp.at"), 0);
  const struct {
    const char* archetype;
    u32 id;
    bool named;
  } cases[] = {{"marked", 0x51u, true}, {"triggered", 0x52u, false}};
  for (const auto& c : cases) {
    Mtx_t at{};
    at.m[0][0] = at.m[1][1] = at.m[2][2] = at.m[3][3] = 1.0f;
    testing::internal::CaptureStderr();
    ComponentContainer* object = ComponentContainerMgr::CreateContainer(&at, IdOf(c.archetype), 1, c.id, 0, nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(object, nullptr);
    char line[96];
    std::snprintf(line, sizeof line, "AiWorldDbEntryComponent: container %08X has no trigger", c.id);
    EXPECT_EQ(log.find(line) != std::string::npos, c.named) << c.archetype << "\n" << log;
    if (!c.named) {
      const auto* trigger = static_cast<TriggerComponent*>(object->GetComponentByType(TriggerComponent::kType));
      ASSERT_NE(trigger, nullptr);
      EXPECT_NE(trigger->mvFilter & AiWorldDbEntryComponent::kTriggerBit, 0u) << "the marker tags its trigger";
    }
  }
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
}

}  // namespace
}  // namespace npctest
