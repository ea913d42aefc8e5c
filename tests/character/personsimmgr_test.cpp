// The person manager in the person test level: its three pools, the locks,
// the character-data slots and their streaming (through entries that arrive
// when a test says so), preloading, and the rays through the world and the
// persons.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "character/character.h"
#include "character/personsim.h"
#include "character/personsimflags.h"
#include "character/personsimdesc.h"
#include "character/personsimmgr.h"
#include "core/descmgr.h"
#include "core/snipheap.h"
#include "core/snipmath.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "host/physics/rigidbody.h"
#include "host/physics/shapes.h"
#include "host/physics/world.h"
#include "physics/havokphysics.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tests/character/personworld_fixture.h"
#include "ui/characterframeelement.h"

namespace persontest {
namespace {

using animtest::IdOf;

// Streamed entries of the test characters: ids in gPending are still on their
// way, ids in gFailing cannot be had. The walker's own come from its dataset.
std::set<u32> gPending;
std::set<u32> gFailing;
std::set<u32> gFakeIds;  // the test characters' meshes and skins
int gLive = 0;

class FakeTex final : public CharacterTexEntry {
 public:
  explicit FakeTex(u32 id) : mId(id) { ++gLive; }
  u32 NameId() const override { return mId; }
  bool IsReadyToDraw() override { return false; }
  bool IsResolved() override { return gPending.count(mId) == 0; }
  void Release() override {
    --gLive;
    delete this;
  }

 private:
  u32 mId;
};

class FakeMesh final : public CharacterMeshEntry {
 public:
  explicit FakeMesh(u32 id) : mId(id) { ++gLive; }
  // Never drawn: only tested against null.
  Mesh3d* GetMesh() override { return gPending.count(mId) == 0 ? reinterpret_cast<Mesh3d*>(this) : nullptr; }
  void ForceTexture(CharacterTexEntry*, int) override {}
  void Release() override {
    --gLive;
    delete this;
  }

 private:
  u32 mId;
};

const CharacterStreamSource kTestSource = {
    [](u32 id) -> CharacterMeshEntry* {
      if (gFailing.count(id) != 0) return nullptr;
      // The small walker has two levels of detail; the farther two draw the second.
      if (id == IdOf("walker_lod2") || id == IdOf("walker_lod3")) id = IdOf("walker_lod1");
      if (gFakeIds.count(id) == 0) return animtest::kDatasetSource.createMesh(id);
      return new FakeMesh(id);
    },
    [](u32 id) -> CharacterTexEntry* {
      if (gFailing.count(id) != 0) return nullptr;
      if (gFakeIds.count(id) == 0) return animtest::kDatasetSource.createTex(id);
      return new FakeTex(id);
    },
    [](u32 id) { return animtest::kDatasetSource.findReadyTex(id); }};

u32 Char(int n) { return IdOf(("c" + std::to_string(n)).c_str()); }
u32 CharMesh(int n) { return IdOf(("c" + std::to_string(n) + "_lod0").c_str()); }
u32 CharSkin(int n) { return IdOf(("c" + std::to_string(n) + "_skin").c_str()); }

class PersonSimMgrTest : public PersonWorldTest {
 protected:
  void SetUp() override {
    PersonWorldTest::SetUp();
    gPending.clear();
    gFailing.clear();
    gLive = 0;
    ASSERT_TRUE(PersonSimDesc_Register());
    std::string text =
        "<descriptors>\n"
        "<person name=\"guard\"><object proxylength=\"1.2\" proxyradius=\"0.4\"/></person>\n"
        "<person name=\"bigguard\"><object raytestbigcapsule=\"true\" proxylength=\"1.2\" proxyradius=\"0.4\"/>"
        "</person>\n";
    for (int n = 1; n <= 27; ++n) {
      gFakeIds.insert(CharMesh(n));
      gFakeIds.insert(CharSkin(n));
      const std::string c = "c" + std::to_string(n);
      text += "<character name=\"" + c + "\" mesh=\"" + c + "\" skeleton=\"" + c + "\"><skin name=\"" + c +
              "_skin\" group=\"0\"/></character>\n";
    }
    text += "</descriptors>\n";
    ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "persons.ddf"), 1);
    DescMgr::Fixup();
    CharacterStream_SetSource(&kTestSource);
    mMgr = PersonSimMgr::Create();
    ASSERT_NE(mMgr, nullptr);
  }
  void TearDown() override {
    PersonSimMgr::Destroy();
    EXPECT_EQ(gLive, 0) << "every streamed entry given back";
    PersonWorldTest::TearDown();
  }

  PersonSim* Get(int pool, const char* desc = "guard", u32 character = 0, int player = 0, V_t at = {0, 0, 1}) {
    PersonSimCreateParams p{};
    p.Init(pool, static_cast<int>(IdOf(desc)), static_cast<int>(character != 0 ? character : IdOf("walker")),
           static_cast<int>(IdOf("walker_person")), 0, 1, 0, 0, 0, nullptr, nullptr);
    return player != 0 ? mMgr->GetPersonSimPlayer(&at, 0.0f, player, p) : mMgr->GetPersonSim(&at, 0.0f, p);
  }
  CharacterData* Slot(u32 id) {
    for (CharacterData& d : mMgr->maData)
      if (d.id == id) return &d;
    return nullptr;
  }

  PersonSimMgr* mMgr = nullptr;
};

TEST_F(PersonSimMgrTest, PoolsHandOutTheirEntriesUntilFull) {
  EXPECT_EQ(mMgr->manCapacity[0], 30);
  EXPECT_EQ(mMgr->manCapacity[1], 31);
  EXPECT_EQ(mMgr->manCapacity[2], 1);
  PersonSim* one = Get(2);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->mbActive, 1);
  EXPECT_EQ(one->mnLocks, 1);
  EXPECT_EQ(Get(2), nullptr) << "pool 2 holds one person";
  EXPECT_EQ(Get(3), nullptr) << "no such pool";
  EXPECT_EQ(Get(-1), nullptr);
  mMgr->DeletePersonSim(one);
  EXPECT_EQ(mMgr->manUsed[2], 0);
  EXPECT_EQ(one->mbActive, 0);
  EXPECT_EQ(Get(2), one) << "the same pooled record again";
}

TEST_F(PersonSimMgrTest, UnknownDescriptorsAndCharactersGiveNoPersonAndKeepNoUser) {
  EXPECT_EQ(Get(0, "nobody"), nullptr);
  CharacterData* walker = Slot(IdOf("walker"));
  ASSERT_NE(walker, nullptr) << "the character was added before the descriptor was looked up";
  EXPECT_EQ(walker->users, 0) << "the slot counts no user that never came";
  EXPECT_EQ(mMgr->manUsed[0], 0);
  EXPECT_EQ(Get(0, "guard", IdOf("nocharacter")), nullptr);
  EXPECT_EQ(Slot(IdOf("nocharacter")), nullptr);
  // The random-person ids find an empty table.
  EXPECT_EQ(Get(0, "nobody", 0), nullptr);
}

// A body whose character the heap cannot hold gives no person: the pool
// entry and the character slot count nothing for it.
TEST_F(PersonSimMgrTest, APersonWhoseCharacterIsRefusedIsNotMade) {
  bool sawRefusal = false;
  for (u32 n = 1; n <= 60; ++n) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Mem_FailAllocation(n);
    PersonSim* p = Get(0);
    Mem_FailAllocation(0);
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    if (log.find("it is refused") != std::string::npos) {
      sawRefusal = true;
      EXPECT_EQ(p, nullptr);
    }
    if (p != nullptr) {
      mMgr->DeletePersonSim(p);
    } else {
      EXPECT_EQ(mMgr->manUsed[0], 0);
      const CharacterData* walker = Slot(IdOf("walker"));
      EXPECT_TRUE(walker == nullptr || walker->users == 0);
    }
  }
  EXPECT_TRUE(sawRefusal);
}

// The update deletes a person once its last lock is gone; a person locked
// twice lives until the second release.
TEST_F(PersonSimMgrTest, LocksKeepPersonsAlive) {
  PersonSim* p = Get(0);
  ASSERT_NE(p, nullptr);
  p->Lock();
  mMgr->ReleasePersonSim(p);
  EXPECT_EQ(p->mbActive, 1);
  mMgr->ReleasePersonSim(p);
  EXPECT_EQ(p->mbActive, 0);
  EXPECT_EQ(mMgr->manUsed[0], 0);

  PersonSim* q = Get(0);
  q->Unlock();  // a lock given back outside the manager
  mMgr->Update(PersonWorld::kStep);
  EXPECT_EQ(q->mbActive, 0) << "deleted by the update";
  EXPECT_EQ(Slot(IdOf("walker"))->users, 0);

  PersonSim* kept = Get(0);
  PersonSim* dropped = Get(1);
  dropped->Unlock();
  mMgr->Restart();
  EXPECT_EQ(kept->mbActive, 1);
  EXPECT_EQ(dropped->mbActive, 0);
}

// The walker's data are in its dataset: its slot loads in the first update.
// Persons made before that are told Loaded by the next update; one made after
// it inside the creation call.
TEST_F(PersonSimMgrTest, PersonsAreToldWhenTheirCharacterHasLoaded) {
  PersonSim* early = Get(0);
  PersonSim* second = Get(0);
  ASSERT_NE(early, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(early->mpCharacter->IsLoaded());
  CharacterData* slot = Slot(IdOf("walker"));
  EXPECT_EQ(slot->loadNotStarted, 1);
  mMgr->Update(PersonWorld::kStep);
  EXPECT_EQ(slot->loaded, 1);
  EXPECT_EQ(mMgr->mnStartedLoads, 1);
  mMgr->Update(PersonWorld::kStep);
  EXPECT_TRUE(early->mpCharacter->IsLoaded());
  EXPECT_TRUE(second->mpCharacter->IsLoaded()) << "every person wearing it, not only the first";
  EXPECT_EQ(slot->loadedNotified, 1);

  PersonSim* late = Get(1);
  EXPECT_TRUE(late->mpCharacter->IsLoaded()) << "told inside the creation call";
  EXPECT_EQ(slot->users, 3);
}

TEST_F(PersonSimMgrTest, AtMostTwentyLoadsAreStarted) {
  for (int n = 1; n <= 21; ++n) {
    gPending.insert(CharMesh(n));
    mMgr->Preload(Char(n));
  }
  mMgr->Update(PersonWorld::kStep);
  EXPECT_EQ(mMgr->mnStartedLoads, 20);
  EXPECT_EQ(Slot(Char(21))->loadNotStarted, 1);
  EXPECT_EQ(mMgr->IsPreloadingDone(), 0);

  // Four more fill the 25 slots; a 26th reuses the one slot without users.
  for (int n = 22; n <= 25; ++n) mMgr->Preload(Char(n));
  mMgr->Unload(Char(3));
  EXPECT_EQ(Slot(Char(3))->users, 0);
  const int liveBefore = gLive;
  mMgr->Preload(Char(26));
  EXPECT_EQ(Slot(Char(3)), nullptr);
  EXPECT_EQ(gLive, liveBefore - 2) << "the reused slot's mesh and skin were released";
  EXPECT_EQ(mMgr->mnStartedLoads, 19);
  EXPECT_EQ(mMgr->AddCharacterToDataPool(static_cast<int>(Char(27))), nullptr) << "every slot has users";

  mMgr->Update(PersonWorld::kStep);
  EXPECT_EQ(mMgr->mnStartedLoads, 20) << "one more start, no more";

  // Everything arrives: preloading is done once every started slot loaded.
  gPending.clear();
  mMgr->Update(PersonWorld::kStep);
  EXPECT_EQ(Slot(Char(1))->loaded, 1);
  EXPECT_EQ(mMgr->IsPreloadingDone(), 0) << "slots not yet started are not loaded";
}

TEST_F(PersonSimMgrTest, AFailedRequestMarksTheSlotForGood) {
  gFailing.insert(CharSkin(1));
  mMgr->Preload(Char(1));
  mMgr->Update(PersonWorld::kStep);
  mMgr->Update(PersonWorld::kStep);
  CharacterData* slot = Slot(Char(1));
  EXPECT_EQ(slot->failed, 1);
  EXPECT_EQ(slot->loaded, 0);
  EXPECT_NE(slot->meshes[0], nullptr) << "the mesh request went through";
}

// Preloads count users that never wrap, so a slot in use is never reused;
// unknown names change nothing.
TEST_F(PersonSimMgrTest, PreloadAndUnloadCountUsers) {
  for (int i = 0; i < 300; ++i) mMgr->Preload(Char(1));
  EXPECT_EQ(Slot(Char(1))->users, 255);
  EXPECT_EQ(Slot(Char(1))->preloaded, 1);
  mMgr->Unload(Char(1));
  EXPECT_EQ(Slot(Char(1))->users, 254);
  EXPECT_EQ(Slot(Char(1))->preloaded, 0);

  mMgr->Preload(IdOf("nocharacter"));
  mMgr->Unload(Char(2));
  mMgr->Unload(0);
  int filled = 0;
  for (const CharacterData& d : mMgr->maData) filled += d.id != 0u ? 1 : 0;
  EXPECT_EQ(filled, 1);
}

TEST_F(PersonSimMgrTest, ChangeCharacterMovesTheUser) {
  PersonSim* p = Get(0);
  mMgr->Update(PersonWorld::kStep);
  const CharacterDesc* desc = mMgr->ChangeCharacter(p, static_cast<int>(Char(1)));
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(Slot(IdOf("walker"))->users, 0);
  EXPECT_EQ(Slot(Char(1))->users, 1);
  EXPECT_EQ(mMgr->ChangeCharacter(p, static_cast<int>(IdOf("nocharacter"))), nullptr);
  EXPECT_EQ(Slot(Char(1))->users, 1);
}

// The script table, published when a script machine is there.
TEST_F(PersonSimMgrTest, ScriptsPreloadAndUnload) {
  PersonSimMgr::Destroy();
  VM::Create();
  DScriptMgr::Create();
  mMgr = PersonSimMgr::Create();
  ASSERT_NE(mMgr, nullptr);
  const char* source =
      "function pre() personsimmgr:preload('c1') personsimmgr:preload('c1') end\n"
      "function un() personsimmgr:unload('c1') end\n"
      "function bad() personsimmgr:preload(5) end\n"
      "function stats() personsimmgr:printstats() end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(source, static_cast<int>(std::strlen(source)), "persons.ds"), 1);
  DScriptMgr::Call(IdOf("pre"), 0, 20);
  ASSERT_NE(Slot(Char(1)), nullptr);
  EXPECT_EQ(Slot(Char(1))->users, 2);
  EXPECT_EQ(Slot(Char(1))->preloaded, 1);
  DScriptMgr::Call(IdOf("un"), 0, 20);
  EXPECT_EQ(Slot(Char(1))->users, 1);
  EXPECT_EQ(Slot(Char(1))->preloaded, 0);
  const int errors = VM::GetErrorCount();
  DScriptMgr::Call(IdOf("bad"), 0, 20);
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  EXPECT_STREQ(VM::GetLastError(),
               "PersonSimMgr::DPreload - Error, syntax is personsimmgr:preload('character_name')\n");
  DScriptMgr::Call(IdOf("stats"), 0, 20);
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  PersonSimMgr::Destroy();
  mMgr = nullptr;
  DScriptMgr::Destroy();
  VM::Destroy();
}

// ---- ray lists ----

TEST(PersonRayHitCollectorTest, KeepsTheNearestHitsOfAFullArray) {
  struct Case {
    int capacity;
    std::vector<f32> arriving;
    std::vector<f32> kept;  // sorted
    f32 earlyOut;
  };
  const Case cases[] = {
      {2, {0.1f, 0.2f, 0.9f}, {0.1f, 0.2f}, 0.2f},
      {2, {0.9f, 0.2f, 0.1f}, {0.1f, 0.2f}, 0.9f},
      {3, {0.5f, 0.4f}, {0.4f, 0.5f}, 1.0f},
      {0, {0.1f}, {}, 1.0f},
  };
  for (const Case& c : cases) {
    PersonRayCastHitObject hits[4]{};
    PersonRayHitCollector collector;
    collector.Rearm(hits, c.capacity);
    for (f32 f : c.arriving) collector.AddHit({nullptr, nullptr, f, {0, 1, 0}, -1});
    std::qsort(hits, static_cast<size_t>(collector.mnCount), sizeof(hits[0]), PersonRayHitCollector::SortCB);
    ASSERT_EQ(collector.mnCount, static_cast<int>(c.kept.size()));
    for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_FLOAT_EQ(hits[i].fraction, c.kept[i]);
    EXPECT_FLOAT_EQ(collector.m_earlyOutHitFraction, c.earlyOut);
  }
}

// A horizontal ray at chest height along +z through a big-capsule guard, a
// player and a wall of the world: the player is no person hit; the guard is
// met at the edge of its capsule with a normal facing the ray; the sort puts
// the guard first.
TEST_F(PersonSimMgrTest, RayListsSortWorldAndPersonHits) {
  PersonSim* guard = Get(0, "bigguard", 0, 0, {0, 0, 2});
  PersonSim* player = Get(1, "guard", 0, 1, {0, 0, 1});
  ASSERT_NE(guard, nullptr);
  ASSERT_NE(player, nullptr);
  // A box wall across the ray at z = 6.
  hkpShape* box = new hkpBoxShape(hkVector4(2.0f, 2.0f, 0.2f), 0.0f);
  const V_t wallAt{0, 1, 6};
  hkpRigidBody* wall =
      HavokPhysics::CreateRigidBody(box, &wallAt, nullptr, 1, hkpMotion::MOTION_FIXED, 1, 0.5f, 0, 0, 0, nullptr, nullptr);
  HavokPhysics::GetWorld()->addEntity(wall);

  const V_t from{0, 1, -2}, to{0, 1, 8};
  PersonRayCastHitObject hits[4]{};
  const int n = mMgr->DoRayCastList(&from, &to, 0, hits, 4);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(hits[0].person, guard);
  EXPECT_EQ(hits[0].body, nullptr);
  EXPECT_EQ(hits[0].part, -1);
  EXPECT_NEAR(hits[0].fraction, 0.4f, 1e-4f) << "where the ray passes closest to the axis";
  EXPECT_NEAR(hits[0].normal.z, -1.0f, 1e-4f);
  EXPECT_EQ(hits[1].person, nullptr);
  EXPECT_EQ(hits[1].body, wall);
  EXPECT_NEAR(hits[1].fraction, (7.8f) / 10.0f, 1e-3f);

  // One hit asked for: the nearest.
  EXPECT_EQ(mMgr->DoRayCastList(&from, &to, 0, hits, 1), 1);
  EXPECT_EQ(hits[0].person, guard);
  EXPECT_EQ(mMgr->DoRayCastList(&from, &to, 0, hits, 0), 0);

  // The capsule's axis reaches 1.6 above the feet, its round top 2.0; a ray
  // at 1.9 still meets it, one at 2.1 passes over.
  const V_t highFrom{0, 1.9f, -2}, highTo{0, 1.9f, 4};
  ASSERT_EQ(mMgr->DoRayCastList(&highFrom, &highTo, 0, hits, 4), 1);
  EXPECT_NEAR(hits[0].normal.y, 1.0f, 1e-4f);
  const V_t overFrom{0, 2.1f, -2}, overTo{0, 2.1f, 4};
  EXPECT_EQ(mMgr->DoRayCastList(&overFrom, &overTo, 0, hits, 4), 0);

  HavokPhysics::GetWorld()->removeEntity(wall);
  wall->removeReference();
  box->removeReference();
}

const Mtx_t& Identity() {
  static const Mtx_t identity = animtest::IdentityMtx();
  return identity;
}

// No components and no scripts.
Archetype* Bare() {
  static Archetype bare{};
  return &bare;
}

// A container that notes each time it is drawn for an interface (mode 0).
class DrawnContainer final : public ComponentContainer {
 public:
  DrawnContainer(u32 id, std::vector<u32>* drawn)
      : ComponentContainer(&Identity(), Bare(), nullptr, nullptr, id, nullptr, 0, 0, 0, 0), mpDrawn(drawn) {}
  u32 GetNumComponents() override { return 0; }
  Component* GetComponent(u32) override { return nullptr; }
  int Render(int mode) override {
    if (mode == 0) mpDrawn->push_back(mvId);
    return 1;
  }

 private:
  std::vector<u32>* mpDrawn;
};

// A person of the manager borrowed by an interface frame (the pause menu's
// hero) is drawn with what it holds in its hand and every accessory it
// wears, each for the frame.
TEST_F(PersonSimMgrTest, AFramedPersonIsDrawnWithWhatItHoldsAndWears) {
  PersonSim* p = Get(0);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->mpCharacter, nullptr);
  std::vector<u32> drawn;
  DrawnContainer held(1, &drawn), hat(2, &drawn), bag(3, &drawn);
  p->mapWeapon[PersonSim::kWeaponRightHand] = &held;
  p->maAttached[0].container = &hat;
  p->maAttached[1].container = &bag;
  p->mnAttached = 2;
  const Mtx_t frame = animtest::IdentityMtx();
  {
    PersonPreview preview(p, &frame);
    preview.Render();
  }
  EXPECT_EQ(drawn, (std::vector<u32>{1, 2, 3}));
  // The containers are the test's: the person lets go of them unreleased.
  p->mapWeapon[PersonSim::kWeaponRightHand] = nullptr;
  p->maAttached[0] = {};
  p->maAttached[1] = {};
  p->mnAttached = 0;
  mMgr->DeletePersonSim(p);
}

// What a person is doing, as the world reads it.
struct PersonNow {
  s32 state;
  u64 flags;
  V_t pos;
  float angle, animTime;
  int notes;
  const Mtx_t* ridden;
};

PersonNow Now(const PersonSim& p, float dx) {
  return {p.mnState, p.mnFlags, V_t{p.mvPos.x - dx, p.mvPos.y, p.mvPos.z}, p.mfAngle,
          p.mpCharacter->GetAnimTime(), p.mpCharacter->GetNotesMaskAnim(), p.mpAttachMtx};
}

void ExpectSame(const PersonNow& a, const PersonNow& b, bool sameRide) {
  EXPECT_EQ(a.state, b.state);
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_FLOAT_EQ(a.pos.x, b.pos.x);
  EXPECT_FLOAT_EQ(a.pos.y, b.pos.y);
  EXPECT_FLOAT_EQ(a.pos.z, b.pos.z);
  EXPECT_FLOAT_EQ(a.angle, b.angle);
  EXPECT_FLOAT_EQ(a.animTime, b.animTime) << "the animation moved on (or back) in the frame";
  EXPECT_EQ(a.notes, b.notes);
  if (sameRide) {
    EXPECT_EQ(a.ridden, b.ridden);
  }
}

// An interface frame that shows a person of the game (a pause menu's hero
// panel on a disc that asks for the player's own person) only looks at it:
// opened at any frame of what the person is doing - here balancing on a
// beam and riding a box, at each of the first 31 frames of the balance - and
// left open through a paused stretch of updates and drawings, it leaves the
// person exactly as a twin that no frame showed: the same state, flags,
// place, heading, animation time and notes at every frame after, on the same
// container, whose lock it never took.
TEST_F(PersonSimMgrTest, AFramedPersonIsOnlyLookedAtAtAnyFrameOfWhatItDoes) {
  constexpr float kApart = 5.0f;
  for (int at = 0; at <= 30; ++at) {
    SCOPED_TRACE(testing::Message() << "the frame opened " << at << " frames into the balance");
    PersonSim* shown = Get(0, "guard", 0, 0, {0, 0, 1});
    PersonSim* twin = Get(0, "guard", 0, 0, {kApart, 0, 1});
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(twin, nullptr);
    ASSERT_NE(shown->mpCharacter, nullptr);
    std::vector<u32> drawn;
    DrawnContainer rideShown(1, &drawn), rideTwin(2, &drawn);
    rideTwin.mWorld.m[3][0] = kApart;
    for (PersonSim* p : {shown, twin}) p->DoBalance(0.5f, 0, 0, nullptr, nullptr, nullptr);
    shown->DoAttach(&rideShown, 1, 0, nullptr);
    twin->DoAttach(&rideTwin, 1, 0, nullptr);
    for (int i = 0; i < at; ++i) mMgr->Update(1.0f / 60.0f);
    ASSERT_EQ(shown->mnState, kPsBalance);
    const s32 locks = rideShown.mnLockCount;
    const PersonNow before = Now(*shown, 0.0f);
    {
      Mtx_t frame = animtest::IdentityMtx();
      PersonPreview preview(shown, &frame);
      // Paused: the world updates nobody; the frame turns and draws.
      for (int i = 0; i < 20; ++i) {
        Mtx_EulerY(&frame, 0.1f * static_cast<float>(i));
        preview.Update(1.0f / 60.0f);
        preview.Render();
        EXPECT_EQ(rideShown.mnLockCount, locks);
      }
      ExpectSame(Now(*shown, 0.0f), before, true);
    }
    for (int i = 0; i < 40; ++i) {
      mMgr->Update(1.0f / 60.0f);
      ExpectSame(Now(*shown, 0.0f), Now(*twin, kApart), false);
    }
    EXPECT_EQ(shown->mpAttachContainer, &rideShown) << "riding what it rode";
    EXPECT_EQ(rideShown.mnLockCount, locks);
    for (PersonSim* p : {shown, twin}) {
      p->DoDetach();
      mMgr->DeletePersonSim(p);
    }
    mMgr->Update(1.0f / 60.0f);
  }
}

}  // namespace
}  // namespace persontest
